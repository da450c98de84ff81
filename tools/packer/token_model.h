// The token model shared by the encoder, the price estimate and the reference depacker: one
// walk over the probabilities for each kind of token, run by a coder that either encodes the
// given bits, prices them, or decodes them.
//
// A Coder has `int bit(uint16_t& probability, int bit)`: an encoder codes `bit` and returns it,
// a decoder ignores it and returns the decoded bit; `static constexpr bool decodes`; and
// `void fail()`, which a decoder uses to mark a corrupt stream.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/packer/packed_format.h"

namespace packer {

struct ModelState {
    ModelParameters parameters;
    std::vector<uint16_t> probabilities;
    int state = 0;      // 3 x kind before last + last kind
    uint32_t rep0 = 0;  // the last distance; 0 until the first match
    uint32_t rep1 = 0;  // the one before

    explicit ModelState(const ModelParameters& p)
        : parameters(p), probabilities(layout::total(p), probabilityHalf) {}

    int lastKind() const { return state % 3; }
    void advance(int kind) { state = lastKind() * 3 + kind; }
    uint16_t* at(int offset) { return probabilities.data() + offset; }
    int literalContext(uint32_t position, uint8_t previousByte) const {
        const uint32_t lpMask = (1u << parameters.literalPositionBits) - 1;
        return static_cast<int>(((position & lpMask) << parameters.literalContextBits) |
                                (previousByte >> (8 - parameters.literalContextBits)));
    }
    uint16_t* literalTree(uint32_t position, uint8_t previousByte) {
        return at(layout::literals +
                  layout::literalContextSize * literalContext(position, previousByte));
    }
    uint16_t* isMatch(uint32_t position) {
        const uint32_t pbMask = (1u << parameters.positionBits) - 1;
        return at(layout::isMatch + state * 16 + static_cast<int>(position & pbMask));
    }
};

inline int bitLength(uint32_t v) {
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// A number of 1 or more; an encoder passes it, a decoder gets it back (0 when corrupt).
template <class Coder>
uint32_t codeNumber(Coder& coder, uint16_t* nodes, uint32_t value) {
    const int length = Coder::decodes ? 0 : bitLength(value);
    uint32_t v = 1;
    int i = 0;
    for (;;) {
        const int node =
            v < numberTreeSize ? static_cast<int>(v) : numberTreeSize - numberTreeBits + i;
        if (!coder.bit(nodes[2 * node], i + 1 < length)) {
            return v;
        }
        if (i == 31) {
            coder.fail();
            return 0;
        }
        const int given = Coder::decodes ? 0 : static_cast<int>((value >> (length - 2 - i)) & 1);
        const int b = coder.bit(nodes[2 * node + 1], given);
        v = 2 * v + static_cast<uint32_t>(b);
        ++i;
    }
}

// A literal byte through its tree; after a match or rep (matched) the tree first follows the
// bits of matchByte until one differs.
template <class Coder>
uint8_t codeLiteral(Coder& coder, uint16_t* tree, bool matched, uint8_t matchByte, uint8_t value) {
    uint32_t node = 1;
    int bitIndex = 7;
    if (matched) {
        while (node < 0x100) {
            const uint32_t matchBit = (matchByte >> bitIndex) & 1;
            const int b = coder.bit(tree[0x100 + (matchBit << 8) + node], (value >> bitIndex) & 1);
            node = 2 * node + static_cast<uint32_t>(b);
            --bitIndex;
            if (static_cast<uint32_t>(b) != matchBit) {
                break;
            }
        }
    }
    while (node < 0x100) {
        const int b = coder.bit(tree[node], (value >> bitIndex) & 1);
        node = 2 * node + static_cast<uint32_t>(b);
        --bitIndex;
    }
    return static_cast<uint8_t>(node);
}

inline int distanceClass(uint32_t length) {
    return static_cast<int>(length < 4 ? length : 4) - minimumMatchLength;
}

}  // namespace packer
