// Draws the window's pictures on a thread of its own, so that neither the renderer's work nor
// a wait for the display's vertical sync holds the machine's thread.
//
// The machine's thread hands over each new picture (320x200 palette indices and the 6-bit DAC)
// with a sequence number; one
// that the drawing thread has not taken yet is replaced by the next, so the display always gets
// the latest complete picture, at most one per refresh when the renderer waits for vsync. The
// drawing thread owns the renderer: it scales the picture up by whole numbers into a texture
// of at least the picture area's size (sharp pixels), then down to the area with linear
// filtering, so every row has the same height. Nothing is drawn while nothing new comes.
#pragma once

#include <SDL.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "linux/command_line.h"
#include "pc/machine.h"

namespace platform::host {

inline constexpr int pictureWidth = Picture::width;
inline constexpr int pictureHeight = Picture::height;
inline constexpr size_t picturePixels = size_t{pictureWidth} * pictureHeight;
// Mode 13h fills a 4:3 screen: 320 x 240 square pixels.
inline constexpr int displayWidth = 320;
inline constexpr int displayHeight = 240;

// The area of a window of that size that the picture fills.
SDL_Rect pictureArea(int outputWidth, int outputHeight, PictureFit fit);

class Presenter {
  public:
    // nullptr when no renderer can draw into the window.
    static std::unique_ptr<Presenter> start(SDL_Window* window, PictureFit fit);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // A picture (picturePixels palette indices, 256 x 3 DAC components) to draw; pixels nullptr
    // for an empty window (text mode).
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t sequence);
    // The window changed size or was uncovered: draw the last picture again.
    void redraw();
    // The sequence numbers of the pictures drawn since the last call, oldest first.
    std::vector<uint64_t> takeDrawn();
    uint64_t picturesDrawn();

  private:
    Presenter(SDL_Window* window, PictureFit fit);
    void run();
    bool setUp();
    void draw();
    void tearDown();

    SDL_Window* window_;
    PictureFit fit_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // Shared with the machine's thread, under the mutex.
    std::vector<uint8_t> handed_;  // pixels, then the DAC
    bool handedEmpty_ = false;
    bool haveHanded_ = false;
    uint64_t handedSequence_ = 0;
    bool redrawWanted_ = false;
    bool quit_ = false;
    int started_ = 0;  // 1 running, -1 failed
    std::vector<uint64_t> drawn_;
    uint64_t drawnCount_ = 0;

    // The drawing thread's own.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;    // the picture, 320x200
    SDL_Texture* magnified_ = nullptr;  // the picture scaled up by whole numbers
    int magnifiedWidth_ = 0;
    int magnifiedHeight_ = 0;
    bool targets_ = false;  // the renderer can draw into textures
    bool empty_ = true;     // nothing to show (text mode, or no picture yet)
    std::thread thread_;
};

}  // namespace platform::host
