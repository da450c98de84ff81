// Moving through the order list and the packed pattern rows.
#pragma once

#include <cstdint>

// orderCursor to the next entry that is a pattern (over skip markers, the end marker leading to
// the first entry) and rowCursor to its first row.
void stepToNextOrder();
// The read position `rows` packed rows further on.
const uint8_t* skipPackedRows(const uint8_t* cursor, uint32_t rows);
