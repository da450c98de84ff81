// The page's functions as the host calls them: each reaches Module.page of web/page/show.js.
#include "web/host/page.h"

#include <emscripten/emscripten.h>

namespace {

// JavaScript bodies: clang-format would split their operators.
// clang-format off
EM_JS(double, pageNow, (), { return performance.now(); });
// Unlike the EM_JS functions around it, this one suspends the C++ stack until the awaited promise
// settles, so page events, and the host entry points they call, can run in the middle of a
// sleepMs.
EM_ASYNC_JS(void, pageSleep, (double ms), { await Module.page.sleep(ms); });
EM_JS(void, pageClock, (double startMs), { Module.page.clock(startMs); });
EM_JS(void, pageRetrace, (uint32_t frame, double timeMs, int textMode, int changed), {
    Module.page.retrace(frame, timeMs, textMode !== 0, changed !== 0);
});
// text is only an address in the module's memory; UTF8ToString copies up to the terminating zero
// into a JavaScript string, so the caller's buffer need not outlive the call.
EM_JS(void, pageConsole, (const char* text, uint32_t line, uint32_t column), {
    Module.page.console(UTF8ToString(text), line, column);
});
EM_JS(void, pageAudioFormat, (uint32_t rate, uint32_t channels, uint32_t bits), {
    Module.page.audioFormat(rate, channels, bits);
});
// data goes over as a bare address with its length, and nothing is copied here, unlike the
// console's text.
EM_JS(void, pageAudioSamples, (const uint8_t* data, size_t bytes, double timeMs), {
    Module.page.audioSamples(data, bytes, timeMs);
});
// clang-format on

}  // namespace

namespace web::page {

double nowMs() {
    return pageNow();
}
void sleepMs(double ms) {
    pageSleep(ms);
}
void clock(double machineStartMs) {
    pageClock(machineStartMs);
}
void retrace(uint32_t frameNumber, double timeMs, bool textMode, bool changed) {
    pageRetrace(frameNumber, timeMs, textMode ? 1 : 0, changed ? 1 : 0);
}
void console(const char* text, uint32_t cursorLine, uint32_t cursorColumn) {
    pageConsole(text, cursorLine, cursorColumn);
}
void audioFormat(uint32_t sampleRate, uint32_t channels, uint32_t bits) {
    pageAudioFormat(sampleRate, channels, bits);
}
void audioSamples(const uint8_t* data, size_t bytes, double timeMs) {
    pageAudioSamples(data, bytes, timeMs);
}

}  // namespace web::page
