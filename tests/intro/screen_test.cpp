// The frame services on the emulated PC: the overlay's regions, the DAC uploads, the retrace.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "intro/packed_block.h"
#include "intro/screen.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

class ScreenTest : public testing::Test {
  protected:
    platform::Machine machine;
    void SetUp() override { flatDataSpace = machine.dataSpace(); }
    void TearDown() override { flatDataSpace = nullptr; }
};

TEST_F(ScreenTest, DrawOverlayKeepsTheInnerAreaAndCopiesTheFrameLinesWhole) {
    // Band patterns: opaque one pixel in three; every other pixel (the most runs a band can
    // have); all opaque (one run of the whole band); none; runs across the rows' ends and up to
    // the band's last pixel. Everything outside the band is transparent, so the side lines and
    // the bottom line hold F0h and must still be copied.
    const struct {
        const char* name;
        bool (*opaque)(uint32_t i);
    } cases[] = {
        {"one in three", [](uint32_t i) { return i % 3 == 0; }},
        {"every other", [](uint32_t i) { return i % 2 == 1; }},
        {"all", [](uint32_t) { return true; }},
        {"none", [](uint32_t) { return false; }},
        {"across rows", [](uint32_t i) { return (i + 7) % 320 < 50 || i >= 40 * 320 - 3; }},
    };
    uint8_t* overlay = overlayPicture();
    uint8_t* frame = frameBuffer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < screenBytes; ++i) {
            overlay[i] = i < 40 * 320 && c.opaque(i) ? 0xF5 : overlayTransparent;
            frame[i] = static_cast<uint8_t>(i % 200 + 1);
        }
        prepareOverlay();
        drawOverlay();
        for (uint32_t y = 0; y < screenHeight; ++y) {
            for (uint32_t x = 0; x < screenWidth; ++x) {
                const uint32_t i = y * screenWidth + x;
                const uint8_t before = static_cast<uint8_t>(i % 200 + 1);
                uint8_t expected = before;
                if (y < 40) {
                    expected = c.opaque(i) ? 0xF5 : before;
                } else if (y == 199 || x == 0 || x == 319) {
                    expected = overlayTransparent;
                }
                ASSERT_EQ(frame[i], expected) << x << "," << y;
            }
        }
    }
}

TEST_F(ScreenTest, FadeFromWhiteUploadsFromTheFirstIndexAndLeavesTheRest) {
    std::vector<uint8_t> palette(3 * 257);  // read from entry 1 on, up to 256 entries
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<uint8_t>(i * 5);
    }
    uploadPalette(palette.data(), 0, 256);
    const auto before = machine.vga().dac();
    const struct {
        uint8_t level;
        uint8_t firstIndex;
        uint32_t count;
    } cases[] = {{0, 1, 255}, {254, 1, 255}, {128, 10, 20}, {100, 0, 256}};
    for (const auto& c : cases) {
        fadeFromWhite(palette.data() + 3, c.firstIndex, c.count, c.level);
        const auto& dac = machine.vga().dac();
        for (uint32_t entry = 0; entry < 256; ++entry) {
            const bool written = entry >= c.firstIndex && entry < c.firstIndex + c.count;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t at = 3 * entry + k;
                const uint8_t expected =
                    written ? fadeComponent(palette[3 + 3 * (entry - c.firstIndex) + k], c.level)
                            : before[at];
                ASSERT_EQ(dac[at], expected) << "level " << int(c.level) << " entry " << entry;
            }
        }
        uploadPalette(palette.data(), 0, 256);
    }
}

TEST_F(ScreenTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    for (int i = 0; i < 3; ++i) {
        const uint64_t retraces = machine.vga().retraces();
        waitRetrace();
        EXPECT_TRUE(machine.vga().inRetrace());
        EXPECT_EQ(machine.vga().retraces(), retraces + 1);
        EXPECT_EQ(machine.now(), platform::Vga::retraceStart(retraces + 1));
    }
}

TEST_F(ScreenTest, PresentFrameCopiesTheWholeFrameToVideoMemory) {
    for (uint32_t i = 0; i < screenBytes; ++i) {
        frameBuffer()[i] = static_cast<uint8_t>(i * 13);
    }
    presentFrame();
    EXPECT_EQ(std::memcmp(machine.conventionalMemory() + 0xA0000, frameBuffer(), screenBytes), 0);
    clearFrameBuffer();
    for (uint32_t i = 0; i < screenBytes; ++i) {
        ASSERT_EQ(frameBuffer()[i], 0);
    }
}

}  // namespace
