// compile-module: the song's score into the embedded module item (title record + module).
#include <string>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace {

// Adds compile-module to the command table and carries it out: read the score, parse it, build the
// item, write it. The function is declared ahead because the command entry needs its address while
// its body needs the entry for the usage error.
int compileModule(int argc, char** argv);

const tools::Command command{"compile-module", "SCORE OUT",
                             "compiles a score into the module item: 24-byte title, length, module",
                             compileModule};
const tools::CommandRegistrar registrar(command);

int compileModule(int argc, char** argv) {
    tools::expectArguments(command, argc, 3);
    const std::string scorePath = argv[1];
    const modulec::Score score = modulec::parseScore(tools::readTextFile(scorePath), scorePath);
    // The item is built before the write begins, so an exception in parsing or building leaves an
    // existing OUT as it was.
    tools::writeFileAtomically(argv[2], modulec::buildModuleItem(score));
    return 0;
}

}  // namespace
