// The test VCPI server under DOSBox, with its own client: the calls a DOS extender makes, the
// switches both ways, borrowed pages that are linear-contiguous but physically scattered, and
// the server's switches for the failure paths. The server reports what it lent and got back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/vcpi/dosbox_session.h"

namespace {

// Runs one DOS command line per table row under DOSBox and checks its exit code and its output.
// The single test body turns a row into settings, has three programs copied to drive C: and walks
// the expected lines through the output in order. Rows share no state, because each run gets a
// fresh drive; memory size and time limit stay at their defaults. The captured output goes into
// the failure messages, so a failing row can be read without running it again.
const std::string programs = std::string(BINARY_DIR) + "/tests/vcpi/";

struct Case {
    const char* name;
    const char* commandLine;
    bool xms;
    const char* cpuType;
    int exitCode;
    std::vector<std::string> lines;  // each must begin a line, in this order
};

// googletest finds this through the namespace of its argument, so it has to stay beside Case;
// without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Shared by the three rows that differ only in memory source and CPU type. Other output may stand
// between these lines, since the search only moves forward.
const std::vector<std::string> wholeClientRun = {
    "vcpi server: virtual-8086 mode",
    "vcpi client: server version 0100",
    "vcpi client: controller mappings 0050 0058",
    "vcpi client: first free page-table entry 0110",
    "vcpi client: pages scattered in physical memory",
    "vcpi client: borrowed run written and read in protected mode, twice",
    "vcpi client: free pages counted in protected mode",
    "vcpi client: every page given back",
    "vcpi server: pages lent 64, returned 64, switches up 2, down 2",
    "vcpi server: every page came back",
    "vcpi server: controller mappings restored",
};

class VcpiServer : public testing::TestWithParam<Case> {};

TEST_P(VcpiServer, RunsItsClient) {
    const Case& c = GetParam();
    dosbox::Settings settings;
    settings.xms = c.xms;
    settings.cpuType = c.cpuType;
    const dosbox::Result result = dosbox::run(
        {programs + "VCPISRV.COM", programs + "VCPITEST.COM", programs + "V86FAULT.COM"},
        c.commandLine, settings);
    // EXPECT rather than ASSERT, so the lines are still compared after a wrong exit code. A run
    // that hits the time limit returns -1, which no row expects.
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    std::size_t from = 0;
    for (const std::string& line : c.lines) {
        std::size_t at = result.output.find(line, from);
        // A hit counts only at the very start of the output or right after a line feed; a hit in
        // mid-line is passed over and the search resumes one character later. The rest of the line
        // is free, so a row can stop before a changing part, as "fault D at " does.
        while (at != std::string::npos && at > 0 && result.output[at - 1] != '\n') {
            at = result.output.find(line, at + 1);
        }
        // Must stop the test here: with no match, the next start position would be computed from
        // npos and wrap round.
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n"
                                         << result.output;
        // Continuing behind the match enforces the order and keeps one output line from satisfying
        // two expectations.
        from = at + line.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VcpiServer,
    testing::Values(
        Case{"xmsPool", "VCPISRV VCPITEST.COM", true, "auto", 0, wholeClientRun},
        Case{"biosPool", "VCPISRV VCPITEST.COM", false, "auto", 0, wholeClientRun},
        Case{"on386", "VCPISRV VCPITEST.COM", true, "386", 0, wholeClientRun},
        Case{"noVcpiAnswer",
             "VCPISRV /N VCPITEST.COM",
             true,
             "auto",
             2,
             {"vcpi server: virtual-8086 mode", "vcpi client: no VCPI server",
              "vcpi server: every page came back"}},
        Case{"mappingsFail",
             "VCPISRV /A VCPITEST.COM",
             true,
             "auto",
             4,
             {"vcpi client: server version 0100",
              "vcpi client: the controller mappings are not reported"}},
        Case{"switchReturns",
             "VCPISRV /C VCPITEST.COM",
             true,
             "auto",
             5,
             {"vcpi client: the switch to protected mode returned",
              "vcpi server: pages lent 64, returned 0, switches up 0, down 0",
              "vcpi server: pages are missing"}},
        Case{"faultInProgram",
             "VCPISRV V86FAULT.COM",
             true,
             "auto",
             255,
             {"about to fault", "vcpi server: every page came back", "vcpi server: fault D at "}},
        // A hundred thousand switches each way through the server, a million plain ones
        Case{"manySwitches",
             "VCPISRV VCPITEST.COM /T",
             true,
             "auto",
             0,
             {"vcpi client: VCPI 100000 round trips in ",
              "vcpi server: pages lent 64, returned 64, switches up 100000, down 100000"}},
        Case{"plainSwitches",
             "VCPITEST.COM /T",
             true,
             "auto",
             0,
             {"vcpi client: raw 1000000 round trips in "}},
        Case{"usage",
             "VCPISRV",
             true,
             "auto",
             255,
             {"usage: VCPISRV [/N] [/A] [/C] [/W] PROGRAM [ARGUMENTS]"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
