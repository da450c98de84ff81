// The sequencer and the interval timer: playback's start and stop, the music tick, the timer's
// rate and handler, the hook the show's clock hangs on.
#pragma once

#include <cstdint>

#include "music/music_state.h"

// Playback through the chosen path; stopMusic restores the timer's vector and standard rate and
// silences the device. After stopMusic the module counts as unloaded: a later startMusic without
// initMusic runs only the timer and its hook.
void startMusic();
void stopMusic();

// With interrupts disabled: the routine called on every timer interrupt (null = none).
void setTimerHook(TimerHook hook);

// Interval timer channel 0 at 6.4 x tempo interrupts per second: divisor 186434 / tempo.
void setTimerRate(uint8_t tempo);
inline constexpr uint32_t timerDivisorNumerator = 186434;

// The Gravis path's handler on vector F0h: a music tick every 16 interrupts (17 after a tempo
// change), the voice update on the one after, the hook on every one.
void timerInterrupt();

// Calls timerHook if one is set (the SoundBlaster path's timer handler uses it too).
inline void runTimerHook() {
    if (sequencer.timerHook != nullptr) {
        sequencer.timerHook();
    }
}

// One music tick: tick and row counting with processRow when due, then processEffects
// (the SoundBlaster mixer calls this and starts its notes itself).
void advanceSequencer();
// One music tick on the Gravis path: advanceSequencer, then gusSilenceVoice for each note that
// starts on this tick.
void musicTick();

// A row read on the tick that reads one: its notes, instruments and effects into the records.
void processRow();
