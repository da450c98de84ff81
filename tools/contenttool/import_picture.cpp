// import-picture and copy-overlay-colours: pictures from a paint program into data/pictures/.
#include <string>
#include <vector>

#include "tools/art/picture_import.h"
#include "tools/art/picture_items.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

// Registers two commands that bring painted pictures into the indexed sources. importPicture turns
// its options into settings, decodes the input to RGBA, and leaves the conversion to
// art::importPicture before writing the result. copyOverlayColours takes the colours from an
// overlay picture and rewrites the palette of each swatch in place. Both functions are declared
// ahead because the command entries hold their addresses and the bodies use the entries for usage
// errors.
int importPicture(int argc, char** argv);
int copyOverlayColours(int argc, char** argv);

const tools::Command importCommand{
    "import-picture",
    "title|overlay|dissolve IN.png OUT.png [--dither none|ordered|diffusion] "
    "[--quantiser libimagequant|own] [--effect-a-palette SWATCH.png]",
    "turns any PNG (true colour, alpha, indexed) into the indexed source picture OUT.png",
    importPicture,
    "The picture must be 320x200; a pixel whose alpha is below 128 is clear.\n"
    "  title     256 colours of its own (clear pixels are black)\n"
    "  overlay   15 colours of its own at 241..255; clear pixels and the inner area (rows\n"
    "            40..198 inside the side lines, never drawn) are 240. Its colours 240..255\n"
    "            are also the effects' palette entries 240..255: copy-overlay-colours puts\n"
    "            them into the effect swatches.\n"
    "  dissolve  mapped onto effect A's colours 1..15 (--effect-a-palette, the swatch\n"
    "            effect-a-palette.png) at 240..254; clear pixels are 255\n"
    "--dither: ordered (default; a light 4x4 pattern), diffusion (error diffusion), none.\n"
    "--quantiser: libimagequant (default) or own (median cut and k-means, deterministic).\n"};
const tools::Command copyCommand{
    "copy-overlay-colours", "OVERLAY.png SWATCH.png...",
    "writes the overlay picture's colours 240..255 into each effect palette swatch",
    copyOverlayColours};
const tools::CommandRegistrar registrars[] = {tools::CommandRegistrar(importCommand),
                                              tools::CommandRegistrar(copyCommand)};

int importPicture(int argc, char** argv) {
    // The three positional arguments are the kind, IN and OUT; the options may stand before,
    // between or after them.
    const tools::Arguments arguments = tools::parseArguments(
        importCommand, argc, argv, {"--dither", "--quantiser", "--effect-a-palette"}, 3);
    art::Dither dither = art::Dither::ordered;
    art::Quantiser quantiser = art::Quantiser::libimagequant;
    std::string effectAPath;
    // Options are applied in the order given, so the last of a repeated option wins: "--dither
    // none --dither ordered" ends as ordered.
    for (const auto& [option, value] : arguments.options) {
        if (option == "--dither") {
            const auto found = art::ditherByName(value);
            if (!found) {
                throw tools::ToolError(
                    "import-picture: --dither is none, ordered or diffusion, "
                    "not '" +
                    value + "'");
            }
            dither = *found;
        } else if (option == "--quantiser") {
            const auto found = art::quantiserByName(value);
            if (!found) {
                throw tools::ToolError(
                    "import-picture: --quantiser is libimagequant or own, not '" + value + "'");
            }
            quantiser = *found;
        } else {  // --effect-a-palette
            // This branch can only be --effect-a-palette, since parseArguments refuses names
            // outside its list. An option added to that list needs a branch of its own above, or
            // its value would land here as a path.
            effectAPath = value;
        }
    }
    const std::vector<std::string>& positional = arguments.positional;
    const art::PictureKind kind = art::pictureKindByName(positional[0]);
    tools::Palette effectA{};
    // Only the dissolve needs the swatch. For the other kinds the option is accepted but its file
    // is not opened, and effectA stays all zero.
    if (kind == art::PictureKind::dissolve) {
        if (effectAPath.empty()) {
            throw tools::ToolError(
                "import-picture: the dissolve needs --effect-a-palette (its colours are effect "
                "A's entries 1..15)");
        }
        // Only the palette is kept, so the swatch must be an indexed PNG; readIndexedPng refuses
        // others.
        effectA = tools::readIndexedPng(effectAPath).palette;
    }
    const std::string& in = positional[1];
    // The path is passed again so that decoding errors can name the file.
    const tools::RgbaImage picture =
        tools::decodeRgbaPng(tools::readFile(in, tools::pictureFile), in);
    // The conversion runs before the write starts, so if it throws, an existing OUT is left alone.
    tools::writeIndexedPng(positional[2],
                           art::importPicture(kind, picture, in, dither, quantiser, effectA));
    return 0;
}

int copyOverlayColours(int argc, char** argv) {
    // One overlay and at least one swatch make argc 3 or more. Below that the call cannot match 3
    // and so throws the usage error; there is no upper limit.
    if (argc < 3) {
        tools::expectArguments(copyCommand, argc, 3);
    }
    // Read once, before any swatch is touched, so a bad overlay changes no file.
    const std::vector<uint8_t> colours = art::overlayColoursItem(tools::readIndexedPng(argv[1]));
    // Swatches are finished one at a time: if one fails, those before it are already rewritten and
    // those after it untouched.
    for (int i = 2; i < argc; ++i) {
        tools::IndexedImage swatch = tools::readIndexedPng(argv[i]);
        // The palette holds three bytes per entry, hence the factor 3. For entries 240..255, as
        // the command's summary has them, that is 48 bytes at 720..767, which ends exactly at the
        // palette's end; a longer run would write past it. The swatch's pixels and other entries
        // stay as read.
        std::copy(colours.begin(), colours.end(),
                  swatch.palette.begin() + 3 * art::overlayFirstColour);
        tools::writeIndexedPng(argv[i], swatch);
    }
    return 0;
}

}  // namespace
