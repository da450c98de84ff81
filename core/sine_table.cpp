// buildSineTable: the one sine table of the intro and the music system.
#include "core/sine_table.h"

#include "platform/math.h"

void buildSineTable() {
    int32_t* table = sineTable();
    const platform::Extended step = platform::piExtended() / 512;
    for (uint32_t i = 0; i < sineTableLength; ++i) {
        table[i] = platform::roundToInt32(65535 * platform::sinExtended(step * i));
    }
}
