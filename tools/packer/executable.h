// Packing a DOS executable: its load module becomes one packed stream behind the 386 stub
// (dos/depack/stub.asm), its relocations a filter record, and the header asks DOS for the
// memory that the unpacking and the unpacked program need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packer/packer.h"

namespace packer {

struct ExecutableHeader {
    uint32_t headerBytes;
    uint32_t fileBytes;     // as the header counts them
    uint16_t minimumParas;  // beyond the load module
    uint16_t maximumParas;
    uint16_t ss, sp, ip, cs;
    std::vector<Relocation> relocations;
};

// Reads an MZ header; throws std::invalid_argument naming what is wrong.
ExecutableHeader readExecutableHeader(const std::vector<uint8_t>& exe);

// The load module of an executable as DOS leaves it at segment: relocations added.
std::vector<uint8_t> loadModule(const std::vector<uint8_t>& exe, uint16_t segment);

struct PackedExecutable {
    std::vector<uint8_t> file;  // only usable when fits
    bool fits = false;          // the stub and its stream lie within one segment
    uint32_t stubBytes = 0;
    uint32_t streamBytes = 0;
    ModelParameters parameters;
};

// options.filters hold ranges of the load module; the relocations are added to them. Throws
// std::invalid_argument for an executable or stub it cannot use; a result too large for the
// stub to reach comes back with fits false.
PackedExecutable packExecutable(const std::vector<uint8_t>& exe, const std::vector<uint8_t>& stub,
                                const PackOptions& options);

}  // namespace packer
