// Packed DOS executables: the stream behind the stub gives back the load module as DOS would
// load it, and the packed program runs in DOSBox exactly as the unpacked one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/vcpi/dosbox_session.h"
#include "tools/common/files.h"
#include "tools/packer/depacker.h"
#include "tools/packer/executable.h"

namespace {

namespace fs = std::filesystem;

// Packs a relocated DOS program behind the stub and checks the result in three ways. The host
// depacker must give back what loadModule makes of the original at the same segment, with the
// stub's placeholders filled in and enough memory requested. In DOSBox the packed program must
// print and return the same as the original. Executables with a damaged header, or a stub without
// placeholders, must be refused with an exception. u16 reads the little-endian words for the
// placeholder checks.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(PackedExecutable, StreamGivesBackTheLoadedModule) {
    const std::vector<uint8_t> exe = tools::readFile(DEPACK_RELOCATED_PROGRAM);
    const std::vector<uint8_t> stub = tools::readFile(DEPACK_STUB);
    const packer::PackedExecutable packed = packer::packExecutable(exe, stub, {});
    EXPECT_LT(packed.file.size(), exe.size());

    const packer::ExecutableHeader header = packer::readExecutableHeader(packed.file);
    // The packed file needs no relocations of its own: the original's are applied while unpacking,
    // as the loop over segments shows.
    EXPECT_TRUE(header.relocations.empty());
    EXPECT_EQ(header.fileBytes, packed.file.size());
    EXPECT_EQ(header.ip, 0);
    EXPECT_EQ(header.cs, 0);
    // The stream follows the stub directly, with no padding between them.
    const uint32_t streamAt = header.headerBytes + packed.stubBytes;
    // Segment 0 leaves the relocated words as linked; the others show that the load segment is
    // really added.
    for (uint16_t segment : {0x0000, 0x1234, 0x8000}) {
        const packer::DepackResult result =
            packer::depack(packed.file.data() + streamAt, packed.streamBytes, 1 << 20, segment);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.image, packer::loadModule(exe, segment)) << segment;
    }

    // The stub's placeholders filled in: where the model and the image go, the original entry;
    // and memory for the stub, the stream, the model and the image with its own needs.
    const packer::ExecutableHeader original = packer::readExecutableHeader(exe);
    // Rounds up to whole paragraphs: 1000 bytes take 63.
    const uint32_t moduleParas = (packed.stubBytes + packed.streamBytes + 15) / 16;
    const std::pair<uint16_t, uint32_t> fields[] = {{0xA5A1, moduleParas},
                                                    {0xA5A2, original.ss},
                                                    {0xA5A3, original.sp},
                                                    {0xA5A4, original.cs},
                                                    {0xA5A5, original.ip}};
    for (const auto& [placeholder, value] : fields) {
        size_t at = 0;
        // Steps by single bytes, because a placeholder inside code can be at any address. A5A1h is
        // stored as A1h, A5h.
        while (at + 2 <= stub.size() && u16(stub, at) != placeholder) {
            ++at;
        }
        // Without a match the loop ends at size - 1, which fails here before the packed file is
        // read.
        ASSERT_LT(at + 2, stub.size()) << placeholder;
        EXPECT_EQ(u16(packed.file, header.headerBytes + at), value) << placeholder;
    }
    // DOS provides the loaded file plus the minimum extra paragraphs; that sum must cover
    // everything held at once, including 0x800 paragraphs, or 32 KB.
    const uint32_t fileParas = (packed.file.size() - header.headerBytes + 15) / 16;
    EXPECT_GE(fileParas + header.minimumParas,
              moduleParas + 0x800 + (original.fileBytes - original.headerBytes + 15) / 16 +
                  original.minimumParas);
}

TEST(PackedExecutable, RunsInDosBoxAsTheUnpackedOne) {
    const fs::path directory = fs::path(BINARY_DIR) / "packed-executable-test";
    fs::create_directories(directory);
    const std::vector<uint8_t> exe = tools::readFile(DEPACK_RELOCATED_PROGRAM);
    const packer::PackedExecutable packed =
        packer::packExecutable(exe, tools::readFile(DEPACK_STUB), {});
    const fs::path packedPath = directory / "PACKED.EXE";
    tools::writeFileAtomically(packedPath.string(), packed.file);

    dosbox::Settings settings;
    settings.cpuType = "386";
    settings.limit = std::chrono::seconds(60);
    const dosbox::Result unpacked = dosbox::run({DEPACK_RELOCATED_PROGRAM}, "RELOCT.EXE", settings);
    // The original's own output is checked first, as two runs that fail alike would otherwise
    // compare equal.
    EXPECT_EQ(unpacked.output.rfind("far call ok, data ", 0), 0u) << unpacked.output;
    EXPECT_NE(unpacked.output.find(", psp ok\r\n"), std::string::npos) << unpacked.output;
    EXPECT_EQ(unpacked.exitCode, 3);
    const dosbox::Result result = dosbox::run({packedPath}, "PACKED.EXE", settings);
    EXPECT_EQ(result.output, unpacked.output);
    EXPECT_EQ(result.exitCode, unpacked.exitCode);
}

TEST(PackedExecutable, BrokenExecutablesAreRefused) {
    const std::vector<uint8_t> exe = tools::readFile(DEPACK_RELOCATED_PROGRAM);
    const std::vector<uint8_t> stub = tools::readFile(DEPACK_STUB);
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
        const char* error;
    };
    // Each case overwrites one little-endian header word. Offset 2 is the byte count of the last
    // 512-byte page, where a full page is written as 0, so 512 is invalid. Offset 4 is the number
    // of pages, and 0x7FFF of them claim almost 16 MB. Offset 6 is the number of relocations at 4
    // bytes each, so 200 need 800 bytes of header.
    const Case cases[] = {
        {"no MZ", 0, 0x4142, "not an MZ executable"},
        {"no pages", 4, 0, "the header's page counts are out of range"},
        {"last page too long", 2, 512, "the header's page counts are out of range"},
        {"more pages than the file", 4, 0x7FFF, "the header's sizes run past the file"},
        {"relocations past the header", 6, 200, "the relocation table runs past the header"},
        {"a relocation outside", 0x1E, 0x7000, "a relocation outside the load module"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> broken = exe;
        broken[c.at] = static_cast<uint8_t>(c.value);
        broken[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        try {
            packer::packExecutable(broken, stub, {});
            // Reached only if nothing was thrown. An exception of another type leaves the loop and
            // fails the test.
            ADD_FAILURE() << c.what;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
    }
    // Two bytes of stub hold none of the placeholders.
    EXPECT_THROW(packer::packExecutable(exe, {0x90, 0x90}, {}), std::invalid_argument);
}

}  // namespace
