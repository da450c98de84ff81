// What the show fixes for its scene N (1..3), for the tools that make a description into one of
// its scenes: the camera it looks through and the frames the scene spans to last its part.
#pragma once

#include <cstdint>

#include "intro/scene_player.h"
#include "intro/timeline.h"

namespace scenec {

struct ShowScene {
    uint32_t camera;     // the master camera's object number
    uint32_t frameRate;  // keyframer frames per tick, 16.16
    uint32_t ticks;      // the part's nominal length
    uint32_t frames;     // the fewest frames that last it (from frame START to START + frames)
};

inline ShowScene showScene(int scene) {
    const uint32_t ticks[3] = {partLength::scene1, partLength::scene2, partLength::scene3};
    ShowScene s{sceneMasterCameras[scene - 1], sceneFrameRates[scene - 1], ticks[scene - 1], 0};
    s.frames = static_cast<uint32_t>((uint64_t{s.ticks} * s.frameRate + 65535) >> 16);
    return s;
}

// The ticks the frames START..END last in the show at `frameRate`.
inline uint32_t ticksOfFrames(uint32_t start, uint32_t end, uint32_t frameRate) {
    return sceneLength(SceneRange{start << 16, end << 16}, frameRate);
}

}  // namespace scenec
