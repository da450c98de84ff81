// The branch and delta transforms and the filter table.
#include "tools/packer/filters.h"

#include "tools/packer/depacker.h"
#include "tools/packer/packed_format.h"

namespace packer {

namespace {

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
void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A value that keeps 24 signed bits: its top byte repeats bit 23.
bool fits24(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 8) >> 8) == v;
}
uint32_t wrap24(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 8) >> 8);
}

template <bool encode>
void x86Branches(uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i + 5 <= length; ++i) {
        if ((data[i] & 0xFE) != 0xE8) {
            continue;
        }
        const uint32_t value = readU32(data + i + 1);
        if (fits24(value)) {
            const uint32_t next = i + 5;
            writeU32(data + i + 1, wrap24(encode ? value + next : value - next));
        }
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
    for (uint32_t i = length & ~1u; i >= stride + 2; i -= 2) {
        const uint32_t at = i - 2;
        writeU16(data + at,
                 static_cast<uint16_t>(readU16(data + at) - readU16(data + at - stride)));
    }
}
void decodeDelta16(uint8_t* data, uint32_t length, uint32_t stride) {
    for (uint32_t at = stride; at + 2 <= length; at += 2) {
        writeU16(data + at,
                 static_cast<uint16_t>(readU16(data + at) + readU16(data + at - stride)));
    }
}

std::vector<uint8_t> filterTable(const std::vector<Filter>& filters) {
    std::vector<uint8_t> table;
    for (const Filter& filter : filters) {
        table.push_back(filter.type);
        if (filter.type == filterRelocations) {
            appendU16(table, static_cast<uint16_t>(filter.relocations.size()));
            for (const Relocation& r : filter.relocations) {
                appendU16(table, r.offset);
                appendU16(table, r.segment);
            }
            continue;
        }
        if (filter.type == filterDelta16) {
            table.push_back(filter.stride);
        }
        appendU32(table, filter.start);
        appendU32(table, filter.length);
    }
    table.push_back(filterEnd);
    return table;
}

std::vector<uint8_t> applyFilters(const std::vector<uint8_t>& image,
                                  const std::vector<Filter>& filters) {
    std::vector<uint8_t> out = image;
    for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter) {
        uint8_t* range = out.data() + filter->start;
        if (filter->type == filterX86Branches) {
            encodeX86Branches(range, filter->length);
        } else if (filter->type == filterDelta16) {
            encodeDelta16(range, filter->length, filter->stride);
        }
        // Relocations have no forward transform: the image holds segments from 0.
    }
    const std::vector<uint8_t> table = filterTable(filters);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

std::string undoFilters(std::vector<uint8_t>& decoded, size_t imageSize, uint16_t segment) {
    size_t at = imageSize;
    const size_t end = decoded.size();
    auto need = [&](size_t n) { return end - at >= n; };
    for (;;) {
        if (!need(1)) {
            return "the filter table has no end";
        }
        const uint8_t type = decoded[at++];
        if (type == filterEnd) {
            return "";
        }
        if (type == filterRelocations) {
            if (!need(2)) {
                return "a relocation record runs past the output";
            }
            const uint16_t count = readU16(&decoded[at]);
            at += 2;
            if (!need(4u * count)) {
                return "a relocation record runs past the output";
            }
            for (uint16_t i = 0; i < count; ++i, at += 4) {
                const uint32_t where = readU16(&decoded[at]) + 16u * readU16(&decoded[at + 2]);
                if (where + 2 > imageSize) {
                    return "a relocation outside the image";
                }
                writeU16(&decoded[where],
                         static_cast<uint16_t>(readU16(&decoded[where]) + segment));
            }
            continue;
        }
        uint32_t stride = 0;
        if (type == filterDelta16) {
            if (!need(1)) {
                return "a filter record runs past the output";
            }
            stride = decoded[at++];
            if (stride == 0 || stride % 2 != 0) {
                return "a delta stride that is not a positive even number";
            }
        } else if (type != filterX86Branches) {
            return "an unknown filter type";
        }
        if (!need(8)) {
            return "a filter record runs past the output";
        }
        const uint32_t start = readU32(&decoded[at]);
        const uint32_t length = readU32(&decoded[at + 4]);
        at += 8;
        if (start > imageSize || length > imageSize - start) {
            return "a filter range outside the image";
        }
        if (type == filterX86Branches) {
            decodeX86Branches(decoded.data() + start, length);
        } else {
            decodeDelta16(decoded.data() + start, length, stride);
        }
    }
}

}  // namespace packer
