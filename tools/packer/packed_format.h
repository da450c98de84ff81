// The packed stream: an LZ coder over an adaptive binary range coder, and the filters that the
// depacker undoes after decoding. The encoder (packer.cpp), the reference depacker (depacker.cpp)
// and the 386 depacker (dos/depack/) follow this one description.
//
// Stream layout (little-endian):
//   0  u32  imageSize      bytes of the image
//   4  u32  decodedSize    imageSize + the filter table that follows the image in the output
//   8  u8   literalContextBits   lc, 0..4: high bits of the previous byte
//   9  u8   literalPositionBits  lp, 0..4 with lc + lp <= 4: low bits of the position
//  10  u8   positionBits         pb, 0..4: low bits of the position for the match flag
//  11  u8   adaptationShift      4..7: how fast a probability follows its bits
//  12  ...  range coder bytes: the first four are the initial code, big-endian
//
// Decoding writes decodedSize bytes, then applies the filter records found at image + imageSize
// in order, each one undoing a transform over a range of the image:
//   01h start:u32 length:u32          x86 branches: rel32 of E8h/E9h made absolute again
//   02h stride:u8 start:u32 length:u32  16-bit words: each adds the word stride bytes before
//   03h count:u16, count x (offset:u16, segment:u16)  real-mode segment relocations: the word at
//       image + segment x 16 + offset gets the image's own segment added
//   00h  end of the table
//
// Range coder: range and code are 32-bit; a bit with probability p of being 0 (p in 1..2047 of
// 2048) splits the range at bound = (range >> 11) x p; code < bound is a 0. After each bit, while
// range < 2^24, range and code shift left by 8 and the next stream byte enters code. A 0 bit
// moves p by (2048 - p) >> shift up, a 1 bit by p >> shift down. Every probability starts at
// 1024.
//
// Tokens, until decodedSize bytes are written (position = bytes written so far):
//   state = 3 x kind of the token before the last + kind of the last (literal 0, match 1, rep 2),
//           0 at the start
//   isMatch[state][position & pbMask]: 0 = literal, 1 = match
//   literal: an 8-bit tree from the top bit, in the context (position & lpMask) << lc |
//            previous byte >> (8 - lc); after a match or rep the tree first follows the bits of
//            the byte at position - rep0 (0x100 + matchBit x 0x100 + node) until one differs
//   match: isRep[state]: 1 = rep: isRep1[state]: 0 = distance rep0; 1 = distance rep1, and
//                            rep0 and rep1 swap; length = number(repLength) (1 or more)
//                        0 = length = number(matchLength) + 1,
//                            distance = number(distance[min(length, 4) - 2]);
//                            rep1 = rep0, rep0 = distance
//          then length bytes are copied from position - distance, one by one (they may overlap)
//   number(class), a value of 1 or more: v = 1, i = 0; loop: node = v < 256 ? v : 248 + i;
//          if bit(class[node].more) is 0, v is the number; else v = 2v + bit(class[node].value),
//          i = i + 1
#pragma once

#include <cstdint>

namespace packer {

inline constexpr int probabilityBits = 11;
inline constexpr uint16_t probabilityOne = 1 << probabilityBits;  // 2048
inline constexpr uint16_t probabilityHalf = probabilityOne / 2;
inline constexpr uint32_t rangeTop = 1u << 24;

inline constexpr int headerSize = 12;
inline constexpr int kindLiteral = 0;
inline constexpr int kindMatch = 1;
inline constexpr int kindRep = 2;
inline constexpr int stateCount = 9;
inline constexpr int minimumMatchLength = 2;
// number(): values below this are coded as a full binary tree, the bits beyond by position.
inline constexpr int numberTreeBits = 6;
inline constexpr int numberTreeSize = 1 << numberTreeBits;

// Filter record types in the table behind the image.
inline constexpr uint8_t filterEnd = 0x00;
inline constexpr uint8_t filterX86Branches = 0x01;
inline constexpr uint8_t filterDelta16 = 0x02;
inline constexpr uint8_t filterRelocations = 0x03;

struct ModelParameters {
    uint8_t literalContextBits = 3;
    uint8_t literalPositionBits = 0;
    uint8_t positionBits = 0;
    uint8_t adaptationShift = 5;
};

inline bool parametersValid(const ModelParameters& p) {
    return p.literalContextBits <= 4 && p.literalPositionBits <= 4 &&
           p.literalContextBits + p.literalPositionBits <= 4 && p.positionBits <= 4 &&
           p.adaptationShift >= 4 && p.adaptationShift <= 7;
}

// Where each group of probabilities lies in the one array (the 386 depacker uses the same
// offsets, in 16-bit words).
namespace layout {
inline constexpr int isMatch = 0;                                         // stateCount x 16
inline constexpr int isRep = isMatch + stateCount * 16;                   // stateCount
inline constexpr int isRep1 = isRep + stateCount;                         // stateCount
inline constexpr int numberNodes = numberTreeSize + 32 - numberTreeBits;  // up to i = 31
inline constexpr int numberClassSize = 2 * numberNodes;                   // (more, value) per node
inline constexpr int repLength = 176;
inline constexpr int matchLength = repLength + numberClassSize;
inline constexpr int distance = matchLength + numberClassSize;  // 3 classes: length 2, 3, 4+
inline constexpr int literals = distance + 3 * numberClassSize;
inline constexpr int literalContextSize = 0x300;
inline constexpr int total(const ModelParameters& p) {
    return literals + (literalContextSize << (p.literalContextBits + p.literalPositionBits));
}
}  // namespace layout
static_assert(layout::isRep1 + stateCount <= layout::repLength);

}  // namespace packer
