// pack-executable: a DOS executable packed behind the 386 depacker's stub.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/contenttool/pack_options.h"
#include "tools/packer/executable.h"

namespace {

// Joins a DOS executable, packed, with the depacker's stub into a new executable. The leading
// options set the packer's filters and parameters, then the three paths follow. A result that does
// not fit the segment is refused before the output is written.
int packExecutableCommand(int argc, char** argv);

const tools::Command command{"pack-executable",
                             "[--x86 START:LENGTH] [--delta16 STRIDE:START:LENGTH] [--parameters "
                             "LC] STUB.BIN IN.EXE OUT.EXE",
                             "packs a DOS executable behind the depacker's stub",
                             packExecutableCommand};
const tools::CommandRegistrar registrar(command);

int packExecutableCommand(int argc, char** argv) {
    packer::PackOptions options;
    const int at = tools::parsePackOptions(argc, argv, options);
    // With "--x86 0:100" before the three paths argc is 6 and at is 3, so the count is 6 - 3 + 1 =
    // 4: the command's name and the paths.
    tools::expectArguments(command, argc - at + 1, 4);
    const std::string stubPath = argv[at];
    const std::string in = argv[at + 1];
    const std::vector<uint8_t> stub = tools::readFile(stubPath);
    const std::vector<uint8_t> exe = tools::readFile(in);
    packer::PackedExecutable packed;
    try {
        packed = packer::packExecutable(exe, stub, options);
    } catch (const std::invalid_argument& e) {
        tools::failAt(in, 0, e.what());
    }
    // Too large a result is not an exception: packExecutable returns it with fits false, and the
    // sizes in it serve the message.
    if (!packed.fits) {
        tools::failAt(in, 0,
                      "the stub and the stream take " +
                          std::to_string(packed.stubBytes + packed.streamBytes) +
                          " bytes, more than the 64 KB segment the stub reads them from");
    }
    tools::writeFileAtomically(argv[at + 2], packed.file);
    std::printf("%s: %zu -> %zu bytes (stub %u, stream %u)\n", in.c_str(), exe.size(),
                packed.file.size(), packed.stubBytes, packed.streamBytes);
    return 0;
}

}  // namespace
