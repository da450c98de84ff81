// The 386 depacker in DOSBox: DEPTEST.COM unpacks streams made by the host packer and prints the
// FNV-1a hash of each image, which must be the host's. Also keeps the depacker's copy of the
// model layout equal to the packer's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/files.h"
#include "tools/packer/packed_format.h"
#include "tools/packer/packer.h"

namespace {

namespace fs = std::filesystem;
using packer::Filter;

uint32_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) {
        h = (h ^ b) * 16777619u;
    }
    return h;
}

std::vector<uint8_t> phrases(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        if (bytes.size() > 16 && random() % 3 != 0) {
            const size_t distance = 1 + random() % std::min<size_t>(bytes.size(), 70000);
            const size_t length = 1 + random() % 60;
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(bytes[bytes.size() - distance]);
            }
        } else {
            bytes.push_back(static_cast<uint8_t>(random() % (random() % 2 == 0 ? 256 : 8)));
        }
    }
    bytes.resize(size);
    return bytes;
}

struct Blob {
    std::string name;  // 8.3 for DOS
    std::vector<uint8_t> image;
    packer::PackOptions options;
};

packer::PackOptions withParameters(uint8_t lc, uint8_t lp, uint8_t pb, uint8_t shift) {
    packer::PackOptions options;
    options.parameters = packer::ModelParameters{lc, lp, pb, shift};
    return options;
}

std::vector<Blob> blobs() {
    std::vector<Blob> list;
    const std::string text = "hello, hello, hello world";
    list.push_back({"TEXT.PAK", {text.begin(), text.end()}, withParameters(3, 0, 0, 5)});
    list.push_back({"ONE.PAK", {0x5A}, withParameters(0, 0, 0, 4)});

    // Every filter, every parameter off its default.
    Blob filtered{"FILTERS.PAK", phrases(30000, 1), withParameters(1, 3, 4, 7)};
    for (size_t i = 0; i + 5 < 8000; i += 7) {
        filtered.image[i] = 0xE8;
    }
    filtered.options.filters = {
        Filter{packer::filterX86Branches, 0, 8000, 0, {}},
        Filter{packer::filterDelta16, 8000, 12001, 16, {}},
        Filter{packer::filterRelocations, 0, 0, 0, {{0x10, 0}, {0x0FFE, 0x0100}, {3, 2}}},
        Filter{packer::filterDelta16, 20001, 9999, 2, {}},
    };
    list.push_back(filtered);

    // More than 64 KB of output, long runs and distances across segments.
    Blob large{"LARGE.PAK", std::vector<uint8_t>(70000, 0), withParameters(4, 0, 2, 6)};
    const std::vector<uint8_t> tail = phrases(120000, 2);
    large.image.insert(large.image.end(), tail.begin(), tail.end());
    list.push_back(large);

    // The embedded items, meshes delta-filtered.
    Blob items{"ITEMS.PAK", {}, withParameters(3, 0, 1, 4)};
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(std::string(BINARY_DIR) + "/data/items")) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::vector<uint8_t> item = tools::readFile(path.string());
        if (path.filename().string().find("mesh") != std::string::npos) {
            const uint32_t geometry = 40 + 256 * (item[36] | item[37] << 8);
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
            const uint32_t at = r.offset + 16u * r.segment;
            const uint16_t word = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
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
    fs::copy_file(DEPACK_TEST_PROGRAM, directory / "DEPTEST.COM");

    const std::vector<Blob> list = blobs();
    std::ostringstream autoexec;
    autoexec << "mount c \"" << directory.string() << "\"\nc:\n";
    for (const Blob& blob : list) {
        const packer::PackResult packed = packer::pack(blob.image, blob.options);
        ASSERT_LE(packed.stream.size(), 65535u) << blob.name;
        tools::writeFileAtomically((directory / blob.name).string(), packed.stream);
        autoexec << "DEPTEST.COM " << blob.name << " >> OUT.TXT\n";
    }
    autoexec << "DEPTEST.COM >> OUT.TXT\nexit\n";
    std::ofstream(directory / "dosbox.conf")
        << "[sdl]\noutput=surface\n[cpu]\ncore=normal\ncputype=386\ncycles=fixed 20000\n"
           "[mixer]\nnosound=true\n[autoexec]\n"
        << autoexec.str();

    const std::string command = "cd \"" + directory.string() +
                                "\" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 "
                                "dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    std::ifstream out(directory / "OUT.TXT");
    ASSERT_TRUE(out) << "DOSBox wrote no OUT.TXT";
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), list.size() + 1);
    const std::regex report("checksum ([0-9A-F]{8}) ticks ([0-9A-F]{8}) segment ([0-9A-F]{4})");
    for (size_t i = 0; i < list.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, report)) << list[i].name << ": " << lines[i];
        const uint32_t hash = static_cast<uint32_t>(std::stoul(match[1], nullptr, 16));
        const uint16_t segment = static_cast<uint16_t>(std::stoul(match[3], nullptr, 16));
        EXPECT_EQ(hash, fnv1a(relocated(list[i], segment))) << list[i].name << ": " << lines[i];
        std::printf("%s: %zu bytes, %lu BIOS ticks in DOSBox\n", list[i].name.c_str(),
                    list[i].image.size(), std::stoul(match[2], nullptr, 16));
    }
    EXPECT_EQ(lines.back(), "error: usage: DEPTEST FILE");
}

// The depacker's %define lines carry the packer's layout.
TEST(DosDepacker, ModelLayoutMatchesThePacker) {
    const std::string source =
        tools::readTextFile(std::string(SOURCE_DIR) + "/dos/depack/depack.inc");
    std::map<std::string, long> defines;
    const std::regex define(R"(%define\s+(MODEL_\w+)\s+(\d+))");
    for (std::sregex_iterator it(source.begin(), source.end(), define), end; it != end; ++it) {
        defines[(*it)[1]] = std::stol((*it)[2]);
    }
    namespace layout = packer::layout;
    const std::map<std::string, long> expected = {
        {"MODEL_IS_MATCH", layout::isMatch},         {"MODEL_IS_REP", layout::isRep},
        {"MODEL_IS_REP1", layout::isRep1},           {"MODEL_REP_LENGTH", layout::repLength},
        {"MODEL_MATCH_LENGTH", layout::matchLength}, {"MODEL_DISTANCE", layout::distance},
        {"MODEL_LITERALS", layout::literals},        {"MODEL_CLASS_SIZE", layout::numberClassSize},
        {"MODEL_TREE_BITS", packer::numberTreeBits},
    };
    EXPECT_EQ(defines, expected);
}

}  // namespace
