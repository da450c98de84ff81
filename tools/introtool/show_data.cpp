// The tools' data space and DAC palettes.
#include "tools/introtool/show_data.h"

#include "intro/data_space.h"
#include "intro/screen.h"
#include "intro/tables.h"

namespace introtool {

BuiltTables::BuiltTables() : space_(region::requiredSize) {
    flatDataSpace = space_.data();
    buildAllTables();
}

BuiltTables::~BuiltTables() {
    flatDataSpace = nullptr;
}

tools::Palette dacPalette(const uint8_t* colours, int firstIndex, int count) {
    tools::Palette palette{};
    for (int i = 0; i < count * 3; ++i) {
        const uint8_t dac = fadeComponent(colours[i], 0);
        palette[firstIndex * 3 + i] = static_cast<uint8_t>((dac << 2) | (dac >> 4));
    }
    return palette;
}

}  // namespace introtool
