// Packing the show's executable and reporting what each part costs.
#include "tools/packer/show_executable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/packer/packed_format.h"

namespace packer {

namespace {

// Packs a DOS executable with filters placed on its x86 code and mesh geometry, then packs each
// part on its own to show what it costs. packShowExecutable cuts the load module out of the file,
// and its filter offsets count from the module's start. Parts are located by searching for their
// bytes, so code or an item that differs from what the executable holds ends in an exception.
// sizeReport only formats the lines gathered on the way.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Returns the first match at or after from, which must not exceed the haystack's size, or npos.
size_t find(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle,
            size_t from = 0) {
    // std::search would report an empty needle as found at the start; here it counts as absent, so
    // empty code or an empty item is rejected by the callers.
    if (needle.empty() || needle.size() > haystack.size()) {
        return std::string::npos;
    }
    const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from),
                                haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? std::string::npos : static_cast<size_t>(it - haystack.begin());
}

uint32_t packedAlone(const std::vector<uint8_t>& bytes, const std::vector<Filter>& filters,
                     const ModelParameters& parameters) {
    PackOptions options;
    options.filters = filters;
    // Setting the parameters stops pack from trying several sets, which would let the settings
    // change along with the bytes being measured.
    options.parameters = parameters;
    return static_cast<uint32_t>(pack(bytes, options).stream.size());
}

}  // namespace

std::vector<Filter> meshFilters(const std::vector<uint8_t>& module) {
    static const char header[] = "tirmak media\0\0\0\0mesh data";
    // The length comes from the array because the id contains zero bytes; the - 1 drops only the
    // literal's own terminator, leaving 25 bytes.
    const std::vector<uint8_t> id(header, header + sizeof header - 1);
    std::vector<Filter> filters;
    // The search resumes one byte after each match, not after the chunk, so a wrong object count
    // cannot hide a later chunk.
    for (size_t at = find(module, id); at != std::string::npos; at = find(module, id, at + 1)) {
        // Later matches lie even nearer the end, so none of them could have a full header either.
        if (at + 40 > module.size()) {
            break;
        }
        const uint32_t objects = u32(&module[at + 36]);
        // The geometry starts after 40 header bytes and 256 per record: a chunk at 1000 with 2
        // objects has it at 1552. The 64-bit sum keeps a huge count from wrapping back into the
        // module.
        const uint64_t geometry = at + 40 + 256ull * objects;
        if (geometry > module.size()) {
            // A count that does not fit discards this match only; a later one may still be valid.
            continue;
        }
        uint64_t entries = 0;
        for (uint32_t k = 0; k < objects; ++k) {
            const uint8_t* record = &module[at + 40 + 256ull * k];
            if (u32(record) == 1) {  // a mesh: its vertices and faces follow the records
                entries += static_cast<uint64_t>(u32(record + 0x40)) + u32(record + 0x44);
            }
        }
        // Vertices and faces both take 16 bytes, so 100 vertices and 180 faces give 4480. The cut
        // at the module's end matters because pack throws for a filter outside the image.
        const uint64_t length = std::min<uint64_t>(16 * entries, module.size() - geometry);
        filters.push_back(Filter{
            filterDelta16, static_cast<uint32_t>(geometry), static_cast<uint32_t>(length), 16, {}});
    }
    return filters;
}

// Finds a section by walking the section table and comparing names; the first match wins.
std::vector<uint8_t> elfSection(const std::vector<uint8_t>& elf, const std::string& name) {
    // 52 bytes is a full 32-bit ELF header, so the fixed offsets read below lie within the file.
    // The literal is split because E is a hexadecimal digit and would otherwise join the \x7f
    // escape.
    if (elf.size() < 52 || std::memcmp(elf.data(),
                                       "\x7f"
                                       "ELF\x01\x01",
                                       6) != 0) {
        throw std::invalid_argument("not a 32-bit little-endian ELF file");
    }
    const uint32_t table = u32(&elf[32]);
    const uint32_t entrySize = u16(&elf[46]);
    const uint32_t count = u16(&elf[48]);
    const uint32_t names = u16(&elf[50]);
    // Each access to the table goes through this check, so the fields read below, up to byte 23 of
    // an entry, are within the file.
    const auto entry = [&](uint32_t i) -> const uint8_t* {
        const uint64_t at = table + static_cast<uint64_t>(i) * entrySize;
        if (entrySize < 40 || at + 40 > elf.size()) {
            throw std::invalid_argument("the ELF section table runs past the file");
        }
        return &elf[at];
    };
    const uint8_t* nameTable = entry(names);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* section = entry(i);
        // The section's first field is an offset into the name table, whose own place in the file
        // is at byte 16 of its entry.
        const uint64_t nameAt = static_cast<uint64_t>(u32(nameTable + 16)) + u32(section);
        // The comparison includes the terminating zero, so ".text" does not match ".text.startup".
        // A name running past the file counts as a mismatch, not an error.
        if (nameAt + name.size() + 1 > elf.size() ||
            std::memcmp(&elf[nameAt], name.c_str(), name.size() + 1) != 0) {
            continue;
        }
        // Both values are widened to 64 bits so that their sum cannot wrap past the check.
        const uint64_t offset = u32(section + 16), size = u32(section + 20);
        if (offset + size > elf.size()) {
            throw std::invalid_argument("the ELF section " + name + " runs past the file");
        }
        return std::vector<uint8_t>(elf.begin() + static_cast<std::ptrdiff_t>(offset),
                                    elf.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
    throw std::invalid_argument("the ELF file has no section " + name);
}

ShowPacking packShowExecutable(const std::vector<uint8_t>& exe, const std::vector<uint8_t>& stub,
                               const std::vector<uint8_t>& code,
                               const std::vector<NamedItem>& items,
                               const std::vector<std::pair<std::string, uint32_t>>& budgets) {
    const ExecutableHeader header = readExecutableHeader(exe);
    const std::vector<uint8_t> module(exe.begin() + header.headerBytes,
                                      exe.begin() + header.fileBytes);
    const size_t codeAt = find(module, code);
    if (codeAt == std::string::npos) {
        throw std::invalid_argument("the code is not in the executable");
    }
    // The parameters stay unset here, unlike in packedAlone, which leaves the choice for the real
    // executable to the packer.
    PackOptions options;
    options.filters = meshFilters(module);
    options.filters.push_back(Filter{filterX86Branches,
                                     static_cast<uint32_t>(codeAt),
                                     static_cast<uint32_t>(code.size()),
                                     0,
                                     {}});
    ShowPacking result;
    result.executable = packExecutable(exe, stub, options);

    // A part without a budget gets 0, which sizeReport shows as an empty cell and never as
    // exceeded.
    const auto budgetOf = [&budgets](const std::string& part) {
        for (const auto& [name, bytes] : budgets) {
            if (name == part) {
                return bytes;
            }
        }
        return 0u;
    };
    const auto line = [&](const std::string& part, const std::vector<uint8_t>& bytes,
                          const std::vector<Filter>& filters) {
        result.lines.push_back({part, static_cast<uint32_t>(bytes.size()),
                                packedAlone(bytes, filters, ModelParameters{}), budgetOf(part)});
    };
    // Each part alone, always with the same parameters, so that a part's figure moves only
    // when the part does. The interface is what comes before the
    // image's code: stack, interface, page-table area.
    line("interface", std::vector<uint8_t>(module.begin(), module.begin() + codeAt), {});
    // The filter starts at 0 because the code is packed by itself here; within the module the same
    // filter starts at codeAt.
    line("code", code, {Filter{filterX86Branches, 0, static_cast<uint32_t>(code.size()), 0, {}}});
    for (const NamedItem& item : items) {
        // Only the presence matters, and the position is dropped: this keeps the report from
        // listing an item that the executable does not contain.
        if (find(module, item.bytes) == std::string::npos) {
            throw std::invalid_argument("the item " + item.name + " is not in the executable");
        }
        // Filter offsets are found afresh within the item; one without a mesh chunk header is
        // packed without filters.
        line(item.name, item.bytes, meshFilters(item.bytes));
    }
    // The stub counts at its full size in both columns.
    result.lines.push_back({"depacker", static_cast<uint32_t>(stub.size()),
                            static_cast<uint32_t>(stub.size()), budgetOf("depacker")});
    // The total is the size of the real packed file, not the sum of the lines above, which were
    // each packed alone. Its budget is the fixed limit, whatever the budgets list says.
    result.lines.push_back({"executable", static_cast<uint32_t>(exe.size()),
                            static_cast<uint32_t>(result.executable.file.size()),
                            executableLimitBytes});
    return result;
}

std::string sizeReport(const ShowPacking& packing) {
    std::string text = "| Part | Bytes | Packed alone | Budget |\n|---|---|---|---|\n";
    for (const SizeLine& line : packing.lines) {
        char row[160];
        // Meeting the budget exactly is allowed: 1000 of 1000 passes, 1001 is marked.
        const bool over = line.budget != 0 && line.packed > line.budget;
        // The string made by to_string lives until the end of this statement, so its c_str() stays
        // valid for the call.
        std::snprintf(row, sizeof row, "| %s | %u | %u | %s%s |\n", line.part.c_str(), line.bytes,
                      line.packed, line.budget == 0 ? "" : std::to_string(line.budget).c_str(),
                      over ? " (over)" : "");
        text += row;
    }
    return text;
}

}  // namespace packer
