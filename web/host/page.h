// The page's side of the browser host: the few JavaScript functions the host calls (page.cpp
// implements them; web/page/show.js is what they reach).
#pragma once

#include <cstddef>
#include <cstdint>

namespace web::page {

// Host time in milliseconds (performance.now()).
double nowMs();
// Gives the browser the thread for at least ms milliseconds (0: until its pending work is
// done): the machine's stack is saved and rewound afterwards, so this may be called from
// inside any platform call.
void sleepMs(double ms);

// The page's time at machine time 0: the machine keeps that pace (it changes after a lag).
void clock(double machineStartMs);

// A retrace: the picture in pictureBuffer() is the one the VGA scans out (text mode: none).
// changed: it differs from the previous retrace's.
void retrace(uint32_t frameNumber, double timeMs, bool textMode, bool changed);
// The console's screen: lines separated by "\n", the cursor's line and column.
void console(const char* text, uint32_t cursorLine, uint32_t cursorColumn);

// The card's sound: its format, then whole frames in it.
void audioFormat(uint32_t sampleRate, uint32_t channels, uint32_t bits);
void audioSamples(const uint8_t* data, size_t bytes, double timeMs);

}  // namespace web::page
