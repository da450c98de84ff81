// palette-slices: the six 32-colour texture slices of ScenePalette from their ramp source.
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/palette_ramps/palette_ramps.h"

namespace {

// Compiles a text of colour ramps into the binary palette slices and writes them in one step.
int paletteSlices(int argc, char** argv);

const tools::Command command{"palette-slices", "SOURCE.txt OUT.bin",
                             "compiles the six texture palette slices (6 x 32 colours)",
                             paletteSlices};
const tools::CommandRegistrar registrar(command);

int paletteSlices(int argc, char** argv) {
    tools::expectArguments(command, argc, 3);
    const std::string source = argv[1];
    // The path goes along with the text as a second argument; 6 and 32 are the slices and the
    // colours in each.
    const std::vector<uint8_t> slices =
        tools::compilePaletteRamps(tools::readTextFile(source), source, 6, 32);
    tools::writeFileAtomically(argv[2], slices);
    return 0;
}

}  // namespace
