// The show code reaches the outside only through the platform and interface headers, and every
// folder includes only from the layers below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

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
    "cstdint",     "cstddef", "cstring", "type_traits", "limits", "bit", "array", "utility",
    "emmintrin.h",  // the compiler's SSE2 intrinsics, for the renderer's SSE paths
    "immintrin.h",  // and its AVX-512 ones, for the renderer's masked groups
};

// The platform and interface headers written for the show (not the emulator's own).
const std::set<std::string> showFacingHeaders = {
    "platform/ports.h",  "platform/dos.h",  "platform/bios.h",
    "platform/memory.h", "platform/math.h", "pmi/services.h",
};

const std::vector<std::string> showFolders = {"core", "music", "scene", "render", "intro"};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Calls f(path relative to the source tree, line number, header, local) for every include of
// every source and header under the folder.
template <typename F>
void forEachInclude(const std::string& folder, F f) {
    const std::filesystem::path root = std::filesystem::path(SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") {
            continue;
        }
        const std::string path =
            std::filesystem::relative(entry.path(), SOURCE_DIR).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::string header;
            bool local = false;
            if (parseInclude(line, header, local)) {
                f(path, number, header, local);
            }
        }
    }
}

TEST(ShowCodeBoundary, IncludesOnlyPlatformInterfaceAndFreestandingHeaders) {
    std::vector<std::string> folders = showFolders;
    folders.push_back("hardware");  // the chips' names are the show's too
    for (const std::string& folder : folders) {
        forEachInclude(
            folder, [](const std::string& path, int number, const std::string& header, bool local) {
                bool allowed = false;
                if (!local) {
                    allowed = allowedSystemHeaders.count(header) == 1;
                } else {
                    allowed = showFacingHeaders.count(header) == 1 || header == "data/embedded.h" ||
                              startsWith(header, "hardware/");
                    for (const std::string& show : showFolders) {
                        allowed = allowed || startsWith(header, show + "/");
                    }
                }
                EXPECT_TRUE(allowed) << path << ":" << number << " includes " << header;
            });
    }
}

// The layers, lowest first: what the files of each folder may include besides their own folder
// and the system's headers. The chips' names (hardware/) and the show's seam (platform/,
// pmi/services.h) are below everything.
struct Layer {
    std::string folder;
    std::vector<std::string> below;  // folders, or single headers
};
const std::vector<Layer> layers = {
    {"hardware", {}},
    {"platform", {}},
    {"core", {"hardware/", "platform/", "pmi/services.h"}},
    {"music", {"hardware/", "platform/", "pmi/services.h", "core/"}},
    {"scene", {"hardware/", "platform/", "pmi/services.h", "core/"}},
    {"render", {"hardware/", "platform/", "pmi/services.h", "core/", "scene/"}},
    {"intro",
     {"hardware/", "platform/", "pmi/services.h", "core/", "music/", "scene/", "render/",
      "data/embedded.h"}},
    // The Linux target: the emulated PC behind the seam, the interface's emulated behaviour,
    // the host program around them (which starts the show through its entry, compares the
    // show's own reading of the sound variables with its cards, and escapes outside text in
    // messages as the tools do).
    {"pc", {"hardware/", "platform/", "pmi/services.h"}},
    {"pmi", {"hardware/", "platform/", "pc/"}},
    {"linux",
     {"platform/", "pmi/", "pc/", "intro/run_show.h", "music/sound_device.h",
      "tools/common/printable.h"}},
};

TEST(ShowCodeBoundary, IncludesFollowTheLayerOrder) {
    for (const Layer& layer : layers) {
        forEachInclude(layer.folder, [&](const std::string& path, int number,
                                         const std::string& header, bool local) {
            if (!local || startsWith(header, layer.folder + "/")) {
                return;
            }
            bool allowed = false;
            for (const std::string& below : layer.below) {
                allowed =
                    allowed || (below.back() == '/' ? startsWith(header, below) : header == below);
            }
            EXPECT_TRUE(allowed) << path << ":" << number << " includes " << header << ", which "
                                 << layer.folder << "/ may not";
        });
    }
}

}  // namespace
