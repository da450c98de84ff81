// The browser host around the machine: the pictures for the canvas, the page's keys, the
// console's screen and the pace of the page's clock.
//
// The machine runs on its virtual clock here as in a headless run: events and the show's waits
// follow one another without sleeping, so the show sees every retrace. The host keeps that clock
// with the page's at the retraces, the only moments a picture can change hands: in real time it
// gives the browser the thread until the page's clock has reached the retrace's time (and lets
// the machine lag by at most maxLagMs before it takes the page's time as its new start, as after
// a hidden tab), in virtual time for a moment every yieldIntervalMs of work. The machine thus
// works at most one retrace period ahead of the page's clock, which the audio queue absorbs; it
// never blocks the page, since every wait ends in the browser's event loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pc/machine.h"

namespace web {

class PageHost : public platform::Frontend {
  public:
    static constexpr double maxLagMs = 250;
    static constexpr double yieldIntervalMs = 12;

    PageHost(platform::Machine& machine, bool realTime);
    ~PageHost() override;
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    void retrace(const platform::Picture& picture) override;

    // The stream the console echoes to: every write shows the console's screen on the page.
    FILE* consoleStream() const { return consoleStream_; }

    // A key from the page; the machine gets it at the next retrace.
    void queueKey(uint8_t scanCode, bool extended, bool release);

    // The last picture: 320 x 200 palette indices, then the DAC (256 x 3 components of 6 bits).
    const uint8_t* picture() const { return picture_.data(); }

  private:
    struct QueuedKey {
        uint8_t scanCode;
        bool extended;
        bool release;
    };

    static ssize_t consoleWrite(void* host, const char* data, size_t size);
    void showConsole();
    void yieldIfDue();
    void pace(uint64_t timeNs);

    platform::Machine& machine_;
    bool realTime_;
    FILE* consoleStream_ = nullptr;
    double startMs_ = 0;  // the page's time at machine time 0
    double lastYieldMs_ = 0;
    std::vector<uint8_t> picture_;
    bool havePicture_ = false;
    std::vector<QueuedKey> keys_;
};

}  // namespace web
