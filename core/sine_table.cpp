// buildSineTable: the one sine table of the intro and the music system.
#include "core/sine_table.h"

#include "platform/math.h"

void buildSineTable() {
    int32_t* table = sineTable();
    const long double step = platform::piExtended() / 512.0L;
    for (uint32_t i = 0; i < sineTableLength; ++i) {
        table[i] = platform::roundToInt32(65535.0L * platform::sinExtended(step * i));
    }
}
