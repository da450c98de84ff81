// The calls the music system makes into an output driver, as one table of function pointers.
//
// Each driver defines one table (gusDriver in music/gus_driver.cpp, sbDriver in
// music/sb_driver.cpp) and fills the entries of its own path; the main sequence points
// soundDriver at the table of the chosen device before initMusic. The music code reaches the
// drivers only through this pointer, so it has no link dependency on them and tests can install
// a recording double.
//
// Which entries are called depends on initMusic's useSoundBlaster: 0 (Gravis UltraSound, or no
// device at all, which runs the Gravis path) uses the gus* entries, 1 the sb* entries. Entries of
// the other path may be null.
#pragma once

#include <cstdint>

struct SoundDriver {
    // Gravis path.

    // Resets the chip and silences all 32 voices; stopMusic calls it again at the end.
    void (*gusInit)();
    // One byte of sample memory (DRAM address 0..FFFFFFh): the silent block and the synthesis
    // effects' rewritten waveforms.
    void (*gusPokeDram)(uint32_t address, uint8_t value);
    // Decodes `length` delta-coded bytes (v(i) = v(i-1) + byte(i), v(-1) = 80h) and stores them
    // from `address` upwards; length 0 stores nothing.
    void (*gusUploadSample)(const uint8_t* data, uint32_t address, uint32_t length);
    // After the samples are loaded: active voices for channelCount (at least 14), every played
    // voice stopped and ramped to the near-silent level.
    void (*gusStartVoices)();
    // On the music tick where the voice's note starts: ramp its old sound down.
    void (*gusSilenceVoice)(uint32_t voice);
    // On the timer interrupt after every music tick: note starts, volumes, pans and pitches of
    // the records 0..channelCount - 1 that have played.
    void (*gusUpdateVoices)();

    // SoundBlaster path.

    // As gusUploadSample, into the mixer's sample region (the one given to initMusic).
    void (*sbStoreSample)(const uint8_t* data, uint32_t address, uint32_t length);
    // volumeTable = the identity 0..63.
    void (*sbLinearVolumes)();
    // startMusic / stopMusic on this path: the card's interrupt then drives the sequencer
    // (advanceSequencer) and the timer only feeds the hook (runTimerHook).
    void (*sbStart)();
    void (*sbStop)();
};

// The table in use; set by the main sequence from the chosen device (null until then).
extern const SoundDriver* soundDriver;

// The two drivers' tables.
extern const SoundDriver gusDriver;
extern const SoundDriver sbDriver;

// The device's sample memory in units of 256 KB, left by the driver's detection (gusDetect:
// 1..4, sbConfigure: 4); initMusic compares it with the module's requiredBanks. 0 until a
// driver has been detected.
extern uint8_t sampleMemoryBanks;
