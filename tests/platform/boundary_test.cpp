// The show code reaches the outside only through the platform and interface headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// `#include <name>` or `#include "name"`, with any blanks around the parts.
bool parseInclude(const std::string& line, std::string& header, bool& local) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') {
        return false;
    }
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) {
        return false;
    }
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) {
        return false;
    }
    local = line[at] == '"';
    const size_t end = line.find(local ? '"' : '>', at + 1);
    if (end == std::string::npos) {
        return false;
    }
    header = line.substr(at + 1, end - at - 1);
    return true;
}

// Headers the show code may include besides its own and platform/, pmi/, data/.
const std::set<std::string> allowedSystemHeaders = {
    "cstdint", "cstddef", "cstring", "type_traits", "limits", "bit", "array", "utility",
};

// The platform and interface headers written for the show (not the emulator's own).
const std::set<std::string> showFacingHeaders = {
    "platform/ports.h",  "platform/dos.h",  "platform/bios.h",
    "platform/memory.h", "platform/math.h", "pmi/services.h",
};

TEST(ShowCodeBoundary, IncludesOnlyPlatformInterfaceAndFreestandingHeaders) {
    for (const char* folder : {"core", "intro", "music", "scene", "render"}) {
        const std::filesystem::path root = std::filesystem::path(SOURCE_DIR) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp") {
                continue;
            }
            std::ifstream in(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                std::string header;
                bool local = false;
                if (!parseInclude(line, header, local)) {
                    continue;
                }
                const bool allowed =
                    local ? (header.rfind("core/", 0) == 0 || header.rfind("intro/", 0) == 0 ||
                             header.rfind("music/", 0) == 0 || header.rfind("scene/", 0) == 0 ||
                             header.rfind("render/", 0) == 0 ||
                             showFacingHeaders.count(header) == 1 || header == "data/embedded.h")
                          : allowedSystemHeaders.count(header) == 1;
                EXPECT_TRUE(allowed)
                    << entry.path().string() << ":" << number << " includes " << header;
            }
        }
    }
}

}  // namespace
