// The music system's state: the channel records, the instruments, the order list, the
// sequencer's globals and the tables, which the drivers read while the music plays.
#pragma once

#include <cstdint>

inline constexpr uint32_t channelRecordCount = 32;
inline constexpr uint32_t instrumentSlotCount = 128;
inline constexpr uint32_t noteOffSlot = 100;  // the silent slot a note-off plays
inline constexpr uint32_t periodTableLength = 96;
inline constexpr uint32_t orderTableCapacity = 256;
inline constexpr uint32_t waveformCount = 256;
inline constexpr uint32_t waveformLength = 256;
inline constexpr uint32_t minimumPeriod = 113;
inline constexpr uint32_t maximumPeriod = 27392;
inline constexpr uint8_t notPlayedVolume = 0xFF;  // volume of a channel that has not played
inline constexpr uint8_t noTriggerTick = 0xFF;

// The silent block: 32 zero bytes at sample addresses 32..63 of every device.
inline constexpr uint32_t silentBlockAddress = 32;
inline constexpr uint32_t silentBlockLength = 32;

// One played channel. Positions in sample memory are byte addresses x 512; periods are in the
// unit of periodTable (larger = lower).
struct ChannelState {
    uint8_t pan;            // 0 (left) .. 15 (right); FFh for a record no map entry names
    uint8_t periodChanged;  // 1: the device's step must be recomputed
    uint8_t glissando;      // 1: slides E and F move in semitones
    uint32_t sampleStart;   // where the note starts (instrument start + sample offset)
    uint32_t loopStart;
    uint32_t sampleEnd;
    uint32_t pitchFactor;  // device step = pitchFactor / period
    uint8_t looped;
    uint8_t volume;        // 0..64; FFh: not played yet
    uint8_t outputVolume;  // volumeTable value for the current volume
    uint8_t baseVolume;    // before tremolo and tremor
    uint32_t basePeriod;   // before vibrato and arpeggio
    uint8_t note;          // 0..95, octave x 12 + semitone
    uint32_t period;       // period played
    uint8_t effect;        // effect number of this row, 0 = none
    uint8_t param;         // parameter in use for effect
    uint8_t comboSlide;    // volume slide of effects 11 and 12 on this row, 0 = none
    uint8_t comboSlideMemory;
    uint8_t paramMemory[23];  // last parameter given per effect number
    uint8_t arpeggioStep;     // 0..2
    uint8_t vibratoPos;
    uint8_t tremoloPos;
    uint8_t continued;  // 1: the effect continues with its remembered parameter
    uint32_t portaTarget;
    uint8_t portaUp;  // 1: portaTarget is below period (the pitch rises)
    uint8_t tremorOff;
    int8_t tremorCount;
    uint8_t retrigCount;
    uint8_t triggerTick;  // tick of this row on which the note (re)starts; FFh = none
    uint8_t mixActive;    // software mixer: 1 while the sample sounds
    uint32_t mixPosition;
    uint32_t mixStep;
    uint8_t synthWave;  // waveform bank selector (>> 2)
    uint8_t synthStretch;
    uint8_t synthGain;
};

// Records 0..channelCount - 1 play; the sink takes the entries of unplayed pattern channels.
extern ChannelState channelStates[channelRecordCount];
extern ChannelState sinkChannel;

// The instruments 1..128 (slot i at index i - 1); numbers above the module's count and slot 100
// (the note-off) hold the silent instrument.
struct InstrumentSlot {
    uint32_t start;
    uint32_t loopStart;
    uint32_t end;
    uint32_t pitchFactor;
    uint8_t looped;
    uint8_t volume;
};
extern InstrumentSlot instrumentSlots[instrumentSlotCount];

// Pattern channel -> the record that plays it (the sink for unplayed channels).
extern ChannelState* channelMap[32];

// The order list: per entry the offset of its pattern's rows in the pattern region, or one of
// the two markers (module_format::skipMarker, endMarker).
struct OrderTable {
    uint32_t count;
    uint32_t entries[orderTableCapacity];
};
extern OrderTable orderTable;
inline constexpr uint16_t beforeFirstOrder = 0xFFFF;  // orderCursor before entry 0

// Volume index 0..63 -> device volume value: logarithmic for the Gravis UltraSound, the
// identity for the SoundBlaster (sbLinearVolumes).
extern uint8_t volumeTable[64];
// The Gravis table (upper 8 bits of the chip's logarithmic volume), which initMusic puts in
// volumeTable on the Gravis path.
extern const uint8_t gusVolumeTable[64];

// Called on every timer interrupt; null = none.
using TimerHook = void (*)();

// The sequencer's global state.
struct SequencerState {
    uint32_t channelCount;
    uint8_t speed;  // ticks per row
    uint8_t tempo;  // music ticks per second = 2 x tempo / 5
    uint8_t tempoChanged;
    uint8_t speedCounter;   // ticks left in the current row
    uint8_t tickInRow;      // 0 on the tick that reads a row
    uint8_t jumpDone;       // a jump or break was taken on this row
    int8_t patternDelay;    // row repeats still to come; -1 = none
    uint8_t globalVolume;   // 0..64
    uint16_t masterVolume;  // 0..255
    uint8_t panEnabled;
    int8_t interruptCountdown;  // Gravis path: timer interrupts left until the next music tick
    uint8_t rowInPattern;       // 0..63
    uint16_t orderCursor;       // index into orderTable; beforeFirstOrder before entry 0
    const uint8_t* rowCursor;   // read position in the current pattern's rows
    const int16_t* vibratoWaveform;
    const int16_t* tremoloWaveform;
    uint32_t rowPeriod;  // scratch: period of the note being read, 0 = none
    TimerHook timerHook;
};
extern SequencerState sequencer;

// Whether the channel's note (re)starts on this tick. FFh means no start, so it never matches
// tick 255 of a 256-tick row (speed 0).
inline bool noteStartsThisTick(const ChannelState& channel) {
    return channel.triggerTick != noTriggerTick && channel.triggerTick == sequencer.tickInRow;
}

// What initMusic was given, kept for the drivers and the synthesis effects.
struct MusicRegions {
    uint8_t* module;         // the module copy; the waveform bank once loading is done
    uint8_t* patternRegion;  // 64 KB: copies of the patterns' rows
    uint8_t* sampleRegion;   // 64 KB: the software mixer's sample memory
    uint32_t dmaLinear;      // the DMA page (SoundBlaster only)
    uint32_t dmaPhysical;
    uint8_t useSoundBlaster;  // 1: SoundBlaster path, 0: Gravis path (also without a device)
    uint8_t loaded;           // 1 once initMusic has succeeded (until stopMusic)
    uint8_t clockTempo;       // the module's tempo, which the timer keeps even when not loaded
};
extern MusicRegions musicRegions;

// Tables built by initMusic.
extern uint32_t periodTable[periodTableLength];
extern int16_t modWaveforms[4][64];  // sine, ramp, square, random
