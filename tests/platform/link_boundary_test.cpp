// At link level the show reaches nothing but the platform and interface calls, the C library's
// memory and string functions, its math, and the compiler's own runtime; and no two files of
// the program call each other, directly or round a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The symbols nm lists for the libraries, one per line, demangled.
std::set<std::string> symbols(const std::string& options, const std::string& libraries) {
    // Both archive paths go into one shell command, so nm reads them all in a single run. Its own
    // complaints are discarded, and a run that finds nothing yields an empty set, not an error.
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
        // In "0000000000000010 T run()" the first blank is at 16, so `type` is 17 and the name
        // starts at 19. The size test comes before `line[type + 1]` so that the index is in range
        // and at least one character of name is left.
        if (line.empty() || line.back() == ':' || type == std::string::npos ||
            line.size() < type + 3 || line[type + 1] != ' ') {
            continue;
        }
        // Takes the rest of the line, not one word, because demangled names contain blanks, as in
        // "operator new(unsigned long)". The set folds a symbol that several members list into one
        // entry.
        names.insert(line.substr(type + 2));
    }
    pclose(pipe);
    return names;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Expects demangled names as `symbols` returns them: a prefix such as "platform::" would match
// nothing in mangled form. The match is at the start only, so "vtable for platform::X" does not
// pass by it.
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
    // The whole name must match. A C function is listed bare, while a C++ function of the same
    // name carries its parameter list and so is not let through here.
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
    // The suffix comes off only when the full name is unknown: "sinf" becomes "sin", but "modf"
    // and "ceil" are already in the set and must keep their last letter. "modff" loses one f and
    // is found as "modf".
    if (!base.empty() && (base.back() == 'f' || base.back() == 'l') && math.count(base) == 0) {
        base.pop_back();
    }
    return math.count(base) != 0;
}

TEST(ShowCodeBoundary, LinksOnlyAgainstThePlatformInterfaceLibcAndRuntime) {
    const std::string binary = BINARY_DIR;
    // The interface library is left out on purpose of this check: its calls stay undefined here
    // and must pass by their prefix.
    const std::string libraries = binary + "/core/libshow_core.a " + binary +
                                  "/intro/libshow_intro.a " + binary + "/music/libshow_music.a " +
                                  binary + "/scene/libshow_scene.a " + binary +
                                  "/render/libshow_render.a " + binary + "/data/libembedded_data.a";
    const std::set<std::string> defined = symbols("--defined-only", libraries);
    const std::set<std::string> undefined = symbols("-u", libraries);
    // Without this, an nm that printed nothing would leave the loop below with nothing to check,
    // and the test would pass.
    ASSERT_FALSE(defined.empty() || undefined.empty()) << "nm found nothing in " << libraries;
    for (const std::string& name : undefined) {
        // The archives are read together, so a call from one show library into another is found in
        // `defined` and is not external.
        if (defined.count(name) == 0) {
            EXPECT_TRUE(allowedExternal(name)) << "the show code calls " << name;
        }
    }
}

// Which file of the libraries calls (or reads) which: an undefined symbol of one archive member
// leads to the member that defines it. Weak definitions (inline functions, templates) are every
// user's own and lead nowhere.
std::map<std::string, std::set<std::string>> fileCalls(const std::string& libraries) {
    // No -C here: mangled names hold no blanks, so each line can be split into words. -A puts the
    // archive and member in front of every symbol.
    const std::string command = "nm -A " + libraries + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::map<std::string, std::set<std::string>> uses;  // file -> symbols it needs
    std::map<std::string, std::string> definedIn;       // symbol -> file
    if (pipe == nullptr) {
        return {};
    }
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        // "DIR/libNAME.a:MEMBER.o:ADDRESS TYPE SYMBOL" or "...:MEMBER.o:    U SYMBOL"
        const std::string line(buffer);
        const size_t archiveEnd = line.find(".a:");
        const size_t memberEnd =
            archiveEnd == std::string::npos ? archiveEnd : line.find(':', archiveEnd + 3);
        if (memberEnd == std::string::npos) {
            continue;
        }
        // Keeps "libNAME.a:MEMBER.o", so members of the same name in two archives stay apart.
        const size_t slash = line.rfind('/', archiveEnd);
        const std::string file = line.substr(slash + 1, memberEnd - slash - 1);
        std::istringstream fields(line.substr(memberEnd + 1));
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (words.size() < 2) {
            continue;
        }
        // Counted from the end, because a defined symbol has an address before its type and an
        // undefined one has not.
        const std::string& type = words[words.size() - 2];
        const std::string& name = words.back();
        if (type == "U") {
            uses[file].insert(name);
        } else if (type == "T" || type == "D" || type == "B" || type == "R") {
            definedIn.emplace(name, file);
        }
    }
    pclose(pipe);
    std::map<std::string, std::set<std::string>> calls;
    for (const auto& [file, names] : uses) {
        for (const std::string& name : names) {
            const auto definer = definedIn.find(name);
            // Names that no listed archive defines, such as the C library's, drop out here, and so
            // does a file's use of itself.
            if (definer != definedIn.end() && definer->second != file) {
                calls[file].insert(definer->second);
            }
        }
    }
    return calls;
}

// The strongly connected groups of more than one file (Tarjan's algorithm).
std::vector<std::vector<std::string>> circles(
    const std::map<std::string, std::set<std::string>>& calls) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> found;
    int next = 0;
    // A std::function so that the lambda can call itself by name; all the calls share the maps and
    // the stack by reference.
    std::function<void(const std::string&)> visit = [&](const std::string& file) {
        index[file] = low[file] = next++;
        stack.push_back(file);
        onStack.insert(file);
        const auto out = calls.find(file);
        if (out != calls.end()) {
            for (const std::string& callee : out->second) {
                if (index.count(callee) == 0) {
                    visit(callee);
                    low[file] = std::min(low[file], low[callee]);
                } else if (onStack.count(callee) != 0) {
                    // Only a file still on the stack counts; one already popped belongs to a
                    // finished group and cannot lead back here.
                    low[file] = std::min(low[file], index[callee]);
                }
            }
        }
        // If a and b call each other, a gets index 0 and b gets 1; b sees a on the stack, so
        // low[b] becomes 0. Only a has low equal to index, and it pops both as one group.
        if (low[file] == index[file]) {
            std::vector<std::string> group;
            std::string member;
            do {
                member = stack.back();
                stack.pop_back();
                onStack.erase(member);
                group.push_back(member);
            } while (member != file);
            if (group.size() > 1) {
                std::sort(group.begin(), group.end());
                found.push_back(group);
            }
        }
    };
    // One start may not reach every file, so each unvisited caller starts its own search.
    for (const auto& [file, callees] : calls) {
        if (index.count(file) == 0) {
            visit(file);
        }
    }
    return found;
}

TEST(ShowCodeBoundary, NoTwoFilesCallEachOther) {
    const std::string binary = BINARY_DIR;
    std::string libraries;
    for (const char* library :
         {"core/libshow_core.a", "music/libshow_music.a", "scene/libshow_scene.a",
          "render/libshow_render.a", "intro/libshow_intro.a", "pmi/libpmi.a", "pc/libpc.a",
          "linux/liblinux_host.a", "linux/liblinux_window.a"}) {
        libraries += binary + "/" + library + " ";
    }
    const auto calls = fileCalls(libraries);
    // Counts only files that call another one, since `fileCalls` makes no entry for the rest.
    ASSERT_GT(calls.size(), 20u) << "nm found too little in " << libraries;
    for (const std::vector<std::string>& group : circles(calls)) {
        std::string files;
        for (const std::string& file : group) {
            files += " " + file;
        }
        // Does not stop the test, so one run reports every circle.
        ADD_FAILURE() << "these files call each other round a circle:" << files;
    }
}

}  // namespace
