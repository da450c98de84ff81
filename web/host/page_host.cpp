// The browser host: pictures, keys, the console and the pace of the page's clock.
#include "web/host/page_host.h"

#include <cstring>
#include <string>

#include "web/host/page.h"

namespace web {

namespace {

constexpr size_t pixelBytes = platform::Picture::pixelBytes;
constexpr size_t dacBytes = platform::Picture::dacBytes;

}  // namespace

PageHost::PageHost(platform::Machine& machine, bool realTime)
    : machine_(machine), realTime_(realTime), picture_(pixelBytes + dacBytes, 0) {
    cookie_io_functions_t functions{};
    functions.write = &PageHost::consoleWrite;
    consoleStream_ = fopencookie(this, "w", functions);
    if (consoleStream_ != nullptr) {
        // Unbuffered, so that a write reaches consoleWrite at once; in a buffer, start-up's
        // progress text would wait for a flush.
        setvbuf(consoleStream_, nullptr, _IONBF, 0);
    }
    startMs_ = page::nowMs();
    lastYieldMs_ = startMs_;
    page::clock(startMs_);
}

PageHost::~PageHost() {
    if (consoleStream_ != nullptr) {
        fclose(consoleStream_);
    }
}

// The bytes themselves are ignored, as showConsole reads the whole screen back from the console.
// Returning size reports them all as written; a smaller count would tell stdio that the write
// failed.
ssize_t PageHost::consoleWrite(void* host, const char* /*data*/, size_t size) {
    auto* self = static_cast<PageHost*>(host);
    self->showConsole();
    // Start-up writes its progress line between long stretches of work: let the page show it.
    self->yieldIfDue();
    return static_cast<ssize_t>(size);
}

void PageHost::showConsole() {
    const std::vector<std::string> lines = machine_.console().lines();
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) {
            text += '\n';
        }
        text += lines[i];
    }
    page::console(text.c_str(), static_cast<uint32_t>(lines.size() - 1),
                  machine_.console().column());
}

// Only queues: a key can arrive while the machine is suspended in page::sleepMs, so retrace()
// hands it over once the machine runs again.
void PageHost::queueKey(uint8_t scanCode, bool extended, bool release) {
    keys_.push_back({scanCode, extended, release});
}

void PageHost::retrace(const platform::Picture& picture) {
    bool changed = false;
    const bool textMode = picture.pixels == nullptr;
    if (!textMode) {
        // With no picture held the comparison is skipped, so the first picture after the start or
        // after text mode counts as changed even if its bytes match the old ones.
        changed = !havePicture_ || std::memcmp(picture_.data(), picture.pixels, pixelBytes) != 0 ||
                  std::memcmp(picture_.data() + pixelBytes, picture.dac, dacBytes) != 0;
        if (changed) {
            std::memcpy(picture_.data(), picture.pixels, pixelBytes);
            std::memcpy(picture_.data() + pixelBytes, picture.dac, dacBytes);
            havePicture_ = true;
        }
    } else {
        havePicture_ = false;
    }
    page::retrace(static_cast<uint32_t>(picture.frameNumber), picture.timeNs / 1e6, textMode,
                  changed);
    // Pacing comes before the keys, so those queued during its sleep still go in at this retrace.
    pace(picture.timeNs);
    for (const QueuedKey& key : keys_) {
        machine_.hostKey(key.scanCode, key.extended, key.release);
    }
    keys_.clear();
}

void PageHost::yieldIfDue() {
    const double now = page::nowMs();
    if (now - lastYieldMs_ >= yieldIntervalMs) {
        page::sleepMs(0);
        // Read again after the sleep, so the browser's own time does not count as work.
        lastYieldMs_ = page::nowMs();
    }
}

void PageHost::pace(uint64_t timeNs) {
    if (!realTime_) {
        yieldIfDue();
        return;
    }
    const double due = startMs_ + timeNs / 1e6;
    const double now = page::nowMs();
    // With startMs_ 1000 and a retrace at 500 ms, due is 1500; at 1800 the lag of 300 exceeds 250
    // and startMs_ becomes 1300. due keeps its old value, so no sleep follows.
    if (now > due + maxLagMs) {
        startMs_ = now - timeNs / 1e6;  // fell behind (a hidden tab): go on from here
        page::clock(startMs_);
    }
    if (due > now) {
        page::sleepMs(due - now);
        lastYieldMs_ = page::nowMs();
        return;
    }
    yieldIfDue();  // behind the page's clock: still never hold the page for long
}

}  // namespace web
