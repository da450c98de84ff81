// unpackBlock and the dissolve picture's post-pass.
#include "intro/packed_block.h"

#include <cstring>

namespace {

// Expands run-length blocks into full pictures, padding or clipping so that the whole picture is
// filled and nothing past it, then rebases the dissolve picture's colours in place.
constexpr uint8_t literalFlag = 0x80;
constexpr uint8_t runValueBase = 0xF0;

}  // namespace

uint32_t unpackBlock(const uint8_t* block, uint32_t blockSize, uint8_t* destination) {
    uint32_t in = 0;
    uint32_t out = 0;
    while (out < packedPictureBytes && in < blockSize) {
        const uint8_t b = block[in++];
        if (b >= literalFlag) {
            destination[out++] = b;
            continue;
        }
        if (in == blockSize) {
            break;  // a run cut off by the end of the block
        }
        const uint8_t n = block[in++];
        // The low nibble of n extends the count in steps of 128, up to 2047: bytes 05h, 32h give
        // 261 copies of F3h.
        const uint32_t count = b + ((n & 0x0Fu) << 7);
        const uint32_t room = packedPictureBytes - out;
        const uint32_t written = count < room ? count : room;
        std::memset(destination + out, runValueBase | (n >> 4), written);
        out += written;
    }
    std::memset(destination + out, runValueBase, packedPictureBytes - out);
    return in;
}

// Run it once per decode: a second pass would turn 01h into 12h.
void applyDissolvePostPass(uint8_t* picture) {
    for (uint32_t i = 0; i < packedPictureBytes; ++i) {
        if (picture[i] != dissolveTransparent) {
            picture[i] = static_cast<uint8_t>(picture[i] - 0xEF);
        }
    }
}
