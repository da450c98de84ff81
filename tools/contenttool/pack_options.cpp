// The pack commands' options.
#include "tools/contenttool/pack_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/command.h"

namespace tools {

namespace {

// Comma- or colon-separated unsigned numbers, exactly count of them.
std::vector<uint32_t> numbers(const std::string& text, size_t count, const std::string& option) {
    std::vector<uint32_t> values;
    size_t at = 0;
    // The bound is <= so that an empty part at the very end is still looked at: "0x100:" leaves at
    // equal to the size 6, and the empty part is refused instead of dropped.
    while (at <= text.size()) {
        const size_t next = text.find_first_of(",:", at);
        const std::string part =
            text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        char* end = nullptr;
        // Base 0 lets the prefix choose: "0x10" is 16, "010" is octal 8.
        const unsigned long value = std::strtoul(part.c_str(), &end, 0);
        // strtoul alone would read an empty part as 0, stop quietly at the k of "12k" and negate a
        // number after a minus sign.
        if (part.empty() || *end != '\0' || value > 0xFFFFFFFFul || part[0] == '-') {
            throw ToolError(option + ": not a number: '" + part + "'");
        }
        values.push_back(static_cast<uint32_t>(value));
        if (next == std::string::npos) {
            break;
        }
        at = next + 1;
    }
    if (values.size() != count) {
        throw ToolError(option + ": expects " + std::to_string(count) + " numbers");
    }
    return values;
}

}  // namespace

int parsePackOptions(int argc, char** argv, packer::PackOptions& options) {
    int at = 1;
    // Options come in pairs of name and value, so at + 1 must exist too; the first argument
    // without "--" ends them.
    for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
        const std::string option = argv[at];
        if (option == "--x86") {
            const auto v = numbers(argv[at + 1], 2, option);
            options.filters.push_back({packer::filterX86Branches, v[0], v[1], 0, {}});
        } else if (option == "--delta16") {
            const auto v = numbers(argv[at + 1], 3, option);
            // Checked while still 32 bits wide, before the cast to uint8_t below could cut it
            // down.
            if (v[0] == 0 || v[0] > packer::maximumDeltaStride || v[0] % 2 != 0) {
                throw ToolError(option + ": the stride is an even number of 2..16");
            }
            // The command line gives the stride first, the filter takes it after the range:
            // 2:0x100:0x40 becomes start 0x100, length 0x40, stride 2.
            options.filters.push_back(
                {packer::filterDelta16, v[1], v[2], static_cast<uint8_t>(v[0]), {}});
        } else if (option == "--parameters") {
            const auto v = numbers(argv[at + 1], 1, option);
            packer::ModelParameters p;
            // Clamped before narrowing: 256 would otherwise wrap to 0 and pass as valid, while 255
            // fails the test below.
            p.literalContextBits = static_cast<uint8_t>(std::min<uint32_t>(v[0], 255));
            if (!packer::parametersValid(p)) {
                throw ToolError(option + ": out of range (LC 0..2)");
            }
            options.parameters = p;
        } else {
            throw ToolError("unknown option " + option);
        }
    }
    return at;
}

}  // namespace tools
