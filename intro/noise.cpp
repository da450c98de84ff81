// NoiseMap (periodic bilinear value noise over a 16 x 16 random grid) and FractalMap (seven
// octaves of it).
#include "intro/noise.h"

#include "core/table_regions.h"
#include "intro/random.h"

namespace {

constexpr uint32_t gridSide = 16;
constexpr uint32_t cell = 16;  // map pixels per grid step

}  // namespace

void buildNoiseMap() {
    uint8_t* grid = randomGrid();
    for (uint32_t i = 0; i < randomGridBytes; ++i) {
        grid[i] = static_cast<uint8_t>(nextRandom() >> 3);
    }
    uint8_t* noise = noiseMap();
    // Horizontal: grid row r becomes map row (15 - r) x 16, running through the grid row
    // backwards and wrapping to its first column.
    for (uint32_t r = 0; r < gridSide; ++r) {
        const uint8_t* gridRow = grid + r * gridSide;
        uint8_t* row = noise + (gridSide - 1 - r) * cell * mapSide;
        for (uint32_t m = 0; m < gridSide; ++m) {
            const uint32_t a = gridRow[(gridSide - m) % gridSide];
            const uint32_t b = gridRow[gridSide - 1 - m];
            for (uint32_t j = 0; j < cell; ++j) {
                row[m * cell + j] = static_cast<uint8_t>(((cell - j) * a + j * b) >> 4);
            }
        }
    }
    // Vertical: the rows between two filled rows, the last block wrapping to row 0.
    for (uint32_t t = 0; t < gridSide; ++t) {
        const uint8_t* top = noise + t * cell * mapSide;
        const uint8_t* bottom = noise + ((t * cell + cell) % mapSide) * mapSide;
        for (uint32_t s = 1; s < cell; ++s) {
            uint8_t* row = noise + (t * cell + s) * mapSide;
            for (uint32_t x = 0; x < mapSide; ++x) {
                row[x] = static_cast<uint8_t>(((cell - s) * top[x] + s * bottom[x]) >> 4);
            }
        }
    }
}

void buildFractalMap() {
    const uint8_t* noise = noiseMap();
    uint8_t* fractal = fractalMap();
    for (uint32_t y = 0; y < mapSide; ++y) {
        for (uint32_t x = 0; x < mapSide; ++x) {
            uint32_t sum = 0;  // at most 254 x 254: fits 16 bits
            for (uint32_t k = 0; k < 7; ++k) {
                const uint32_t sy = (y << k) % mapSide;
                const uint32_t sx = (x << k) % mapSide;
                sum += static_cast<uint32_t>(noise[sy * mapSide + sx]) << (7 - k);
            }
            fractal[y * mapSide + x] = static_cast<uint8_t>(sum >> 8);
        }
    }
}
