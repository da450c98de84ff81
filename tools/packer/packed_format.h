// The packed stream: an LZ coder over an adaptive binary range coder, and the filters that the
// depacker undoes after decoding. The encoder (packer.cpp), the reference depacker (depacker.cpp)
// and the 386 depacker (dos/depack/) follow this one description; its shapes are chosen so that
// the 386 depacker stays small.
//
// Stream layout (little-endian):
//   0  u32  imageSize            bytes of the image
//   4  u8   literalContextShift  8 - lc, where lc (0..2) high bits of the previous byte choose
//                                the literal tree
//   5  u16  tableBytes           the filter records that follow, uncoded (so that a corrupt
//                                coded part cannot move them)
//   7  ...  the filter records
//   then    u8   the image's first byte, as it is (0 for an empty image, which the 386
//                depacker still writes)
//   then    range coder bytes: exactly as many as the last bit needs
//   The filter records, in the order they are undone, each over a range of the image:
//       01h length:u32 start:u32  x86 branches: for i from 0 while i + 5 <= length, where the
//                                byte at start + i is E8h or E9h, the dword after it, if it
//                                fits in 24 signed bits, gets i + 5 (the offset of the next
//                                instruction) subtracted, wrapped to 24 signed bits; i then
//                                steps over the dword
//       02h stride:u8 count:u32 first:u32   16-bit deltas (stride even, 2..16): the count
//                                words from first, in order, each get the word stride bytes
//                                before added
//       03h position:u32         a real-mode segment relocation: the word at position gets the
//                                image's own segment added
//       00h                      the end
//   (positions and counts are below 2^31.)
//
// Range coder: range and code are 32-bit, starting at 1 and 0. Before each bit, while range <
// 2^24, range and code shift left by 8 and the next stream byte enters code (so the first bit
// reads three bytes). A bit with probability p of being 1 (p in 1..2047 of 2048) splits the
// range at bound = (range >> 11) x p; code < bound is a 1. A 1 bit moves p up by (2048 - p) >> 4,
// a 0 bit down by p >> 4. Every probability starts at 1024.
//
// Tokens, from position 1 (position = bytes written so far) until imageSize bytes are written:
//   state = 4 x kind of the token before the last + kind of the last (literal 0, match 1,
//           rep 2); 0 at the start
//   isMatch[state]: 0 = literal, 1 = match
//   literal: an 8-bit tree from the top bit, in the context previous byte >> (8 - lc); after a
//            match or rep the tree first follows the bits of the byte at position - rep0 (the
//            node's "matched" probability for that bit) until one differs
//   match: isRep[state]: 1 = rep: isRep1[state]: 0 = distance rep0; 1 = distance rep1, and
//                            rep0 and rep1 swap; length = number(repLength) (1 or more)
//                        0 = length = number(matchLength) + 1,
//                            distance = number(distance class of min(length, 4));
//                            rep1 = rep0, rep0 = distance
//          then length bytes are copied from position - distance, one by one (they may overlap)
//   number(class), a value of 1 or more: v = 1; loop: node = v < 64 ? v : 58 + the position of
//          v's top bit; if bit(class's more[node]) is 0, v is the number; else v = 2v +
//          bit(class's value[node])
#pragma once

#include <cstdint>

namespace packer {

inline constexpr int probabilityBits = 11;
inline constexpr uint16_t probabilityOne = 1 << probabilityBits;  // 2048
inline constexpr uint16_t probabilityHalf = probabilityOne / 2;
inline constexpr int adaptationShift = 4;
inline constexpr uint32_t rangeTop = 1u << 24;

inline constexpr int headerSize = 7;  // before the filter records
inline constexpr int kindLiteral = 0;
inline constexpr int kindMatch = 1;
inline constexpr int kindRep = 2;
inline constexpr int minimumMatchLength = 2;
// number(): values below this are coded as a full binary tree, the bits beyond by position.
inline constexpr int numberTreeBits = 6;
inline constexpr int numberTreeSize = 1 << numberTreeBits;
inline constexpr int numberNodes = numberTreeSize + 32 - numberTreeBits;  // up to 31 bits more

// Filter record types.
inline constexpr uint8_t filterEnd = 0x00;
inline constexpr uint8_t filterX86Branches = 0x01;
inline constexpr uint8_t filterDelta16 = 0x02;
inline constexpr uint8_t filterRelocations = 0x03;
inline constexpr uint32_t maximumDeltaStride = 16;

inline constexpr int maximumLiteralContextBits = 2;

struct ModelParameters {
    uint8_t literalContextBits = 2;
};

inline bool parametersValid(const ModelParameters& p) {
    return p.literalContextBits <= maximumLiteralContextBits;
}

// Where each probability lies in the one array, in rows of 32: the 386 depacker keeps one dword
// per probability at 4 x its index, and forms each address from a node number in the high byte.
namespace layout {
inline constexpr int rowSize = 32;
inline constexpr int literalContexts = 1 << maximumLiteralContextBits;
inline constexpr int numberClasses = 5;  // repLength, matchLength, distance for 2, 3, 4+
inline constexpr int repLength = 0;
inline constexpr int matchLength = 1;
inline constexpr int distanceClass(uint32_t length) {
    return 2 + static_cast<int>(length < 4 ? length : 4) - minimumMatchLength;
}
inline constexpr int isMatch(int state) {
    return state;  // row 0, before the depacker's variables
}
inline constexpr int isRep(int state) {
    return 16 + state;
}
inline constexpr int isRep1(int state) {
    return 90 * rowSize + 16 + state;
}
// matched: 0 for the plain tree, 1 + the match byte's bit while following it.
inline constexpr int literal(int context, int matched, int node) {
    return node * rowSize + context * 4 + matched;
}
// part: 0 for "more", 1 for "value".
inline constexpr int number(int numberClass, int node, int part) {
    return node * rowSize + 16 + numberClass * 2 + part;
}
inline constexpr int total = 256 * rowSize;
inline constexpr int depackerVariables = 11;  // row 0 from here to isRep: the 386 depacker's
static_assert(isMatch(4 * kindRep + kindRep) < depackerVariables);
static_assert(depackerVariables + 5 <= isRep(0));
static_assert(literal(literalContexts - 1, 2, 255) < 255 * rowSize + 16);
static_assert(number(numberClasses - 1, numberNodes - 1, 1) < 90 * rowSize);
static_assert(isRep1(10) < 91 * rowSize && literal(literalContexts - 1, 2, 90) < isRep1(0));
}  // namespace layout

}  // namespace packer
