// The show code reaches the outside only through the platform and interface headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// Headers the show code may include besides its own and platform/, pmi/, data/.
const std::set<std::string> allowedSystemHeaders = {
    "cstdint", "cstddef", "cstring", "type_traits", "limits", "bit", "array", "utility",
};

TEST(ShowCodeBoundary, IncludesOnlyPlatformInterfaceAndFreestandingHeaders) {
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const char* folder : {"intro", "music", "scene", "render"}) {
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
                std::smatch match;
                if (!std::regex_search(line, match, include)) {
                    continue;
                }
                const std::string header = match[2];
                const bool local = match[1] == "\"";
                const bool allowed =
                    local ? (header.rfind("intro/", 0) == 0 || header.rfind("music/", 0) == 0 ||
                             header.rfind("scene/", 0) == 0 || header.rfind("render/", 0) == 0 ||
                             header.rfind("platform/", 0) == 0 || header.rfind("pmi/", 0) == 0 ||
                             header == "data/embedded.h")
                          : allowedSystemHeaders.count(header) == 1;
                const bool platformHost = header.rfind("platform/", 0) == 0 &&
                                          header.find('/', 9) != std::string::npos;
                EXPECT_TRUE(allowed && !platformHost)
                    << entry.path().string() << ":" << number << " includes " << header;
            }
        }
    }
}

}  // namespace
