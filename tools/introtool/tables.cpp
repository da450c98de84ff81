// dump-tables and render-effect: the start-up tables and the 2D effects' pictures as files,
// computed by the show's own code in a data space of the tool's own.
#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "core/sine_table.h"
#include "core/table_regions.h"
#include "data/embedded.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"
#include "tools/introtool/music_tables.h"
#include "tools/introtool/show_data.h"

namespace {

using introtool::BuiltTables;
using introtool::dacPalette;

// The 768 bytes are 256 entries of three components, and dividing by 3 gives one entry's
// components the same value: bytes 381, 382 and 383 all become 127. A map byte therefore shows
// directly as its brightness.
tools::Palette greyPalette() {
    tools::Palette palette{};
    for (int i = 0; i < 768; ++i) {
        palette[i] = static_cast<uint8_t>(i / 3);
    }
    return palette;
}

// Shifting the bytes out makes the files the same whatever the host's byte order: 0x00012345
// becomes 45 23 01 00.
std::vector<uint8_t> littleEndianWords(const uint32_t* words, size_t count) {
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b) {
            bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
    }
    return bytes;
}

// Copies width * height bytes, one per pixel, so the caller must pass a buffer at least that
// large.
void writeIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                  const tools::Palette& palette) {
    tools::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(pixels, pixels + width * height);
    image.palette = palette;
    tools::writeIndexedPng(path, image);
}

// A map shown as the effects see it: texture 1 read through every entry.
void writeMapPicture(const std::string& path, const uint32_t* map, int width, int height,
                     const tools::Palette& palette) {
    // One pixel per map entry, so the map must hold width * height words.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // V selects the row and U the column of a texture mapSide pixels wide. The tables must
        // already be built, because the texture is read from the data space.
        pixels[i] = texture(1)[mapEntryV(map[i]) * mapSide + mapEntryU(map[i])];
    }
    writeIndexed(path, width, height, pixels.data(), palette);
}

// Declared ahead because the command objects below store these functions, while the function
// bodies use the command objects to check their arguments.
int dumpTables(int argc, char** argv);
int renderEffect(int argc, char** argv);

const tools::Command dumpCommand{
    "dump-tables", "DIR",
    "writes every start-up table as raw little-endian data and every texture and map as PNG",
    dumpTables};
// Objects in one source file are constructed from top to bottom, so the command is complete when
// its registrar receives it.
const tools::CommandRegistrar dumpRegistrar(dumpCommand);

const tools::Command renderCommand{
    "render-effect", "A|B T OUT",
    "writes the picture of 2D effect A or B at tick T as OUT.bin and OUT.png", renderEffect};
const tools::CommandRegistrar renderRegistrar(renderCommand);

int dumpTables(int argc, char** argv) {
    // The count includes the command's own name in argv[0], which is why DIR is argv[1].
    tools::expectArguments(dumpCommand, argc, 2);
    const std::string dir = argv[1];
    tools::makeDirectories(dir);
    // Must be constructed before the first table is read and stay alive until the last file is
    // written, even though nothing below mentions it by name.
    const BuiltTables tables;
    const auto raw = [&](const char* name, const uint8_t* bytes, size_t size) {
        tools::writeFileAtomically(dir + "/" + name, bytes, size);
    };
    // The cast takes the entries as plain 32-bit words, so their bit patterns are written
    // unchanged.
    const std::vector<uint8_t> sine =
        littleEndianWords(reinterpret_cast<const uint32_t*>(sineTable()), sineTableLength);
    raw("sine.bin", sine.data(), sine.size());
    raw("random-grid.bin", randomGrid(), randomGridBytes);
    raw("noise.bin", noiseMap(), mapBytes);
    raw("fractal.bin", fractalMap(), mapBytes);
    const tools::Palette grey = greyPalette();
    writeIndexed(dir + "/noise.png", mapSide, mapSide, noiseMap(), grey);
    writeIndexed(dir + "/fractal.png", mapSide, mapSide, fractalMap(), grey);
    const tools::Palette scene = dacPalette(scenePalette(), 0, 256);
    // Textures are numbered from 1, so the loop includes textureCount and the file names carry the
    // show's own numbers.
    for (uint32_t t = 1; t <= textureCount; ++t) {
        const std::string name = "texture" + std::to_string(t);
        raw((name + ".bin").c_str(), texture(t), mapBytes);
        writeIndexed(dir + "/" + name + ".png", mapSide, mapSide, texture(t), scene);
    }
    const std::vector<uint8_t> a =
        littleEndianWords(effectAMap(), effectAMapWidth * effectAMapHeight);
    const std::vector<uint8_t> b =
        littleEndianWords(effectBMap(), effectBMapWidth * effectBMapHeight);
    raw("effect-a-map.bin", a.data(), a.size());
    raw("effect-b-map.bin", b.data(), b.size());
    writeMapPicture(dir + "/effect-a-map.png", effectAMap(), effectAMapWidth, effectAMapHeight,
                    scene);
    writeMapPicture(dir + "/effect-b-map.png", effectBMap(), effectBMapWidth, effectBMapHeight,
                    scene);
    introtool::writeMusicTables(dir);
    return 0;
}

// The length test runs before the conversion: ten digits are at most 9999999999, which fits 64
// bits, so stoull cannot overflow. 4294967295 passes and 4294967296 is refused, as are signs,
// spaces and numbers padded beyond ten characters.
uint32_t parseTick(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) > 0xFFFFFFFFull) {
        throw tools::ToolError("render-effect: T must be a tick count 0..4294967295, not '" + text +
                               "'");
    }
    return static_cast<uint32_t>(std::stoull(text));
}

// Effect A's stored colours go to entries 1..255; effect B's 256 colours (items 6 and 7 back
// to back) to entries 0..255.
tools::Palette effectPalette(bool effectA) {
    const EmbeddedItemId id =
        effectA ? EmbeddedItemId::effectAPalette : EmbeddedItemId::effectBPalette;
    // Effect B's colours span two items, so both sizes count towards the 768 bytes of 256
    // three-component colours. Reading them through the first item's pointer relies on the items
    // being adjacent.
    const uint32_t size =
        embeddedItemSize(id) + (effectA ? 0 : embeddedItemSize(EmbeddedItemId::overlayColours));
    if (size < 768) {
        throw tools::ToolError(std::string("render-effect: effect ") + (effectA ? "A" : "B") +
                               "'s palette is not in the embedded data");
    }
    return effectA ? dacPalette(embeddedItem(id), 1, 255) : dacPalette(embeddedItem(id), 0, 256);
}

int renderEffect(int argc, char** argv) {
    tools::expectArguments(renderCommand, argc, 4);
    const std::string which = argv[1];
    if (which != "A" && which != "B") {
        throw tools::ToolError("render-effect: the effect is A or B, not '" + which + "'");
    }
    const bool effectA = which == "A";
    // The tick and the palette are settled before the tables are built, so a bad argument or an
    // absent palette ends the command early.
    const uint32_t tick = parseTick(argv[2]);
    const tools::Palette palette = effectPalette(effectA);
    const BuiltTables tables;
    if (effectA) {
        // Each effect has its own wobble shift, so the table is built for the chosen effect before
        // its picture is drawn.
        buildWobbleTable(effectAWobbleShift);
        drawEffectAPicture(tick);
    } else {
        buildWobbleTable(effectBWobbleShift);
        drawEffectBPicture(tick);
    }
    const std::string out = argv[3];
    // Checked before either file is written, since both names are made by appending to this stem.
    tools::expectOutputStem("render-effect", out);
    tools::writeFileAtomically(out + ".bin", frameBuffer(), screenBytes);
    writeIndexed(out + ".png", screenWidth, screenHeight, frameBuffer(), palette);
    return 0;
}

}  // namespace
