// The 386 depacker in DOSBox: DEPTEST.COM unpacks streams made by the host packer and prints the
// FNV-1a hash of each image, which must be the host's. Also keeps the depacker's copy of the
// model layout equal to the packer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packer/test_inputs.h"
#include "tests/vcpi/dosbox_session.h"
#include "tools/common/files.h"
#include "tools/packer/packed_format.h"
#include "tools/packer/packer.h"

namespace {

namespace fs = std::filesystem;
using packer::Filter;

// Packs images on the host, has DEPTEST.COM unpack them in DOSBox and reads its one-line report.
// For intact streams the reported checksum must equal fnv1a of the image after relocated has
// applied the segment from the same report. For damaged streams only the form of the report and
// the exit code count. The layout test runs no DOS program: it parses the %define lines of
// depack.inc and compares them with packer::layout.
uint32_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) {
        // The xor comes before the multiplication, as FNV-1a requires, and the product wraps at 32
        // bits.
        h = (h ^ b) * 16777619u;
    }
    return h;
}

using packer_test::phrases;

// The image is kept as it was before filtering. The options serve twice: for packing, and in
// relocated to work out the expected result.
struct Blob {
    std::string name;  // 8.3 for DOS
    std::vector<uint8_t> image;
    packer::PackOptions options;
};

packer::PackOptions withParameters(uint8_t lc) {
    packer::PackOptions options;
    options.parameters = packer::ModelParameters{lc};
    return options;
}

// Between them the blobs use the parameter values 0, 1 and 2.
std::vector<Blob> blobs() {
    std::vector<Blob> list;
    const std::string text = "hello, hello, hello world";
    list.push_back({"TEXT.PAK", {text.begin(), text.end()}, withParameters(2)});
    list.push_back({"ONE.PAK", {0x5A}, withParameters(0)});

    // Every filter, a parameter off its default.
    Blob filtered{"FILTERS.PAK", phrases(30000, 1, 70000, 60), withParameters(1)};
    // Puts an E8h at every seventh byte, so the branch filter has calls to convert. The last one
    // is at 7994, and its operand ends at 7998, inside the filter's 8000 bytes.
    for (size_t i = 0; i + 5 < 8000; i += 7) {
        filtered.image[i] = 0xE8;
    }
    // The ranges touch at 8000 and 20001, the first delta range has an odd length, and the 10
    // bytes at 29990 lie inside the last range too. The relocations hit bytes 16, 8190 (0FFEh + 16
    // x 100h) and 35, so one word is at an odd address and one lies in delta-filtered data.
    filtered.options.filters = {
        Filter{packer::filterX86Branches, 0, 8000, 0, {}},
        Filter{packer::filterDelta16, 8000, 12001, 16, {}},
        Filter{packer::filterRelocations, 0, 0, 0, {{0x10, 0}, {0x0FFE, 0x0100}, {3, 2}}},
        Filter{packer::filterDelta16, 29990, 10, 16, {}},  // shorter than its stride
        Filter{packer::filterDelta16, 20001, 9999, 2, {}},
    };
    list.push_back(filtered);

    // More than 64 KB of output, long runs and distances across segments.
    Blob large{"LARGE.PAK", std::vector<uint8_t>(70000, 0), withParameters(2)};
    // Together with the zeros this makes an image of 190000 bytes, though its stream must still
    // pass the 65535 check in the test.
    const std::vector<uint8_t> tail = phrases(120000, 2, 70000, 60);
    large.image.insert(large.image.end(), tail.begin(), tail.end());
    list.push_back(large);

    // The embedded items, meshes delta-filtered.
    Blob items{"ITEMS.PAK", {}, withParameters(2)};
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(std::string(BINARY_DIR) + "/data/items")) {
        paths.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting keeps the image and the filter positions the
    // same from run to run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::vector<uint8_t> item = tools::readFile(path.string());
        if (path.filename().string().find("mesh") != std::string::npos) {
            // The count is a little-endian word at offset 36. A count of 2 puts the geometry at 40
            // + 512 = 552.
            const uint32_t geometry = 40 + 256 * (item[36] | item[37] << 8);
            // The filter's start is relative to the whole image, so it must be added before the
            // item itself is appended.
            items.options.filters.push_back(
                Filter{packer::filterDelta16,
                       static_cast<uint32_t>(items.image.size()) + geometry,
                       static_cast<uint32_t>(item.size()) - geometry,
                       16,
                       {}});
        }
        items.image.insert(items.image.end(), item.begin(), item.end());
    }
    list.push_back(items);
    return list;
}

// The image after the depacker's relocations, for a segment seen from the test program.
std::vector<uint8_t> relocated(const Blob& blob, uint16_t segment) {
    std::vector<uint8_t> image = blob.image;
    for (const Filter& filter : blob.options.filters) {
        for (const packer::Relocation& r : filter.relocations) {
            // A segment counts 16-byte paragraphs, so segment 2 with offset 3 is byte 35.
            const uint32_t at = r.offset + 16u * r.segment;
            const uint16_t word = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
            // The sum wraps at 16 bits, as segment arithmetic does.
            const uint16_t moved = static_cast<uint16_t>(word + segment);
            image[at] = static_cast<uint8_t>(moved);
            image[at + 1] = static_cast<uint8_t>(moved >> 8);
        }
    }
    return image;
}

TEST(DosDepacker, ImagesInDosBoxHashAsOnTheHost) {
    const fs::path directory = fs::path(BINARY_DIR) / "dos-depacker-test";
    fs::remove_all(directory);
    fs::create_directories(directory);
    dosbox::Settings settings;
    settings.cpuType = "386";
    settings.cycles = "fixed 20000";
    settings.limit = std::chrono::seconds(120);
    for (const Blob& blob : blobs()) {
        const packer::PackResult packed = packer::pack(blob.image, blob.options);
        // Stops the test before DOSBox starts if the stream's length no longer fits in 16 bits.
        ASSERT_LE(packed.stream.size(), 65535u) << blob.name;
        const fs::path file = directory / blob.name;
        tools::writeFileAtomically(file.string(), packed.stream);
        const dosbox::Result result =
            dosbox::run({DEPACK_TEST_PROGRAM, file}, "DEPTEST.COM " + blob.name, settings);
        unsigned hash = 0, ticks = 0, segment = 0;
        char end[3] = {};
        // %2c neither skips white space nor adds a terminator: it captures the line end itself,
        // and the zeroed third byte of end closes the string.
        ASSERT_EQ(std::sscanf(result.output.c_str(), "checksum %8X ticks %8X segment %4X%2c", &hash,
                              &ticks, &segment, end),
                  4)
            << blob.name << ": " << result.output;
        EXPECT_STREQ(end, "\r\n") << blob.name;
        EXPECT_EQ(result.exitCode, 0) << blob.name;
        // The segment is known only after the run, so the expected hash is computed here. Without
        // relocations it makes no difference.
        EXPECT_EQ(hash, fnv1a(relocated(blob, static_cast<uint16_t>(segment))))
            << blob.name << ": " << result.output;
        std::printf("%s: %zu bytes from %zu, %u BIOS ticks in DOSBox\n", blob.name.c_str(),
                    blob.image.size(), packed.stream.size(), ticks);
    }
    const dosbox::Result usage = dosbox::run({DEPACK_TEST_PROGRAM}, "DEPTEST.COM", settings);
    EXPECT_EQ(usage.output, "error: usage: DEPTEST FILE\r\n");
    EXPECT_EQ(usage.exitCode, 1);
}

// Damaged coded bytes (the header and the filter records intact): the 386 depacker still ends
// and reports, each time; its writes stay within the image and one match beyond it.
TEST(DosDepacker, DamagedStreamsEndInDosBox) {
    packer::PackOptions options;
    options.filters = {Filter{packer::filterX86Branches, 0, 8000, 0, {}},
                       Filter{packer::filterDelta16, 8000, 12000, 16, {}}};
    const std::vector<uint8_t> stream = packer::pack(phrases(30000, 3, 70000, 60), options).stream;
    // Header bytes 5 and 6 hold a little-endian length. Skipping the header, that many bytes and
    // one more puts the damage after the filter records.
    const size_t coded = packer::headerSize + (stream[5] | stream[6] << 8) + 1;
    const fs::path directory = fs::path(BINARY_DIR) / "dos-depacker-damaged";
    fs::remove_all(directory);
    fs::create_directories(directory);
    dosbox::Settings settings;
    settings.cpuType = "386";
    settings.limit = std::chrono::seconds(60);
    std::mt19937 random(11);
    for (int k = 0; k < 4; ++k) {
        std::vector<uint8_t> broken = stream;
        // The four rounds make 1, 4, 7 and 10 changes. Positions may repeat, so this is an upper
        // limit on the bytes that differ.
        for (int flips = 0; flips <= 3 * k; ++flips) {
            broken[coded + random() % (broken.size() - coded)] ^=
                static_cast<uint8_t>(1 + random() % 255);
        }
        const fs::path file = directory / "BAD.PAK";
        tools::writeFileAtomically(file.string(), broken);
        const dosbox::Result result =
            dosbox::run({DEPACK_TEST_PROGRAM, file}, "DEPTEST.COM BAD.PAK", settings);
        // The hash after the prefix is not compared, since a damaged stream has no expected image.
        EXPECT_EQ(result.output.rfind("checksum ", 0), 0u) << k << ": " << result.output;
        EXPECT_EQ(result.exitCode, 0) << k;
    }
}

// The depacker's %define lines carry the packer's layout (the 386 depacker's byte offsets are
// 4 x the index; getNumber's AL is twice a class's offset within its row).
TEST(DosDepacker, ModelLayoutMatchesThePacker) {
    const std::string source =
        tools::readTextFile(std::string(SOURCE_DIR) + "/dos/depack/depack.inc");
    std::map<std::string, long> defines;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        char name[64];
        char value[16];
        // Lines of another form are skipped. The widths 63 and 15 leave room for the terminating
        // zero in each buffer.
        if (std::sscanf(line.c_str(), "%%define %63s %15[0-9A-Fa-f]h", name, value) == 2) {
            defines[name] = std::strtol(value, nullptr, 16);
        }
    }
    namespace layout = packer::layout;
    const int row = 4 * layout::rowSize;
    // Looking up a name that was not found gives 0, so a missing row size fails here.
    EXPECT_EQ(defines["MODEL_ROW"], row);
    EXPECT_EQ(defines["MODEL_IS_REP"], 4 * layout::isRep(0));
    EXPECT_EQ(defines["MODEL_IS_REP1"], 4 * layout::isRep1(0));
    EXPECT_EQ(defines["MODEL_NUMBER"], 2 * (4 * layout::number(0, 1, 0) % row));
    // Doubled offsets 10h apart mean 8 bytes, which is two 4-byte entries between neighbouring
    // classes.
    EXPECT_EQ(defines["MODEL_NUMBER"] + 0x10, 2 * (4 * layout::number(1, 1, 0) % row));
    EXPECT_EQ(defines["MODEL_BYTES"], 4 * layout::total);
    // Each variable takes 4 bytes and must end at or before the first isRep entry, or the two
    // would overwrite each other.
    for (const char* variable : {"vRep0", "vRep1", "vLeft"}) {
        EXPECT_GE(defines[variable], 4 * layout::depackerVariables) << variable;
        EXPECT_LE(defines[variable] + 4, 4 * layout::isRep(0)) << variable;
    }
}

}  // namespace
