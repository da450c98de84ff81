// Reversible transforms that make some kinds of data pack better, and the filter table that
// tells the depacker which to undo where (packed_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace packer {

struct Relocation {
    uint16_t offset;
    uint16_t segment;
};

struct Filter {
    uint8_t type;        // filterX86Branches, filterDelta16 or filterRelocations
    uint32_t start = 0;  // range of the image
    uint32_t length = 0;
    uint8_t stride = 0;  // delta: bytes between a word and the one it is taken from (2..16, even)
    std::vector<Relocation> relocations;
};

// x86 branches: in [start, start + length), the rel32 after every E8h (call) and E9h (jmp)
// whose value fits in 24 signed bits is replaced by its target (rel32 + the offset of the next
// instruction from start), wrapped to 24 signed bits; the scan steps over the four bytes.
void encodeX86Branches(uint8_t* data, uint32_t length);
void decodeX86Branches(uint8_t* data, uint32_t length);

// 16-bit words, from the end backwards: each word minus the word stride bytes before it
// (words within the first stride bytes stay).
void encodeDelta16(uint8_t* data, uint32_t length, uint32_t stride);
void decodeDelta16(uint8_t* data, uint32_t length, uint32_t stride);

// The serialised records, ended by filterEnd (a relocation filter gives one record per
// relocation).
std::vector<uint8_t> filterTable(const std::vector<Filter>& filters);

// Applies the forward transforms to a copy of the image, last filter first: what the packer
// codes.
std::vector<uint8_t> applyFilters(const std::vector<uint8_t>& image,
                                  const std::vector<Filter>& filters);

// Undoes the records of a table (tableBytes available) in place, checking each against the
// image; segment is added by relocations. Returns an error or "", with consumed the bytes up to
// and with its end.
std::string undoFilters(std::vector<uint8_t>& image, const uint8_t* table, size_t tableBytes,
                        uint16_t segment, size_t& consumed);

}  // namespace packer
