// The branch and delta transforms and the filter table.
#include "tools/packer/filters.h"

#include "tools/packer/depacker.h"
#include "tools/packer/packed_format.h"

namespace packer {

namespace {

// Rewrites branch operands as targets and 16-bit words as differences, in place, and carries out
// the inverse of each. When packing, applyFilters runs the forward transforms from the last filter
// to the first, while filterTable writes the list in its own order. undoFilters reads those
// records from the front, so what was applied last is undone first. Both directions must visit the
// same positions and make the same choices there, or the image does not come back.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void writeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A value that keeps 24 signed bits: its top byte repeats bit 23.
uint32_t wrap24(uint32_t v) {
    // The left shift drops the top byte and the signed right shift copies bit 23 back over it:
    // 00800000h gives FF800000h.
    return static_cast<uint32_t>(static_cast<int32_t>(v << 8) >> 8);
}

// One scan serves both directions, since both have to stop at the same opcodes. A call at i = 10h
// with operand 20h has next = 15h and is stored as 35h; decoding takes the 15h off again.
template <bool encode>
void x86Branches(uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i + 5 <= length; ++i) {
        if ((data[i] & 0xFE) != 0xE8) {
            continue;
        }
        const uint32_t value = readU32(data + i + 1);
        // The stored result is wrapped as well, so it passes this same test when decoding; an
        // operand that fails is left alone in both directions.
        if (wrap24(value) == value) {
            const uint32_t next = i + 5;
            writeU32(data + i + 1, wrap24(encode ? value + next : value - next));
        }
        // With the loop's own step this passes the whole instruction, changed or not, so rewritten
        // operand bytes are not examined as opcodes.
        i += 4;
    }
}

}  // namespace

void encodeX86Branches(uint8_t* data, uint32_t length) {
    x86Branches<true>(data, length);
}
void decodeX86Branches(uint8_t* data, uint32_t length) {
    x86Branches<false>(data, length);
}

void encodeDelta16(uint8_t* data, uint32_t length, uint32_t stride) {
    // Going down, the word stride bytes earlier still has its original value when it is
    // subtracted. The mask drops an odd last byte: with length 7 and stride 2 the words at 4 and 2
    // change.
    for (uint32_t i = length & ~1u; i >= stride + 2; i -= 2) {
        const uint32_t at = i - 2;
        writeU16(data + at,
                 static_cast<uint16_t>(readU16(data + at) - readU16(data + at - stride)));
    }
}
void decodeDelta16(uint8_t* data, uint32_t length, uint32_t stride) {
    // Going up, the earlier word is already restored when it is added.
    for (uint32_t at = stride; at + 2 <= length; at += 2) {
        writeU16(data + at,
                 static_cast<uint16_t>(readU16(data + at) + readU16(data + at - stride)));
    }
}

std::vector<uint8_t> filterTable(const std::vector<Filter>& filters) {
    std::vector<uint8_t> table;
    for (const Filter& filter : filters) {
        if (filter.type == filterRelocations) {
            for (const Relocation& r : filter.relocations) {
                table.push_back(filterRelocations);
                appendU32(table, r.offset + 16u * r.segment);
            }
            continue;
        }
        table.push_back(filter.type);
        if (filter.type == filterX86Branches) {
            appendU32(table, filter.length);
            appendU32(table, filter.start);
            continue;
        }
        // Delta: how many words change, and the first of them.
        table.push_back(filter.stride);
        // A length of 10 with stride 4 gives 3 words, at 4, 6 and 8. The comparison keeps the
        // unsigned subtraction from wrapping on a shorter range.
        appendU32(table, filter.length > filter.stride ? (filter.length - filter.stride) / 2 : 0);
        appendU32(table, filter.start + filter.stride);
    }
    table.push_back(filterEnd);
    return table;
}

std::vector<uint8_t> applyFilters(const std::vector<uint8_t>& image,
                                  const std::vector<Filter>& filters) {
    std::vector<uint8_t> out = image;
    for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter) {
        if (filter->type == filterX86Branches) {
            encodeX86Branches(out.data() + filter->start, filter->length);
        } else if (filter->type == filterDelta16) {
            encodeDelta16(out.data() + filter->start, filter->length, filter->stride);
        }
        // Relocations have no forward transform: the image holds segments from 0.
    }
    return out;
}

std::string undoFilters(std::vector<uint8_t>& image, const uint8_t* table, size_t tableBytes,
                        uint16_t segment, size_t& consumed) {
    const size_t size = image.size();
    size_t at = 0;
    // Each read is preceded by a need() for its bytes, so at stays within tableBytes and this
    // subtraction cannot wrap.
    auto need = [&](size_t n) { return tableBytes - at >= n; };
    for (;;) {
        if (!need(1)) {
            return "the filter table has no end";
        }
        const uint8_t type = table[at++];
        if (type == filterEnd) {
            consumed = at;
            return "";
        }
        if (type == filterRelocations) {
            if (!need(4)) {
                return "a filter record runs past the table";
            }
            const uint32_t where = readU32(table + at);
            at += 4;
            // Testing where against size first keeps size - where from wrapping; the word needs
            // two bytes.
            if (where >= size || size - where < 2) {
                return "a relocation outside the image";
            }
            writeU16(&image[where], static_cast<uint16_t>(readU16(&image[where]) + segment));
            continue;
        }
        uint32_t stride = 0;
        if (type == filterDelta16) {
            if (!need(1)) {
                return "a filter record runs past the table";
            }
            stride = table[at++];
            if (stride == 0 || stride % 2 != 0 || stride > maximumDeltaStride) {
                return "a delta stride that is not an even number from 2 to 16";
            }
        } else if (type != filterX86Branches) {
            return "an unknown filter type";
        }
        if (!need(8)) {
            return "a filter record runs past the table";
        }
        const uint32_t second = readU32(table + at);  // the length or count, then the position
        const uint32_t first = readU32(table + at + 4);
        at += 8;
        if (type == filterX86Branches) {
            if (first > size || second > size - first) {
                return "a filter range outside the image";
            }
            decodeX86Branches(image.data() + first, second);
            continue;
        }
        // Delta: second words from first, each from stride bytes before.
        if (second == 0) {
            // A range no longer than its stride is recorded with count 0, and its first word may
            // then lie past the image, so it is skipped before the range check.
            continue;
        }
        // The range handed on starts one stride before the first changed word. With first = 104,
        // stride 4 and count 3, it runs from 100 to 110. The sums are 64-bit because twice a
        // 32-bit count can overflow.
        const int64_t low = static_cast<int64_t>(first) - stride;
        const int64_t high = static_cast<int64_t>(first) + 2 * static_cast<int64_t>(second);
        if (low < 0 || high > static_cast<int64_t>(size)) {
            return "a filter range outside the image";
        }
        decodeDelta16(image.data() + low, static_cast<uint32_t>(high - low), stride);
    }
}

}  // namespace packer
