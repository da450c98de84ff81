// Moving through the song: the order list's next pattern and the packed rows of a pattern.
#include "music/pattern_position.h"

#include "music/module_format.h"
#include "music/music_state.h"

namespace {

// Played when an order list holds no pattern at all: 64 empty rows.
constexpr uint8_t emptyRows[module_format::rowsPerPattern] = {};

bool isMarker(uint32_t entry) {
    return entry == module_format::skipMarker || entry == module_format::endMarker;
}

// The read position just behind one packed entry (w already read).
const uint8_t* skipEntryFields(const uint8_t* cursor, uint8_t what) {
    if (what & module_format::entryHasNote) {
        cursor += 2;
    }
    if (what & module_format::entryHasVolume) {
        cursor += 1;
    }
    if (what & module_format::entryHasEffect) {
        cursor += 2;
    }
    return cursor;
}

}  // namespace

const uint8_t* skipPackedRows(const uint8_t* cursor, uint32_t rows) {
    while (rows > 0) {
        const uint8_t what = *cursor++;
        if (what == 0) {
            --rows;
        } else {
            cursor = skipEntryFields(cursor, what);
        }
    }
    return cursor;
}

void stepToNextOrder() {
    uint16_t cursor = sequencer.orderCursor;
    // Skip markers are stepped over, the end marker and anything past the list lead to the
    // first entry; a list without any pattern plays empty rows instead of looping for ever.
    for (uint32_t guard = 0; guard <= 2 * orderTable.count + 1; ++guard) {
        cursor = static_cast<uint16_t>(cursor + 1);
        if (cursor >= orderTable.count) {
            cursor = 0;
        }
        const uint32_t entry = orderTable.entries[cursor];
        if (entry == module_format::endMarker) {
            cursor = beforeFirstOrder;
            continue;
        }
        if (!isMarker(entry)) {
            sequencer.orderCursor = cursor;
            sequencer.rowCursor = musicRegions.patternRegion + entry;
            return;
        }
    }
    sequencer.orderCursor = 0;
    sequencer.rowCursor = emptyRows;
}
