// MZ executables: reading the header and load module, and writing the packed form.
#include "tools/packer/executable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "tools/packer/packed_format.h"

namespace packer {

namespace {

// Parses MZ executables and builds packed ones. Header reading checks the sizes and every
// relocation first, and both the load module's relocation and the packing rely on that to index
// without further checks. Packing compresses the unrelocated load module, lays out memory in
// paragraphs from the load segment, writes a new header, stub and stream, and finally patches the
// layout and the original entry registers into the stub.
constexpr uint32_t mzHeaderBytes = 0x20;  // 28 bytes of fields, no relocations, in paragraphs
constexpr uint32_t modelParas = 0x800;    // the depacker's 32 KB (dos/depack/depack.inc)
constexpr uint32_t stubStackBytes = 256;
// A corrupt stream may make the depacker write up to one match (FFFh bytes) past the image; the
// stub's stack lies beyond that.
constexpr uint32_t overrunParas = 0x100;

// The stub's placeholders (dos/depack/stub.asm), in the order of StubField.
enum StubField { moduleParasField, entrySsField, entrySpField, entryCsField, entryIpField };
// Matched by index with the offsets found in the stub and with the values patched in, so all three
// must keep the same order.
constexpr uint16_t stubPlaceholders[] = {0xA5A1, 0xA5A2, 0xA5A3, 0xA5A4, 0xA5A5};

uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Rounds up to whole 16-byte paragraphs: 16 bytes take one, 17 take two.
uint32_t paras(uint32_t bytes) {
    return (bytes + 15) / 16;
}

}  // namespace

ExecutableHeader readExecutableHeader(const std::vector<uint8_t>& exe) {
    if (exe.size() < 28 || exe[0] != 'M' || exe[1] != 'Z') {
        throw std::invalid_argument("not an MZ executable");
    }
    ExecutableHeader h;
    const uint32_t lastPage = u16(exe, 2);
    const uint32_t pages = u16(exe, 4);
    if (pages == 0 || lastPage >= 512) {
        throw std::invalid_argument("the header's page counts are out of range");
    }
    // A last-page count of 0 means a full page. Three pages with 100 bytes in the last make 2 *
    // 512 + 100 = 1124 bytes.
    h.fileBytes = (pages - 1) * 512 + (lastPage == 0 ? 512 : lastPage);
    h.headerBytes = 16u * u16(exe, 8);
    // The file may be longer than the header says; bytes past fileBytes do not belong to the load
    // module and are left out.
    if (h.fileBytes > exe.size() || h.headerBytes < 28 || h.headerBytes > h.fileBytes) {
        throw std::invalid_argument("the header's sizes run past the file");
    }
    h.minimumParas = u16(exe, 0x0A);
    h.maximumParas = u16(exe, 0x0C);
    h.ss = u16(exe, 0x0E);
    h.sp = u16(exe, 0x10);
    h.ip = u16(exe, 0x14);
    h.cs = u16(exe, 0x16);
    const uint32_t count = u16(exe, 6);
    const uint32_t table = u16(exe, 0x18);
    if (table + 4 * count > h.headerBytes) {
        throw std::invalid_argument("the relocation table runs past the header");
    }
    const uint32_t moduleBytes = h.fileBytes - h.headerBytes;
    for (uint32_t i = 0; i < count; ++i) {
        const Relocation r{u16(exe, table + 4 * i), u16(exe, table + 4 * i + 2)};
        // A relocation names a 16-bit word, hence the 2: segment 0x10 with offset 4 is byte 260
        // and needs 262 bytes of module.
        if (r.offset + 16u * r.segment + 2 > moduleBytes) {
            throw std::invalid_argument("a relocation outside the load module");
        }
        h.relocations.push_back(r);
    }
    return h;
}

std::vector<uint8_t> loadModule(const std::vector<uint8_t>& exe, uint16_t segment) {
    const ExecutableHeader h = readExecutableHeader(exe);
    std::vector<uint8_t> module(exe.begin() + h.headerBytes, exe.begin() + h.fileBytes);
    for (const Relocation& r : h.relocations) {
        const uint32_t at = r.offset + 16u * r.segment;
        // The sum is kept to 16 bits, as segment arithmetic is: 0x0010 loaded at 0x1000 becomes
        // 0x1010.
        put16(module, at, u16(module, at) + segment);
    }
    return module;
}

PackedExecutable packExecutable(const std::vector<uint8_t>& exe, const std::vector<uint8_t>& stub,
                                const PackOptions& options) {
    const ExecutableHeader h = readExecutableHeader(exe);
    size_t fields[std::size(stubPlaceholders)];
    for (size_t k = 0; k < std::size(stubPlaceholders); ++k) {
        size_t found = 0;
        // Tries every byte offset, since a field within code need not be aligned.
        for (size_t at = 0; at + 2 <= stub.size(); ++at) {
            if (u16(stub, at) == stubPlaceholders[k]) {
                fields[k] = at;
                ++found;
            }
        }
        // Exactly one hit is required: with none, fields[k] would stay unset, and with several it
        // would be unclear which one to patch.
        if (found != 1) {
            throw std::invalid_argument("the stub does not hold each of its placeholders once");
        }
    }
    // Taken as the file stores it, without adding a segment, because the load segment is known
    // only at run time; the relocations travel as a filter instead.
    const std::vector<uint8_t> image(exe.begin() + h.headerBytes, exe.begin() + h.fileBytes);
    PackOptions imageOptions = options;
    if (!h.relocations.empty()) {
        // Added to a copy of the options, after the caller's own filters.
        imageOptions.filters.push_back(Filter{filterRelocations, 0, 0, 0, h.relocations});
    }
    const PackResult packed = pack(image, imageOptions);

    // Paragraphs from the load segment: the stub and the stream as DOS loads them, the model,
    // the unpacked image, then (beyond a corrupt stream's reach) the stub's stack; the unpacked
    // program's own needs may reach further.
    const uint32_t moduleBytes = static_cast<uint32_t>(stub.size() + packed.stream.size());
    const uint32_t moduleParas = paras(moduleBytes);
    const uint32_t imageAt = moduleParas + modelParas;
    // With a module of 0x100 paragraphs and an image of 0x2000 bytes, the image starts at 0x900
    // and the stack at 0x900 + 0x200 + 0x100 = 0xC00.
    const uint32_t stack = imageAt + paras(static_cast<uint32_t>(image.size())) + overrunParas;
    // The larger of the two needs, not their sum: the stub's stack and the program's extra memory
    // may cover the same paragraphs.
    const uint32_t needed =
        std::max(stack + paras(stubStackBytes),
                 imageAt + paras(static_cast<uint32_t>(image.size())) + h.minimumParas);
    // This also keeps the stack segment and the minimum allocation within their 16-bit header
    // fields.
    if (needed > 0xFFFF) {
        throw std::invalid_argument("the unpacked program needs more than 1 MB");
    }

    PackedExecutable result;
    // Too large a module is not an exception: the file is still built, and the caller has to look
    // at fits.
    result.fits = moduleBytes <= 65535;  // the stream lies within the stub's segment
    result.stubBytes = static_cast<uint32_t>(stub.size());
    result.streamBytes = static_cast<uint32_t>(packed.stream.size());
    result.parameters = packed.parameters;
    std::vector<uint8_t>& file = result.file;
    file.assign(mzHeaderBytes, 0);
    file.insert(file.end(), stub.begin(), stub.end());
    file.insert(file.end(), packed.stream.begin(), packed.stream.end());
    const uint32_t fileBytes = static_cast<uint32_t>(file.size());
    // DOS counts this field beyond the load module, so the module's own paragraphs come off. They
    // are part of needed, so the result cannot go below zero.
    const uint32_t minimum = needed - paras(fileBytes - mzHeaderBytes);
    file[0] = 'M';
    file[1] = 'Z';
    // The inverse of the size calculation in readExecutableHeader: 1124 bytes give 100 here and 3
    // pages below, and an exact multiple of 512 gives 0.
    put16(file, 2, fileBytes % 512);
    put16(file, 4, (fileBytes + 511) / 512);
    put16(file, 6, 0);
    put16(file, 8, mzHeaderBytes / 16);
    put16(file, 0x0A, minimum);
    // Keeps the program's own maximum, but never below the minimum just computed.
    put16(file, 0x0C, std::max<uint32_t>(h.maximumParas, minimum));
    // Relative to the load segment; with SP at 256 the stack grows down from the end of its area.
    put16(file, 0x0E, stack);
    put16(file, 0x10, stubStackBytes);
    // CS:IP of 0:0 starts execution at the stub's first byte.
    put16(file, 0x14, 0);
    put16(file, 0x16, 0);
    put16(file, 0x18, 0x1C);

    // SS and CS go in as the original header had them, relative to the start of the unpacked
    // image.
    const uint32_t values[] = {moduleParas, h.ss, h.sp, h.cs, h.ip};
    for (size_t k = 0; k < std::size(stubPlaceholders); ++k) {
        // The offsets were found within the stub alone, which follows the new header in the file.
        put16(file, mzHeaderBytes + fields[k], values[k]);
    }
    return result;
}

}  // namespace packer
