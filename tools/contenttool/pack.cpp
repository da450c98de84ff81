// pack, depack: the executable packer's stream for any file, with filters over given ranges.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/packer/depacker.h"
#include "tools/packer/packer.h"

namespace {

int packCommand(int argc, char** argv);
int depackCommand(int argc, char** argv);

const tools::Command packDescription{
    "pack",
    "[--x86 START:LENGTH] [--delta16 STRIDE:START:LENGTH] [--parameters LC,LP,PB,SHIFT] IN OUT",
    "packs a file as the depacker reads it (filters over byte ranges; parameters searched when "
    "not given)",
    packCommand};
const tools::CommandRegistrar packRegistrar(packDescription);
const tools::Command depackDescription{"depack", "IN OUT", "unpacks a packed stream",
                                       depackCommand};
const tools::CommandRegistrar depackRegistrar(depackDescription);

// Comma- or colon-separated unsigned numbers, exactly count of them.
std::vector<uint32_t> numbers(const std::string& text, size_t count, const std::string& option) {
    std::vector<uint32_t> values;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t next = text.find_first_of(",:", at);
        const std::string part =
            text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        char* end = nullptr;
        const unsigned long value = std::strtoul(part.c_str(), &end, 0);
        if (part.empty() || *end != '\0' || value > 0xFFFFFFFFul || part[0] == '-') {
            throw tools::ToolError(option + ": not a number: '" + part + "'");
        }
        values.push_back(static_cast<uint32_t>(value));
        if (next == std::string::npos) {
            break;
        }
        at = next + 1;
    }
    if (values.size() != count) {
        throw tools::ToolError(option + ": expects " + std::to_string(count) + " numbers");
    }
    return values;
}

int packCommand(int argc, char** argv) {
    packer::PackOptions options;
    int at = 1;
    for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
        const std::string option = argv[at];
        if (option == "--x86") {
            const auto v = numbers(argv[at + 1], 2, option);
            options.filters.push_back({packer::filterX86Branches, v[0], v[1], 0, {}});
        } else if (option == "--delta16") {
            const auto v = numbers(argv[at + 1], 3, option);
            if (v[0] == 0 || v[0] > 254 || v[0] % 2 != 0) {
                throw tools::ToolError(option + ": the stride is an even number of 2..254");
            }
            options.filters.push_back(
                {packer::filterDelta16, v[1], v[2], static_cast<uint8_t>(v[0]), {}});
        } else if (option == "--parameters") {
            const auto v = numbers(argv[at + 1], 4, option);
            packer::ModelParameters p;
            p.literalContextBits = static_cast<uint8_t>(std::min<uint32_t>(v[0], 255));
            p.literalPositionBits = static_cast<uint8_t>(std::min<uint32_t>(v[1], 255));
            p.positionBits = static_cast<uint8_t>(std::min<uint32_t>(v[2], 255));
            p.adaptationShift = static_cast<uint8_t>(std::min<uint32_t>(v[3], 255));
            if (!packer::parametersValid(p)) {
                throw tools::ToolError(
                    option + ": out of range (LC, LP, PB 0..4, LC + LP <= 4, SHIFT 4..7)");
            }
            options.parameters = p;
        } else {
            throw tools::ToolError("unknown option " + option);
        }
    }
    tools::expectArguments(packDescription, argc - at + 1, 3);
    const std::string in = argv[at];
    const std::vector<uint8_t> image = tools::readFile(in);
    packer::PackResult result;
    try {
        result = packer::pack(image, options);
    } catch (const std::invalid_argument& e) {
        tools::failAt(in, 0, e.what());
    }
    tools::writeFileAtomically(argv[at + 1], result.stream);
    const packer::ModelParameters& p = result.parameters;
    std::printf("%s: %zu -> %zu bytes (parameters %d,%d,%d,%d)\n", in.c_str(), image.size(),
                result.stream.size(), p.literalContextBits, p.literalPositionBits, p.positionBits,
                p.adaptationShift);
    return 0;
}

int depackCommand(int argc, char** argv) {
    tools::expectArguments(depackDescription, argc, 3);
    const std::string in = argv[1];
    const std::vector<uint8_t> stream = tools::readFile(in);
    const packer::DepackResult result = packer::depack(stream.data(), stream.size(), 64u << 20);
    if (!result.ok()) {
        tools::failAt(in, 0, result.error);
    }
    tools::writeFileAtomically(argv[2], result.image);
    return 0;
}

}  // namespace
