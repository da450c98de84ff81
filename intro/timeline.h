// The five parts of the show in their order, with their nominal lengths in ticks.
#pragma once

#include <cstdint>

namespace partLength {

inline constexpr uint32_t scene1 = 24576;  // frames 0..150 at 400/65536 frame per tick
inline constexpr uint32_t effectA = 12250;
inline constexpr uint32_t scene2 = 23860;  // frames 0..150 at 412/65536
inline constexpr uint32_t effectB = 10000;
inline constexpr uint32_t scene3 = 25700;  // frames 0..200 at 510/65536
inline constexpr uint32_t show = scene1 + effectA + scene2 + effectB + scene3;  // 96,386

}  // namespace partLength

// partStartTick at the start of each part, in their order, and at the show's end.
inline constexpr uint32_t partOrigins[6] = {
    0,
    partLength::scene1,
    partLength::scene1 + partLength::effectA,
    partLength::scene1 + partLength::effectA + partLength::scene2,
    partLength::show - partLength::scene3,
    partLength::show,
};

// Plays the five parts in order, each from partStartTick, and returns after the last.
void playTimeline();
