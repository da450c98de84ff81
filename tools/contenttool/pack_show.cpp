// pack-show: the show's DOS executable packed, within 65,536 bytes and its parts' budgets, with
// the size report.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/packer/show_executable.h"

namespace {

// Packs the show's executable together with a folder of named items and holds the result to its
// limits. The items and the budgets are read first and go to the packer with the stub and the
// .text section of the ELF image. The size report is printed in any case once packing succeeds;
// the overruns are then gathered into one error. The output is written only if there are none.
int packShowCommand(int argc, char** argv);

const tools::Command command{
    "pack-show", "STUB.BIN IN.EXE IMAGE.ELF ITEMS-DIR BUDGETS.txt OUT.EXE",
    "packs the show's DOS executable and prints its size report; fails over 65,536 bytes or "
    "over a part's budget",
    packShowCommand};
const tools::CommandRegistrar registrar(command);

// "PART BYTES" per line; # starts a comment.
std::vector<std::pair<std::string, uint32_t>> readBudgets(const std::string& path) {
    std::vector<std::pair<std::string, uint32_t>> budgets;
    std::istringstream lines(tools::readTextFile(path));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank lines are skipped, so that an error names the line as an editor
        // shows it.
        ++number;
        // Without a # find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string part;
        long long bytes = -1;
        if (!(words >> part)) {
            continue;
        }
        std::string rest;
        // Read as long long so that the range is tested before the cast to 32 bits. A further
        // word, as in "music 4096 x", also refuses the line.
        if (!(words >> bytes) || bytes <= 0 || bytes > 65536 || (words >> rest)) {
            tools::failAt(path, number, "expected PART BYTES (1..65536)");
        }
        budgets.emplace_back(part, static_cast<uint32_t>(bytes));
    }
    return budgets;
}

int packShowCommand(int argc, char** argv) {
    tools::expectArguments(command, argc, 7);
    const std::string in = argv[2];
    std::vector<packer::NamedItem> items;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(argv[4])) {
        paths.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting hands the packer the items in the same order
    // on every run.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        items.push_back({path.filename().string(), tools::readFile(path.string())});
    }
    packer::ShowPacking packing;
    try {
        packing = packer::packShowExecutable(tools::readFile(in), tools::readFile(argv[1]),
                                             packer::elfSection(tools::readFile(argv[3]), ".text"),
                                             items, readBudgets(argv[5]));
    } catch (const std::invalid_argument& e) {
        tools::failAt(in, 0, e.what());
    }
    // Comes before the checks, so that a build that is over its limits still shows where the bytes
    // went.
    std::fputs(packer::sizeReport(packing).c_str(), stdout);
    std::string over;
    if (!packing.executable.fits) {
        over = "the stub and the stream exceed the 64 KB segment the stub reads them from";
    }
    for (const packer::SizeLine& line : packing.lines) {
        // A budget of 0 means that the part has no limit of its own. readBudgets refuses 0, so no
        // line of the budgets file can ask for that by accident.
        if (line.budget != 0 && line.packed > line.budget) {
            over += (over.empty() ? "" : ", ") + line.part + " packs to " +
                    std::to_string(line.packed) + " bytes, over its " + std::to_string(line.budget);
        }
    }
    if (!over.empty()) {
        tools::failAt(in, 0, over);
    }
    tools::writeFileAtomically(argv[6], packing.executable.file);
    std::printf(
        "%s: %zu bytes, %u under %u\n", argv[6], packing.executable.file.size(),
        packer::executableLimitBytes - static_cast<uint32_t>(packing.executable.file.size()),
        packer::executableLimitBytes);
    return 0;
}

}  // namespace
