// introtool: shows makers what the executable carries and computes, with the show's own code.
#include "tools/common/command.h"

int main(int argc, char** argv) {
    return tools::runTool("introtool", argc, argv);
}
