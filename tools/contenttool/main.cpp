// contenttool: the build-time content pipeline (packers, importers, compilers, the embedder).
#include "tools/common/command.h"

int main(int argc, char** argv) {
    return tools::runTool("contenttool", argc, argv);
}
