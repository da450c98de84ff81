// The pack commands' options: filters over byte ranges and the model parameters.
#pragma once

#include "tools/packer/packer.h"

namespace tools {

inline constexpr const char* packOptionsUsage =
    "[--x86 START:LENGTH] [--delta16 STRIDE:START:LENGTH] [--parameters LC]";

// Reads the options from argv[1] on into options; returns the index of the first argument that
// is not one. Throws ToolError for a bad option.
int parsePackOptions(int argc, char** argv, packer::PackOptions& options);

}  // namespace tools
