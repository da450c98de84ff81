// The show's DOS executable packed to its size limit: the filters that pay on it (x86 branches
// over the image's code, 16-bit deltas over every mesh chunk's vertex and face arrays), and the
// size report of its parts against their budgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packer/executable.h"

namespace packer {

inline constexpr uint32_t executableLimitBytes = 65536;

// The x86 filter over code, a delta filter over the geometry of every mesh chunk found in the
// load module (chunks are found by their header: "tirmak media", then "mesh data").
std::vector<Filter> meshFilters(const std::vector<uint8_t>& module);

// The .text section of a 32-bit ELF file; throws std::invalid_argument when there is none.
std::vector<uint8_t> elfSection(const std::vector<uint8_t>& elf, const std::string& name);

struct SizeLine {
    std::string part;
    uint32_t bytes = 0;   // unpacked
    uint32_t packed = 0;  // packed alone, with its filters
    uint32_t budget = 0;  // 0: none
};

struct ShowPacking {
    PackedExecutable executable;
    std::vector<SizeLine> lines;  // interface, code, each item, then depacker and the total
};

struct NamedItem {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Packs the executable; the code is found in the load module by the ELF's .text bytes, each
// item by its bytes. Budgets name a part (as in the report) and its packed bytes.
ShowPacking packShowExecutable(const std::vector<uint8_t>& exe, const std::vector<uint8_t>& stub,
                               const std::vector<uint8_t>& code,
                               const std::vector<NamedItem>& items,
                               const std::vector<std::pair<std::string, uint32_t>>& budgets);

// The report as text lines: part, bytes, packed, budget, and "over" where a budget is exceeded.
std::string sizeReport(const ShowPacking& packing);

}  // namespace packer
