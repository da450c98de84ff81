// At link level the show reaches nothing but the platform and interface calls, the C library's
// memory and string functions, its math, and the compiler's own runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The symbols nm lists for the libraries, one per line, demangled.
std::set<std::string> symbols(const std::string& options, const std::string& libraries) {
    const std::string command = "nm -C " + options + " " + libraries + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::set<std::string> names;
    if (pipe == nullptr) {
        return names;
    }
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        // "ADDRESS T name" (defined) or blanks then "U name" (undefined); an archive member's
        // "file.o:" header and blank lines carry no symbol.
        const size_t type = line.find_first_not_of(' ', line[0] == ' ' ? 0 : line.find(' '));
        if (line.empty() || line.back() == ':' || type == std::string::npos ||
            line.size() < type + 3 || line[type + 1] != ' ') {
            continue;
        }
        names.insert(line.substr(type + 2));
    }
    pclose(pipe);
    return names;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool allowedExternal(const std::string& name) {
    for (const char* prefix :
         {"platform::", "pmi::", "__asan_", "__ubsan_", "__sanitizer_", "__lsan_"}) {
        if (startsWith(name, prefix)) {
            return true;
        }
    }
    static const std::set<std::string> exact = {
        "memcpy",
        "memmove",
        "memset",
        "memcmp",
        "strlen",
        "strcmp",
        "strncmp",
        "strchr",
        "__stack_chk_fail",
        "_GLOBAL_OFFSET_TABLE_",
        "__dso_handle",
        "__cxa_atexit",
        "__cxa_pure_virtual",
    };
    if (exact.count(name) != 0) {
        return true;
    }
    // The math library, in its float, double and long double forms.
    static const std::set<std::string> math = {
        "sin",  "cos",   "tan",    "atan",  "atan2",     "asin",   "acos",   "sqrt",
        "fabs", "lrint", "llrint", "rint",  "floor",     "ceil",   "exp",    "exp2",
        "log",  "log2",  "log10",  "pow",   "fmod",      "round",  "lround", "trunc",
        "modf", "ldexp", "frexp",  "hypot", "nearbyint", "sincos",
    };
    std::string base = name;
    if (!base.empty() && (base.back() == 'f' || base.back() == 'l') && math.count(base) == 0) {
        base.pop_back();
    }
    return math.count(base) != 0;
}

TEST(ShowCodeBoundary, LinksOnlyAgainstThePlatformInterfaceLibcAndRuntime) {
    const std::string binary = BINARY_DIR;
    const std::string libraries = binary + "/core/libshow_core.a " + binary +
                                  "/intro/libshow_intro.a " + binary + "/music/libshow_music.a " +
                                  binary + "/scene/libshow_scene.a " + binary +
                                  "/render/libshow_render.a " + binary + "/data/libembedded_data.a";
    const std::set<std::string> defined = symbols("--defined-only", libraries);
    const std::set<std::string> undefined = symbols("-u", libraries);
    ASSERT_FALSE(defined.empty() || undefined.empty()) << "nm found nothing in " << libraries;
    for (const std::string& name : undefined) {
        if (defined.count(name) == 0) {
            EXPECT_TRUE(allowedExternal(name)) << "the show code calls " << name;
        }
    }
}

}  // namespace
