// The sequencer and its timer: row reading, tick counting, note starts, and the interval timer
// that drives the Gravis path and the show's clock.
#include "music/sequencer.h"

#include "hardware/pic.h"
#include "hardware/pit.h"
#include "music/effects.h"
#include "music/module_format.h"
#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/pattern_position.h"
#include "music/sound_driver.h"
#include "platform/ports.h"
#include "pmi/services.h"

namespace {

constexpr uint8_t timerVector = pmi::masterIrqVector;  // IRQ 0
namespace pic = hardware::pic;
namespace pit = hardware::pit;
// Channel 0, low then high byte, square wave, binary.
constexpr uint8_t squareWaveControl =
    pit::ControlWord{0, pit::Access::lowThenHigh, pit::squareWaveMode, false}.encode();
static_assert(squareWaveControl == 0x36);
constexpr uint8_t fallbackTempo = 125;

pmi::InterruptHandler savedTimerVector = nullptr;

// Whether the timer's vector is ours: asked of the vector itself, not kept in a flag, so that a
// run cut off with it set (a host that runs the show again in one process) does not leave the
// next machine without the timer.
bool timerInstalled() {
    return pmi::getVector(timerVector) == timerInterrupt;
}

// Disables interrupts and gives back whether they were enabled.
bool enterCritical() {
    const bool enabled = platform::interruptsEnabled();
    platform::disableInterrupts();
    return enabled;
}
void leaveCritical(bool enabled) {
    if (enabled) {
        platform::enableInterrupts();
    }
}

// The tempo the timer runs at: the module's, even when loading failed.
uint8_t startTempo() {
    if (musicRegions.loaded) {
        return sequencer.tempo;
    }
    return musicRegions.clockTempo != 0 ? musicRegions.clockTempo : fallbackTempo;
}

// The instrument's sample and volume on the channel; numbers beyond the 128 slots play the
// silent instrument.
void setInstrument(ChannelState& r, uint8_t instrument) {
    const InstrumentSlot& slot =
        instrumentSlots[(instrument <= instrumentSlotCount ? instrument : noteOffSlot) - 1];
    r.sampleStart = slot.start;
    r.loopStart = slot.loopStart;
    r.sampleEnd = slot.end;
    r.pitchFactor = slot.pitchFactor;
    r.looped = slot.looped;
    r.volume = r.baseVolume = slot.volume;
}

// An entry's note and instrument: the note starts on tick 0 at the row's period.
void readNote(ChannelState& r, const uint8_t*& cursor) {
    uint8_t n = *cursor++;
    uint8_t instrument = *cursor++;
    if (n == module_format::noteRepeat) {
        n = static_cast<uint8_t>((r.note / 12) * 16 + r.note % 12);
    }
    if (n == module_format::noteOff) {
        instrument = noteOffSlot;
        n = 0;
    }
    uint32_t note = (n >> 4) * 12u + (n & 0x0Fu);
    if (note >= periodTableLength) {
        note = periodTableLength - 1;
    }
    r.note = static_cast<uint8_t>(note);
    sequencer.rowPeriod = periodTable[note];
    if (instrument != 0) {
        setInstrument(r, instrument);
    }
    r.triggerTick = 0;
}

// One entry of a row: its channel, then what its flags say it holds.
void readEntry(uint8_t what, const uint8_t*& cursor) {
    ChannelState& r = *channelMap[what & module_format::entryChannelMask];
    sequencer.rowPeriod = 0;
    bool volumeSet = false;

    if (what & module_format::entryHasNote) {
        readNote(r, cursor);
        volumeSet = true;
    }

    if (what & module_format::entryHasVolume) {
        uint8_t v = *cursor++;
        if (r.volume != notPlayedVolume) {
            r.volume = r.baseVolume = v <= 64 ? v : 64;
            volumeSet = true;
        }
    }

    if (what & module_format::entryHasEffect) {
        uint8_t e = *cursor++;
        const uint8_t p = *cursor++;
        if (e >= module_format::effectCount) {
            e = module_format::effectNone;
        }
        r.continued = 0;
        r.effect = e;
        switch (e) {
            case module_format::effectTonePortaSlide:
            case module_format::effectTonePorta:
                if (e == module_format::effectTonePortaSlide) {
                    r.effect = module_format::effectTonePorta;
                    r.param = r.paramMemory[module_format::effectTonePorta];
                    r.comboSlide = p != 0 ? p : r.comboSlideMemory;
                    r.continued = 1;
                } else if (p != 0) {
                    r.param = r.paramMemory[e] = p;
                } else {
                    r.param = r.paramMemory[e];
                    r.continued = 1;
                }
                // The note is slid to, not restarted.
                r.triggerTick = noTriggerTick;
                if (sequencer.rowPeriod != 0) {
                    r.portaTarget = sequencer.rowPeriod;
                    r.portaUp = sequencer.rowPeriod < r.period ? 1 : 0;
                    sequencer.rowPeriod = 0;
                }
                break;
            case module_format::effectVibratoSlide:
                r.effect = module_format::effectVibrato;
                r.param = r.paramMemory[module_format::effectVibrato];
                r.comboSlide = p != 0 ? p : r.comboSlideMemory;
                r.continued = 1;
                break;
            default: {
                const char letter = module_format::effectLetters[e];
                if (letter >= 'A' && letter <= 'Z' && p == 0) {
                    r.param = r.paramMemory[e];
                    r.continued = 1;
                } else {
                    r.param = r.paramMemory[e] = p;
                }
                break;
            }
        }
    }

    if (sequencer.rowPeriod != 0) {
        r.period = r.basePeriod = sequencer.rowPeriod;
    }
    if (volumeSet) {
        updateOutputVolume(r);
    }
}

}  // namespace

void processRow() {
    if (sequencer.rowInPattern + 1 == static_cast<int>(module_format::rowsPerPattern)) {
        stepToNextOrder();
        sequencer.rowInPattern = 0;
    } else {
        ++sequencer.rowInPattern;
    }
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        ChannelState& channel = channelStates[i];
        channel.triggerTick = noTriggerTick;
        channel.periodChanged = 0;
        if (channel.comboSlide != 0) {
            channel.comboSlideMemory = channel.comboSlide;
            channel.comboSlide = 0;
        }
        channel.effect = module_format::effectNone;
    }
    const uint8_t* cursor = sequencer.rowCursor;
    for (uint8_t what = *cursor++; what != 0; what = *cursor++) {
        readEntry(what, cursor);
    }
    sequencer.rowCursor = cursor;
}

void advanceSequencer() {
    ++sequencer.tickInRow;
    if (--sequencer.speedCounter == 0) {
        sequencer.speedCounter = sequencer.speed;
        sequencer.tickInRow = 0;
        if (--sequencer.patternDelay < 0) {
            sequencer.patternDelay = -1;
            sequencer.jumpDone = 0;
            processRow();
        }
    }
    processEffects();
}

void musicTick() {
    advanceSequencer();
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        if (noteStartsThisTick(channelStates[i])) {
            soundDriver->gusSilenceVoice(i);
        }
    }
}

// Channel 0 in mode 3 with the low 16 bits of the count (0 = 65,536).
void programTimer(uint32_t count) {
    platform::outPort8(pit::controlPort, squareWaveControl);
    platform::outPort8(pit::channel0Port, static_cast<uint8_t>(count));
    platform::outPort8(pit::channel0Port, static_cast<uint8_t>(count >> 8));
}

void setTimerRate(uint8_t tempo) {
    programTimer(timerDivisorNumerator / (tempo != 0 ? tempo : 1));
}

void timerInterrupt() {
    // Without a loaded module the timer only keeps the show's clock.
    if (musicRegions.loaded) {
        --sequencer.interruptCountdown;
        if (sequencer.interruptCountdown == 0) {
            musicTick();
        } else if (sequencer.interruptCountdown == -1) {
            sequencer.interruptCountdown = 15;
            if (sequencer.tempoChanged == 1) {
                setTimerRate(sequencer.tempo);
                sequencer.tempoChanged = 0;
                sequencer.interruptCountdown = 16;
            }
            soundDriver->gusUpdateVoices();
        }
    }
    runTimerHook();
    platform::outPort8(pic::masterCommandPort, pic::nonSpecificEndOfInterrupt);
}

void setTimerHook(TimerHook hook) {
    const bool enabled = enterCritical();
    sequencer.timerHook = hook;
    leaveCritical(enabled);
}

void startMusic() {
    if (musicRegions.loaded && musicRegions.useSoundBlaster) {
        soundDriver->sbStart();
        return;
    }
    const bool enabled = enterCritical();
    if (!timerInstalled()) {
        savedTimerVector = pmi::getVector(timerVector);
        pmi::setVector(timerVector, timerInterrupt);
    }
    setTimerRate(startTempo());
    leaveCritical(enabled);
}

void stopMusic() {
    // The music is over: a later start without another initMusic only runs the clock.
    if (musicRegions.loaded && musicRegions.useSoundBlaster) {
        soundDriver->sbStop();
        musicRegions.loaded = 0;
        return;
    }
    const bool enabled = enterCritical();
    musicRegions.loaded = 0;
    if (timerInstalled()) {
        pmi::setVector(timerVector, savedTimerVector);
    }
    // Count 0: 65,536, the standard 18.2 interrupts per second.
    programTimer(0);
    if (soundDriver != nullptr && soundDriver->gusInit != nullptr) {
        soundDriver->gusInit();
    }
    leaveCritical(enabled);
}
