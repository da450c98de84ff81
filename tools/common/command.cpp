// The command table and the dispatcher shared by contenttool and introtool.
#include "tools/common/command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tools {

namespace {

std::vector<Command>& commandTable() {
    static std::vector<Command> table;
    return table;
}

void printUsage(const char* toolName, FILE* out) {
    std::vector<Command> sorted = commandTable();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: %s COMMAND [ARGUMENTS]\n\ncommands:\n", toolName);
    for (const Command& command : sorted) {
        std::fprintf(out, "  %s %s\n      %s\n", command.name, command.usage, command.summary);
    }
}

}  // namespace

CommandRegistrar::CommandRegistrar(const Command& command) {
    commandTable().push_back(command);
}

void expectArguments(const Command& command, int argc, int expected) {
    if (argc != expected) {
        throw ToolError(std::string("usage: ") + command.name + " " + command.usage);
    }
}

int runTool(const char* toolName, int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(toolName, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& command : commandTable()) {
        if (std::strcmp(command.name, argv[1]) == 0) {
            try {
                return command.run(argc - 1, argv + 1);
            } catch (const ToolError& error) {
                std::fprintf(stderr, "%s: %s\n", toolName, error.what());
                return 1;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: %s: %s\n", toolName, command.name, error.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "%s: unknown command '%s'\n", toolName, argv[1]);
    printUsage(toolName, stderr);
    return 2;
}

}  // namespace tools
