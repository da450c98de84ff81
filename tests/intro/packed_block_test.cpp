// unpackBlock and the dissolve post-pass.
#include "intro/packed_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 64 KB destination with a canary after the 64,000 picture bytes.
struct Destination {
    // AAh is neither a value these tests decode nor the padding, so a changed byte after the
    // picture shows up. Braces instead of parentheses would ask for a list of two elements.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0xAA);
    uint8_t* data() { return bytes.data(); }
    // Counts over the half-open range from `from` up to but excluding `to`.
    uint32_t count(uint32_t from, uint32_t to, uint8_t value) const {
        uint32_t n = 0;
        for (uint32_t i = from; i < to; ++i) {
            n += bytes[i] == value;
        }
        return n;
    }
    bool canaryIntact() const {
        return count(packedPictureBytes, 0x10000, 0xAA) == 0x10000 - packedPictureBytes;
    }
};

struct ItemCase {
    const char* name;
    std::vector<uint8_t> block;
    uint32_t expectedValueCount;  // leading bytes of `value`
    uint8_t value;
};

TEST(UnpackBlock, DecodesEachKindOfItem) {
    // A byte below 80h starts a two-byte run: the second byte's low nibble times 128 plus the
    // first byte is the length, and its high nibble selects the value F0h to FFh. For 05 3A that
    // is 10 * 128 + 5 = 1285 times F3h. A byte from 80h up stands for itself. In the case of 00
    // 00, the 85h after it must land on the first pixel, which proves that a zero-length run
    // writes nothing.
    const ItemCase cases[] = {
        {"run 05 3A is 1285 x F3", {0x05, 0x3A}, 1285, 0xF3},
        {"run 00 00 is nothing", {0x00, 0x00, 0x85}, 1, 0x85},
        {"literal 85", {0x85}, 1, 0x85},
        {"literal F0 then run of FF", {0xF0, 0x02, 0xF0}, 1, 0xF0},
        {"longest run, 2047 x FE", {0x7F, 0xEF}, 2047, 0xFE},
    };
    for (const ItemCase& c : cases) {
        Destination out;
        const uint32_t read =
            unpackBlock(c.block.data(), static_cast<uint32_t>(c.block.size()), out.data());
        EXPECT_EQ(read, c.block.size()) << c.name;
        EXPECT_EQ(out.count(0, c.expectedValueCount, c.value), c.expectedValueCount) << c.name;
        EXPECT_TRUE(out.canaryIntact()) << c.name;
    }
}

TEST(UnpackBlock, LiteralThenRunKeepsOrder) {
    const std::vector<uint8_t> block = {0xF0, 0x02, 0xF0, 0x9A};
    Destination out;
    unpackBlock(block.data(), static_cast<uint32_t>(block.size()), out.data());
    EXPECT_EQ(out.bytes[0], 0xF0);
    EXPECT_EQ(out.bytes[1], 0xFF);
    EXPECT_EQ(out.bytes[2], 0xFF);
    EXPECT_EQ(out.bytes[3], 0x9A);
}

TEST(UnpackBlock, StopsAtTheLastPictureByteWhateverTheData) {
    // 40 runs of 2047 would make 81,880 bytes; the 32nd run reaches the end.
    std::vector<uint8_t> block;
    for (int i = 0; i < 40; ++i) {
        block.push_back(0x7F);
        block.push_back(0x1F);  // value F1h
    }
    // After 31 runs 63,457 bytes are written, so the 32nd must be clipped to 543. Unclipped it
    // would end at 65,504, still inside the buffer but over the canary.
    Destination out;
    const uint32_t read =
        unpackBlock(block.data(), static_cast<uint32_t>(block.size()), out.data());
    // 32 runs of two bytes; the clipped run counts as read in full.
    EXPECT_EQ(read, 64u);
    EXPECT_EQ(out.count(0, packedPictureBytes, 0xF1), packedPictureBytes);
    EXPECT_TRUE(out.canaryIntact());
}

TEST(UnpackBlock, LeavesBytesAfterTheLastPictureByteUnread) {
    // 64,000 literals then a spare FFh, as the dissolve block ends.
    std::vector<uint8_t> block(packedPictureBytes, 0xF7);
    block.push_back(0xFF);
    Destination out;
    EXPECT_EQ(unpackBlock(block.data(), static_cast<uint32_t>(block.size()), out.data()),
              packedPictureBytes);
    EXPECT_EQ(out.count(0, packedPictureBytes, 0xF7), packedPictureBytes);
}

TEST(UnpackBlock, ShortBlockStopsAtItsEndAndFillsTheRest) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        // Pixels the block itself produces; everything from here to the picture's end must be
        // padding.
        uint32_t decoded;
    } cases[] = {
        {"empty", {}, 0},
        {"run cut after its first byte", {0x85, 0x05}, 1},
        {"complete run", {0x03, 0x40}, 3},
    };
    for (const Case& c : cases) {
        // An exactly sized copy, so that ASan sees any read past the block.
        std::vector<uint8_t> block(c.block);
        Destination out;
        // A run's lone first byte counts as read although it writes nothing: 85 05 returns 2 but
        // yields one pixel.
        EXPECT_EQ(unpackBlock(block.data(), static_cast<uint32_t>(block.size()), out.data()),
                  block.size())
            << c.name;
        EXPECT_EQ(out.count(c.decoded, packedPictureBytes, overlayTransparent),
                  packedPictureBytes - c.decoded)
            << c.name;
        EXPECT_TRUE(out.canaryIntact()) << c.name;
    }
}

TEST(DissolvePostPass, MapsF0ToFEOntoOneToFifteenAndKeepsTransparent) {
    std::vector<uint8_t> picture(packedPictureBytes, dissolveTransparent);
    for (uint32_t v = 0xF0; v <= 0xFE; ++v) {
        // The factor 97 spreads the samples over separate offsets, 23,280 to 24,638, all inside
        // the picture.
        picture[v * 97] = static_cast<uint8_t>(v);
    }
    applyDissolvePostPass(picture.data());
    for (uint32_t v = 0xF0; v <= 0xFE; ++v) {
        EXPECT_EQ(picture[v * 97], v - 0xEF);
        // Restoring the sample lets the last loop demand transparency of the whole picture, which
        // shows that no other pixel was altered.
        picture[v * 97] = dissolveTransparent;
    }
    for (uint8_t b : picture) {
        ASSERT_EQ(b, dissolveTransparent);
    }
}

}  // namespace
