// The picture commands: repaint the source pictures, and turn them into embedded items.
#include <string>

#include "tools/art/painters.h"
#include "tools/art/picture_items.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

// Paints the source pictures as PNGs and converts such PNGs into the items the show embeds.
// Painting needs only a directory, as the pictures come from code. The converting commands read
// indexed PNGs, let an art function build the bytes and write them out. Three of them share
// convertPicture and differ just in the function they hand it; the two that write colours call
// theirs directly.
int paintPictures(int argc, char** argv);
int packOverlay(int argc, char** argv);
int packDissolve(int argc, char** argv);
int overlayColours(int argc, char** argv);
int effectPalette(int argc, char** argv);
int titleImage(int argc, char** argv);

const tools::Command paintCommand{
    "paint-pictures", "DIR",
    "repaints title.png, overlay.png, dissolve.png, effect-a-palette.png, effect-b-palette.png",
    paintPictures};
const tools::Command overlayCommand{"pack-overlay", "OVERLAY.png OUT.pak",
                                    "packs the overlay picture (colours 240..255)", packOverlay};
const tools::Command dissolveCommand{"pack-dissolve", "DISSOLVE.png OUT.pak",
                                     "packs the dissolve picture (colours 240..255, 255 clear)",
                                     packDissolve};
const tools::Command coloursCommand{"overlay-colours", "OVERLAY.png OUT.bin",
                                    "writes the overlay picture's colours 240..255",
                                    overlayColours};
const tools::Command paletteCommand{"effect-palette", "a|b PALETTE.png OVERLAY.png OUT.bin",
                                    "writes effect A's or effect B's palette from a swatch PNG",
                                    effectPalette};
const tools::Command titleCommand{"title-image", "TITLE.png OUT.hsi",
                                  "writes the title picture as HSI Raw", titleImage};
// Has to follow the six descriptions, which are initialised in order of definition. A new command
// needs an entry here as well as its description.
const tools::CommandRegistrar registrars[] = {
    tools::CommandRegistrar(paintCommand),    tools::CommandRegistrar(overlayCommand),
    tools::CommandRegistrar(dissolveCommand), tools::CommandRegistrar(coloursCommand),
    tools::CommandRegistrar(paletteCommand),  tools::CommandRegistrar(titleCommand),
};

int paintPictures(int argc, char** argv) {
    tools::expectArguments(paintCommand, argc, 2);
    const std::string dir = argv[1];
    // The PNGs below are written straight into this directory, so it is made first.
    tools::makeDirectories(dir);
    tools::writeIndexedPng(dir + "/title.png", art::paintTitle());
    tools::writeIndexedPng(dir + "/overlay.png", art::paintOverlay());
    tools::writeIndexedPng(dir + "/dissolve.png", art::paintDissolve());
    tools::writeIndexedPng(dir + "/effect-a-palette.png", art::paintEffectPalette(art::Effect::a));
    tools::writeIndexedPng(dir + "/effect-b-palette.png", art::paintEffectPalette(art::Effect::b));
    return 0;
}

// PICTURE.png OUT: one item made from one checked picture.
using PictureItem = std::vector<uint8_t> (*)(const tools::IndexedImage&, const std::string&);
// The picture is read and converted while the arguments of the write are evaluated, so an
// exception from either step comes before the output is touched. The command is passed in so that
// a wrong argument count is judged against the caller's own description.
int convertPicture(const tools::Command& command, int argc, char** argv, PictureItem make) {
    tools::expectArguments(command, argc, 3);
    tools::writeFileAtomically(argv[2], make(tools::readIndexedPng(argv[1]), argv[1]));
    return 0;
}

int packOverlay(int argc, char** argv) {
    // overlayBlockItem has the signature of PictureItem, taking the image and its path, and so can
    // be passed as it is.
    return convertPicture(overlayCommand, argc, argv, art::overlayBlockItem);
}

int packDissolve(int argc, char** argv) {
    return convertPicture(dissolveCommand, argc, argv, art::dissolveBlockItem);
}

int overlayColours(int argc, char** argv) {
    tools::expectArguments(coloursCommand, argc, 3);
    // overlayColoursItem takes the image alone, without its path, and so does not match
    // PictureItem; that is why convertPicture is not used here.
    tools::writeFileAtomically(argv[2], art::overlayColoursItem(tools::readIndexedPng(argv[1])));
    return 0;
}

int effectPalette(int argc, char** argv) {
    tools::expectArguments(paletteCommand, argc, 5);
    const std::string which = argv[1];
    // This test lets the choice below treat whatever is not "a" as effect B.
    if (which != "a" && which != "b") {
        throw tools::ToolError("effect-palette: the effect is a or b, not \"" + which + "\"");
    }
    const art::Effect effect = which == "a" ? art::Effect::a : art::Effect::b;
    // The item draws on two pictures, the swatch in argv[2] and the overlay in argv[3]; the path
    // that goes along is the swatch's.
    tools::writeFileAtomically(
        argv[4], art::effectPaletteItem(effect, tools::readIndexedPng(argv[2]), argv[2],
                                        tools::readIndexedPng(argv[3])));
    return 0;
}

int titleImage(int argc, char** argv) {
    return convertPicture(titleCommand, argc, argv, art::titleImageItem);
}

}  // namespace
