// A recorded run as the video command reads it: the pictures of frames.txt and the WAV files of
// sound.txt, all in machine time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace introtool {

struct RecordedFrame {
    uint64_t retrace = 0;  // the retrace number, the picture's name
    uint64_t timeNs = 0;   // machine time of the retrace
    std::string picture;   // DIR/NNNNNN.png
};

struct RecordedSound {
    std::string path;
    uint64_t firstSampleNs = 0;  // machine time of the file's first sample
    uint32_t sampleRate = 0;
    uint64_t frames = 0;  // sample frames in the file
};

struct RecordedRun {
    std::vector<RecordedFrame> frames;  // at least one, in time order
    std::vector<RecordedSound> sounds;  // none when the run had no sound
    double retraceNs = 0;               // the retrace period the frames show

    // The video's frames, one per retrace from the first picture's: up to one retrace after the
    // last picture, or to the end of the sound when that is later.
    uint64_t frameCount() const;
    double framesPerSecond() const;
    // The video's length in samples at `rate`.
    uint64_t lengthSamples(uint32_t rate) const;
    // Where sound file i starts in the video, in samples at `rate` (negative: before it).
    int64_t soundOffsetSamples(size_t i, uint32_t rate) const;
};

// Reads DIR/frames.txt and DIR/sound.txt; throws ToolError naming the file and the line.
RecordedRun readRecordedRun(const std::string& directory);

}  // namespace introtool
