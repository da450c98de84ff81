// The pictures and palettes the executable carries, as the show reads them.
#include <gtest/gtest.h>

#include <vector>

#include "data/embedded.h"
#include "intro/packed_block.h"
#include "intro/title_picture.h"

namespace {

std::vector<uint8_t> decoded(EmbeddedItemId id, uint32_t blockSize, uint32_t* read) {
    // The buffer is larger than a picture while unpackBlock runs and is cut to packedPictureBytes
    // afterwards; `read` hands back how much of the block was consumed.
    std::vector<uint8_t> region(0x10000, 0);
    *read = unpackBlock(embeddedItem(id), blockSize, region.data());
    region.resize(packedPictureBytes);
    return region;
}

TEST(EmbeddedPictures, OverlayBlockFillsThePictureWithItsLastByte) {
    const uint32_t size = embeddedItemSize(EmbeddedItemId::overlayBlock);
    uint32_t read = 0;
    const std::vector<uint8_t> overlay = decoded(EmbeddedItemId::overlayBlock, size, &read);
    // A block that ends too early would also be read whole, with the remaining pixels padded as
    // transparent. The frame-line check below excludes that, because pixel 319,199 must be opaque.
    EXPECT_EQ(read, size);
    for (uint32_t y = 0; y < 200; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            const uint8_t p = overlay[y * 320 + x];
            ASSERT_GE(p, 0xF0) << x << "," << y;
            // drawOverlay leaves this inner area alone but copies the side lines and row 199
            // without testing for transparency, so a transparent pixel on a frame line would be
            // drawn as a colour.
            const bool inner = y >= 40 && y < 199 && x > 0 && x < 319;
            if (inner) {
                ASSERT_EQ(p, overlayTransparent) << x << "," << y;
            } else if (y >= 40) {
                ASSERT_NE(p, overlayTransparent) << "frame line at " << x << "," << y;
            }
        }
    }
}

TEST(EmbeddedPictures, DissolveBlockLeavesItsSpareByteUnreadAndPostPassGivesOneToFifteen) {
    const uint32_t size = embeddedItemSize(EmbeddedItemId::dissolveBlock);
    const uint8_t* item = embeddedItem(EmbeddedItemId::dissolveBlock);
    // Keeps the unsigned `size - 4` from wrapping before it is used as an index.
    ASSERT_GT(size, 4u);
    EXPECT_EQ(item[size - 4], 0xFF);
    uint32_t read = 0;
    std::vector<uint8_t> dissolve = decoded(EmbeddedItemId::dissolveBlock, size, &read);
    EXPECT_EQ(read, size - 4);
    applyDissolvePostPass(dissolve.data());
    uint32_t drawn = 0;
    for (uint32_t i = 0; i < packedPictureBytes; ++i) {
        const uint8_t p = dissolve[i];
        ASSERT_TRUE((p >= 1 && p <= 15) || p == dissolveTransparent) << i;
        if (p != dissolveTransparent) {
            ASSERT_GE(i, 80u * 320) << "effect A shows rows 80..199 only";
            ++drawn;
        }
    }
    // An entirely transparent picture would pass the loop above, so a minimum of drawn pixels is
    // required too.
    EXPECT_GT(drawn, 1000u);
}

TEST(EmbeddedPictures, PalettesAndTitleHaveTheirLayout) {
    EXPECT_EQ(embeddedItemSize(EmbeddedItemId::effectAPalette), 768u);
    // 720 bytes are 240 colours and the overlay's 48 are 16 more, which land on entries F0h to
    // FFh, the range of the overlay's pixels.
    EXPECT_EQ(embeddedItemSize(EmbeddedItemId::effectBPalette), 720u);
    EXPECT_EQ(embeddedItemSize(EmbeddedItemId::overlayColours), 48u);
    // Effect B's 256 colours are read in one piece across items 6 and 7.
    EXPECT_EQ(embeddedItem(EmbeddedItemId::effectBPalette) + 720,
              embeddedItem(EmbeddedItemId::overlayColours));

    ASSERT_EQ(embeddedItemSize(EmbeddedItemId::titleImage), titleImageSize);
    const uint8_t* title = embeddedItem(EmbeddedItemId::titleImage);
    EXPECT_EQ(std::string(title, title + 6), "mhwanh");
    // The header's words are stored high byte first: 01h 40h gives 1 * 256 + 64 = 320.
    EXPECT_EQ(title[8] << 8 | title[9], 320);
    EXPECT_EQ(title[10] << 8 | title[11], 200);
    EXPECT_EQ(title[12] << 8 | title[13], 256);
}

}  // namespace
