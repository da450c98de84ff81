// A data space of the show's size for the renderer's tests, with recognisable texture pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "hardware/vga.h"
#include "render/depth_buffer.h"
#include "render/rasterizer.h"
#include "render/view.h"

namespace render_test {

// Gives each renderer test a zeroed data space of its own, with helpers that fill texture pages
// and read pixels and depth cells back. SetUp points the global flatDataSpace into the vector
// space_, and TearDown clears it before the vector goes. Between the two, space_ must not be
// resized, since that could move its storage away from under the pointer.
inline constexpr int screenWidth = hardware::vga::mode13hWidth;
inline constexpr int screenHeight = hardware::vga::mode13hHeight;

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        space_.assign(region::requiredSize, 0);
        flatDataSpace = space_.data();
        frameStamp = stampWrap;
        initDepthBuffer();
        textureMap = textureMapScene1;
    }
    void TearDown() override { flatDataSpace = nullptr; }

  public:
    // Pages count from 1 and take 0x10000 bytes each: page 3 starts 0x20000 bytes past
    // region::textures.
    uint8_t* page(int t) { return regionAt<uint8_t>(region::textures + (t - 1) * 0x10000); }
    void fillPage(int t, uint8_t value) {
        for (int i = 0; i < 0x10000; ++i) {
            page(t)[i] = value;
        }
    }
    // A page whose texel is its column (or row), to read texture coordinates back.
    void fillPageWithColumn(int t) {
        for (int i = 0; i < 0x10000; ++i) {
            page(t)[i] = static_cast<uint8_t>(i & 255);
        }
    }
    void fillPageWithRow(int t) {
        for (int i = 0; i < 0x10000; ++i) {
            // A texel's offset is row * 256 + column, so offset 0x0305 stores row 3 here and
            // column 5 in fillPageWithColumn.
            page(t)[i] = static_cast<uint8_t>(i >> 8);
        }
    }
    uint8_t pixel(int x, int y) const { return space_[region::frameBuffer + y * 320 + x]; }
    uint32_t cell(int x, int y) const { return depthBuffer()[y * 320 + x]; }
    void clearFrame() {
        for (int i = 0; i < 64000; ++i) {
            space_[region::frameBuffer + i] = 0;
        }
    }
    std::vector<uint8_t> frame() const {
        return {space_.begin() + region::frameBuffer, space_.begin() + region::frameBuffer + 64000};
    }

    std::vector<uint8_t> space_;
};

inline ScreenVertex at(int32_t x, int32_t y, int32_t z = 10000, int32_t u = 0, int32_t v = 0) {
    return ScreenVertex{x, y, z, u, v};
}

}  // namespace render_test
