// The packer and the reference depacker: every input comes back byte for byte, on random,
// adversarial and real inputs, under every model parameter, with and without filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/packer/test_inputs.h"
#include "tools/common/files.h"
#include "tools/packer/depacker.h"
#include "tools/packer/packer.h"

namespace {

using packer::Filter;
using packer::ModelParameters;

// Packs generated and real inputs, depacks them and compares the result with the original. The
// generators use fixed seeds, so a failure can be repeated, and expectRoundTrip carries out the
// comparison for the PackerRoundTrip tests. The PackerFilters tests call the branch and delta
// filters directly on small buffers with known results, then check through pack and depack that
// relocations are added and that invalid ranges throw.
std::vector<uint8_t> randomBytes(size_t size, uint32_t seed, int alphabet = 256) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        // An alphabet of 4 gives the values 0 to 3, and 256 gives any byte.
        b = static_cast<uint8_t>(random() % alphabet);
    }
    return bytes;
}

using packer_test::phrases;

// Records of 16 bytes alternating between two templates: reps at two distances.
std::vector<uint8_t> alternatingRecords(size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        for (int j = 0; j < 16; ++j) {
            // Odd records hold 200 to 215, but every seventh record is shifted by one if it is
            // odd: record 7 holds 201 to 216. That breaks the regular repeats now and then.
            bytes.push_back(static_cast<uint8_t>(i % 2 == 0 ? j : 200 + j + (i % 7 == 0)));
        }
    }
    return bytes;
}

// Calls and jumps everywhere, at the edges of the 24-bit range and of the buffer.
std::vector<uint8_t> branches(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes = randomBytes(size, seed);
    std::mt19937 random(seed);
    // 007FFFFFh and FF800000h are the largest and smallest signed 24-bit values; 00800000h and
    // FF7FFFFFh lie just outside.
    const uint32_t edges[] = {0, 5, 0x007FFFFF, 0x00800000, 0xFF800000, 0xFF7FFFFF, 0xFFFFFFFF};
    // Steps of 1 to 9 let an opcode land inside the operand of the one before. The bound keeps all
    // five bytes in the buffer.
    for (size_t i = 0; i + 5 <= size; i += 1 + random() % 9) {
        bytes[i] = random() % 2 == 0 ? 0xE8 : 0xE9;
        const uint32_t value =
            random() % 2 == 0 ? edges[random() % 7] : static_cast<uint32_t>(random());
        for (int k = 0; k < 4; ++k) {
            bytes[i + 1 + k] = static_cast<uint8_t>(value >> (8 * k));
        }
    }
    if (size >= 3) {
        bytes[size - 3] = 0xE8;  // too close to the end to carry a rel32
    }
    return bytes;
}

// The ASSERT leaves only this helper, so a caller's loop goes on to its next input; the text in
// what tells them apart.
void expectRoundTrip(const std::vector<uint8_t>& image, const packer::PackOptions& options,
                     const std::string& what) {
    const packer::PackResult packed = packer::pack(image, options);
    const packer::DepackResult back =
        packer::depack(packed.stream.data(), packed.stream.size(), image.size() + 4096);
    ASSERT_TRUE(back.ok()) << what << ": " << back.error;
    // The depacker must also use up the whole stream, so unread bytes at its end count as an
    // error.
    EXPECT_EQ(back.consumed, packed.stream.size()) << what;
    // A plain comparison keeps a failure from printing both images in full.
    EXPECT_TRUE(back.image == image) << what;
}

struct Input {
    const char* name;
    std::vector<uint8_t> bytes;
};

// The empty and tiny inputs test the ends of the format. The runs of 100000 and 70000 bytes are
// longer than a 16-bit length can express.
std::vector<Input> inputs() {
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"two equal bytes", {7, 7}},
        {"zeros", std::vector<uint8_t>(100000, 0)},
        {"random", randomBytes(20000, 1)},
        {"four symbols", randomBytes(20000, 2, 4)},
        {"phrases", phrases(60000, 3)},
        {"alternating records", alternatingRecords(2000)},
        {"branches", branches(5000, 4)},
        {"long run after noise",
         [] {
             std::vector<uint8_t> b = randomBytes(3000, 5);
             b.insert(b.end(), 70000, 0xFF);
             // A single different byte after the run checks that the run stops at the right place.
             b.push_back(1);
             return b;
         }()},
    };
}

TEST(PackerRoundTrip, EveryInputUnderTheParameterSearch) {
    for (const Input& input : inputs()) {
        expectRoundTrip(input.bytes, {}, input.name);
    }
}

TEST(PackerRoundTrip, EveryParameterAtItsLimits) {
    const std::vector<uint8_t> image = phrases(8000, 6);
    // The upper limit itself is included.
    for (uint8_t bits = 0; bits <= packer::maximumLiteralContextBits; ++bits) {
        packer::PackOptions options;
        options.parameters = ModelParameters{bits};
        expectRoundTrip(image, options, "parameters " + std::to_string(bits));
    }
}

TEST(PackerRoundTrip, WithFilters) {
    const std::vector<uint8_t> image = branches(30000, 7);
    packer::PackOptions options;
    options.parameters = ModelParameters{};
    // The first four ranges cover the 30000 bytes without a gap: they meet at 12000, 21001 and
    // 21011.
    options.filters = {
        Filter{packer::filterX86Branches, 0, 12000, 0, {}},
        Filter{packer::filterDelta16, 12000, 9001, 16, {}},  // odd length: the last byte stays
        Filter{packer::filterDelta16, 21001, 10, 16, {}},    // shorter than its stride
        Filter{packer::filterX86Branches, 21011, 8989, 0, {}},
        Filter{packer::filterX86Branches, 100, 3, 0, {}},  // overlaps and is too short to act
    };
    expectRoundTrip(image, options, "filters");
}

TEST(PackerRoundTrip, RealItemsAndTheirFilters) {
    const std::string items = std::string(BINARY_DIR) + "/data/items/";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(items)) {
        const std::vector<uint8_t> item = tools::readFile(entry.path().string());
        packer::PackOptions options;
        options.parameters = ModelParameters{};
        const std::string name = entry.path().filename().string();
        // The size check comes before the count at offsets 36 and 37 is read.
        if (name.find("mesh") != std::string::npos && item.size() > 40) {
            const uint32_t objects = item[36] | item[37] << 8;
            const uint32_t geometry = 40 + 256 * objects;
            // Without this the unsigned subtraction for the filter length below could wrap. Three
            // objects put the geometry at 40 + 768 = 808.
            ASSERT_LE(geometry, item.size()) << name;
            options.filters.push_back(Filter{packer::filterDelta16,
                                             geometry,
                                             static_cast<uint32_t>(item.size()) - geometry,
                                             16,
                                             {}});
        }
        expectRoundTrip(item, options, name);
        ++seen;
    }
    // A missing or extra item fails here, so an empty directory cannot pass; the number must
    // follow the set of items.
    EXPECT_EQ(seen, 14);
}

// What the filters do, byte for byte.
TEST(PackerFilters, BranchTargetsBecomeAbsoluteAndComeBack) {
    // call +0 at 0, jmp -5 at 5 (to 5 itself), an E8h whose rel32 does not fit 24 bits.
    std::vector<uint8_t> code = {0xE8, 0x00, 0x00, 0x00, 0x00, 0xE9, 0xFB, 0xFF,
                                 0xFF, 0xFF, 0xE8, 0x00, 0x00, 0x00, 0x01, 0x90};
    const std::vector<uint8_t> original = code;
    // The target is position + 5 + rel32: 0 + 5 + 0 and 5 + 5 - 5 both give 5, so two different
    // operands become equal. The third operand, 01000000h, stays as it is.
    packer::encodeX86Branches(code.data(), static_cast<uint32_t>(code.size()));
    const std::vector<uint8_t> expected = {0xE8, 0x05, 0x00, 0x00, 0x00, 0xE9, 0x05, 0x00,
                                           0x00, 0x00, 0xE8, 0x00, 0x00, 0x00, 0x01, 0x90};
    EXPECT_EQ(code, expected);
    packer::decodeX86Branches(code.data(), static_cast<uint32_t>(code.size()));
    EXPECT_EQ(code, original);

    // Random buffers add overlapping opcodes and edge values, where the decoder must recognise
    // exactly the operands that the encoder changed.
    for (uint32_t seed = 10; seed < 20; ++seed) {
        std::vector<uint8_t> bytes = branches(1000, seed);
        const std::vector<uint8_t> before = bytes;
        packer::encodeX86Branches(bytes.data(), 1000);
        packer::decodeX86Branches(bytes.data(), 1000);
        EXPECT_EQ(bytes, before) << seed;
    }
}

TEST(PackerFilters, DeltaOfWordsAStrideApart) {
    std::vector<uint8_t> words = {1, 0, 2, 0, 4, 0, 0xFF, 0xFF, 9};
    // With stride 4 each word loses the word two places before it: 4 - 1 = 3 and -1 - 2 = -3,
    // stored as FDh, FFh. The first two words have no predecessor, and the odd ninth byte stays.
    packer::encodeDelta16(words.data(), static_cast<uint32_t>(words.size()), 4);
    const std::vector<uint8_t> expected = {1, 0, 2, 0, 3, 0, 0xFD, 0xFF, 9};
    EXPECT_EQ(words, expected);
    packer::decodeDelta16(words.data(), static_cast<uint32_t>(words.size()), 4);
    const std::vector<uint8_t> original = {1, 0, 2, 0, 4, 0, 0xFF, 0xFF, 9};
    EXPECT_EQ(words, original);
}

TEST(PackerFilters, RelocationsAddTheImageSegment) {
    std::vector<uint8_t> image(64, 0);
    image[0x12] = 0x34;  // segment 1, offset 2: the word at 12h
    image[0x13] = 0x12;
    packer::PackOptions options;
    // The second relocation, at 3Eh, is the last word that fits in 64 bytes.
    options.filters = {Filter{packer::filterRelocations, 0, 0, 0, {{2, 1}, {0x3E, 0}}}};
    const packer::PackResult packed = packer::pack(image, options);
    const packer::DepackResult back =
        packer::depack(packed.stream.data(), packed.stream.size(), 1024, 0x1000);
    ASSERT_TRUE(back.ok()) << back.error;
    // 1234h + 1000h = 2234h, so only the high byte changes. The zero word at 3Eh becomes 1000h,
    // with 10h in byte 3Fh.
    EXPECT_EQ(back.image[0x12], 0x34);
    EXPECT_EQ(back.image[0x13], 0x22);
    EXPECT_EQ(back.image[0x3F], 0x10);
}

TEST(PackerFilters, RangesOutsideTheImageAreRefused) {
    const std::vector<uint8_t> image(100, 1);
    // 90 + 11 ends one byte past the image, 101 starts beyond it even with length 0, and the
    // stride 3 is odd.
    const Filter bad[] = {{packer::filterX86Branches, 90, 11, 0, {}},
                          {packer::filterDelta16, 101, 0, 2, {}},
                          {packer::filterDelta16, 0, 10, 3, {}}};
    for (const Filter& filter : bad) {
        packer::PackOptions options;
        options.filters = {filter};
        EXPECT_THROW(packer::pack(image, options), std::invalid_argument);
    }
}

}  // namespace
