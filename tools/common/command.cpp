// The command table and the dispatcher shared by contenttool and introtool.
#include "tools/common/command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tools {

namespace {

// Holds the commands of one tool in a process-wide table and runs the one that argv[1] names.
// Static registrars fill the table before runTool searches it. runTool answers help itself,
// rewrites the arguments and calls the command's function, which checks them with expectArguments
// or parseArguments; these throw on a mismatch, and runTool turns the exception into a line on
// stderr and an exit code. The table is a local static, built at the first call, because a
// registrar in another file may run before this file's own globals are initialised.
std::vector<Command>& commandTable() {
    static std::vector<Command> table;
    return table;
}

void printUsage(const char* toolName, FILE* out) {
    // Sorts a copy: the table itself is in registration order, which depends on the unspecified
    // order in which files initialise their statics.
    std::vector<Command> sorted = commandTable();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out,
                 "usage: %s COMMAND [ARGUMENTS]   (%s COMMAND --help: that command alone)\n\n"
                 "commands:\n",
                 toolName, toolName);
    for (const Command& command : sorted) {
        std::fprintf(out, "  %s %s\n      %s\n", command.name, command.usage, command.summary);
    }
}

void printCommandHelp(const char* toolName, const Command& command) {
    std::printf("usage: %s %s %s\n\n%s\n", toolName, command.name, command.usage, command.summary);
    if (command.details != nullptr) {
        std::printf("\n%s", command.details);
    }
}

// "--option=value" becomes "--option" "value", so every command takes both spellings.
std::vector<std::string> splitOptionValues(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        // The name must be lower-case letters and hyphens right up to the first '='. In
        // "--dither=none" both searches stop at 8, so it splits; "--Foo=1" stays whole, and so
        // does "--=x" because of equals > 2. Later '=' signs belong to the value.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos && equals > 2 &&
            argument.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2) == equals) {
            arguments.push_back(argument.substr(0, equals));
            arguments.push_back(argument.substr(equals + 1));
        } else {
            arguments.push_back(argument);
        }
    }
    return arguments;
}

}  // namespace

CommandRegistrar::CommandRegistrar(const Command& command) {
    // The struct is copied but its strings are not, so they must live as long as the table, as
    // string literals do.
    commandTable().push_back(command);
}

void failUsage(const Command& command) {
    throw UsageError(std::string("usage: ") + command.name + " " + command.usage);
}

void expectArguments(const Command& command, int argc, int expected) {
    // The count includes the command name in argv[0]: a command taking two arguments expects 3.
    if (argc != expected) {
        failUsage(command);
    }
}

Arguments parseArguments(const Command& command, int argc, char** argv,
                         std::initializer_list<std::string_view> options, size_t positional) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Options and positional arguments may be mixed in any order; a single leading hyphen
        // still makes a positional argument.
        if (argument.rfind("--", 0) != 0) {
            arguments.positional.push_back(argument);
            continue;
        }
        bool known = false;
        for (std::string_view option : options) {
            known = known || argument == option;
        }
        // The second test catches an option in last place, which would leave argv[++i] below
        // without a value.
        if (!known || i + 1 == argc) {
            failUsage(command);
        }
        // The value is taken whatever it looks like, even with leading hyphens. A repeated option
        // is kept each time, so the caller decides which one counts.
        arguments.options.emplace_back(argument, argv[++i]);
    }
    if (arguments.positional.size() != positional) {
        failUsage(command);
    }
    return arguments;
}

int runTool(const char* toolName, int argc, char** argv) {
    // argc is tested first so that argv[1] is not compared when absent. Requested help goes to
    // stdout with code 0, a missing command to stderr with code 2.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(toolName, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& command : commandTable()) {
        if (std::strcmp(command.name, argv[1]) == 0) {
            if (argc == 3 &&
                (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
                printCommandHelp(toolName, command);
                return 0;
            }
            // Dropping the tool name makes the command name argv[0] for the command.
            std::vector<std::string> arguments = splitOptionValues(argc - 1, argv + 1);
            std::vector<char*> pointers;
            for (std::string& argument : arguments) {
                // These point into the strings' own buffers, so the vector of strings must stay
                // unchanged until the command returns.
                pointers.push_back(argument.data());
            }
            // Ends the list with a null as main's argv does; the argc passed on does not count it.
            pointers.push_back(nullptr);
            // The handlers go from the most derived type to the base: with ToolError first, a
            // usage error would exit with 1 instead of 2.
            try {
                return command.run(static_cast<int>(arguments.size()), pointers.data());
            } catch (const UsageError& error) {
                std::fprintf(stderr, "%s: %s\n", toolName, error.what());
                return 2;
            } catch (const ToolError& error) {
                std::fprintf(stderr, "%s: %s\n", toolName, error.what());
                return 1;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: %s: %s\n", toolName, command.name, error.what());
                return 1;
            }
        }
    }
    // This line does not pass through ToolError, so the argument has to be escaped here.
    std::fprintf(stderr, "%s: unknown command '%s'\n", toolName, printableText(argv[1]).c_str());
    printUsage(toolName, stderr);
    return 2;
}

}  // namespace tools
