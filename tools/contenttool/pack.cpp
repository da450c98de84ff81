// pack, depack: the executable packer's stream for any file, with filters over given ranges.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/contenttool/pack_options.h"
#include "tools/packer/depacker.h"
#include "tools/packer/packer.h"

namespace {

// Packs any file into the depacker's stream and unpacks such a stream again. Both commands read
// the whole input into memory, convert it there and write the output last, so a failed conversion
// writes nothing. Packing reports bad input by an exception, unpacking by an error in its result;
// both end in failAt with the input's name.
int packCommand(int argc, char** argv);
int depackCommand(int argc, char** argv);

const tools::Command packDescription{
    "pack", "[--x86 START:LENGTH] [--delta16 STRIDE:START:LENGTH] [--parameters LC] IN OUT",
    "packs a file as the depacker reads it (filters over byte ranges; parameters searched when "
    "not given)",
    packCommand};
const tools::CommandRegistrar packRegistrar(packDescription);
const tools::Command depackDescription{"depack", "IN OUT", "unpacks a packed stream",
                                       depackCommand};
const tools::CommandRegistrar depackRegistrar(depackDescription);

int packCommand(int argc, char** argv) {
    packer::PackOptions options;
    const int at = tools::parsePackOptions(argc, argv, options);
    // The options are discounted and the command's own name is counted. For "pack --parameters 1
    // IN OUT" argc is 5 and at is 3, which gives 5 - 3 + 1 = 3.
    tools::expectArguments(packDescription, argc - at + 1, 3);
    const std::string in = argv[at];
    const std::vector<uint8_t> image = tools::readFile(in);
    packer::PackResult result;
    try {
        result = packer::pack(image, options);
    } catch (const std::invalid_argument& e) {
        tools::failAt(in, 0, e.what());
    }
    tools::writeFileAtomically(argv[at + 1], result.stream);
    // Taken from the result and not from options, because the packer searches for the parameters
    // when none were given.
    const packer::ModelParameters& p = result.parameters;
    std::printf("%s: %zu -> %zu bytes (parameters %d)\n", in.c_str(), image.size(),
                result.stream.size(), p.literalContextBits);
    return 0;
}

int depackCommand(int argc, char** argv) {
    tools::expectArguments(depackDescription, argc, 3);
    const std::string in = argv[1];
    const std::vector<uint8_t> stream = tools::readFile(in);
    const packer::DepackResult result = packer::depack(stream.data(), stream.size(), 64u << 20);
    // This test must come before the write, as depack returns normally even for a stream it could
    // not unpack.
    if (!result.ok()) {
        tools::failAt(in, 0, result.error);
    }
    tools::writeFileAtomically(argv[2], result.image);
    return 0;
}

}  // namespace
