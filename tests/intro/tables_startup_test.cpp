// precalcTables on the emulated PC: its seven marks on the progress line, one after each step.
#include <gtest/gtest.h>

#include <string>

#include "core/data_space.h"
#include "intro/precalc.h"
#include "intro/random.h"
#include "pc/machine.h"
#include "platform/dos.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"

namespace {

void precalcThenLeave() {
    flatDataSpace = pmi::dataSpace();
    randomSeed = 1;
    platform::dosPrintString("[$");
    precalcTables();
    platform::dosPrintString("]$");
    pmi::leaveProtectedMode(pmi::ExitEntry::plainExit);
}

TEST(PrecalcTables, PrintsSevenMarks) {
    platform::MachineSettings settings;
    settings.dataSpaceKilobytes = 2944;
    platform::Machine machine(settings);
    pmi::run(machine, precalcThenLeave);
    const std::string output = machine.console().output();
    EXPECT_EQ(output.substr(output.find('[')), "[ooooooo]");
}

}  // namespace
