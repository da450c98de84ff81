// The command table of a tool: every command registers itself from its own file.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/common/printable.h"

namespace tools {

struct Command {
    const char* name;                   // e.g. "dump-data"
    const char* usage;                  // arguments after the name, e.g. "DIR"
    const char* summary;                // one line for --help
    int (*run)(int argc, char** argv);  // argv[0] is the command name; returns the exit code
    const char* details = nullptr;      // more lines for COMMAND --help, each ending in \n
};

// A static CommandRegistrar in a command's file adds it to its tool's table.
struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command);
};

// Bad input or a failed write: one line naming the file and the place, then exit code 1. The
// message keeps the outside text it quotes whole and harmless (printableText).
class ToolError : public std::runtime_error {
  public:
    explicit ToolError(const std::string& message) : std::runtime_error(printableText(message)) {}
};

// A command given arguments it does not take: "usage: NAME USAGE", then exit code 2, as for an
// unknown command.
class UsageError : public ToolError {
  public:
    using ToolError::ToolError;
};
[[noreturn]] void failUsage(const Command& command);

// Runs the command named by argv[1]; --help and unknown commands list the table, COMMAND --help
// prints that command's usage. Options may be given as --option=value or --option value.
int runTool(const char* toolName, int argc, char** argv);

// Throws the command's UsageError when argc is not as expected.
void expectArguments(const Command& command, int argc, int expected);

// A command's arguments after its name: the options, each with its value (--option VALUE; runTool
// has already split --option=VALUE), in the order given, and the positional arguments. An option
// that is not among OPTIONS or has no value after it, and a count of positional arguments other
// than POSITIONAL, are the command's usage error.
struct Arguments {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
};
Arguments parseArguments(const Command& command, int argc, char** argv,
                         std::initializer_list<std::string_view> options, size_t positional);

}  // namespace tools
