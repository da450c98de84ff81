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
    int state = 0;      // 4 x kind before last + last kind
    uint32_t rep0 = 0;  // the last distance; 0 until the first match
    uint32_t rep1 = 0;  // the one before

    explicit ModelState(const ModelParameters& p)
        : parameters(p), probabilities(layout::total, probabilityHalf) {}

    int lastKind() const { return state % 4; }
    void advance(int kind) { state = lastKind() * 4 + kind; }
    uint16_t& at(int index) { return probabilities[static_cast<size_t>(index)]; }
    int literalContext(uint8_t previousByte) const {
        return previousByte >> (8 - parameters.literalContextBits);
    }
    uint16_t& isMatch() { return at(layout::isMatch(state)); }
    uint16_t& isRep() { return at(layout::isRep(state)); }
    uint16_t& isRep1() { return at(layout::isRep1(state)); }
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
uint32_t codeNumber(Coder& coder, ModelState& model, int numberClass, uint32_t value) {
    const int length = Coder::decodes ? 0 : bitLength(value);
    uint32_t v = 1;
    int i = 0;
    for (;;) {
        const int node =
            v < numberTreeSize ? static_cast<int>(v) : numberTreeSize - numberTreeBits + i;
        if (!coder.bit(model.at(layout::number(numberClass, node, 0)), i + 1 < length)) {
            return v;
        }
        if (i == 31) {
            coder.fail();
            return 0;
        }
        const int given = Coder::decodes ? 0 : static_cast<int>((value >> (length - 2 - i)) & 1);
        const int b = coder.bit(model.at(layout::number(numberClass, node, 1)), given);
        v = 2 * v + static_cast<uint32_t>(b);
        ++i;
    }
}

// A literal byte through its tree; after a match or rep (matched) the tree first follows the
// bits of matchByte until one differs.
template <class Coder>
uint8_t codeLiteral(Coder& coder, ModelState& model, uint8_t previousByte, bool matched,
                    uint8_t matchByte, uint8_t value) {
    const int context = model.literalContext(previousByte);
    uint32_t node = 1;
    int bitIndex = 7;
    if (matched) {
        while (node < 0x100) {
            const uint32_t matchBit = (matchByte >> bitIndex) & 1;
            const int b =
                coder.bit(model.at(layout::literal(context, 1 + static_cast<int>(matchBit),
                                                   static_cast<int>(node))),
                          (value >> bitIndex) & 1);
            node = 2 * node + static_cast<uint32_t>(b);
            --bitIndex;
            if (static_cast<uint32_t>(b) != matchBit) {
                break;
            }
        }
    }
    while (node < 0x100) {
        const int b = coder.bit(model.at(layout::literal(context, 0, static_cast<int>(node))),
                                (value >> bitIndex) & 1);
        node = 2 * node + static_cast<uint32_t>(b);
        --bitIndex;
    }
    return static_cast<uint8_t>(node);
}

}  // namespace packer
