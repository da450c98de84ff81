// processEffects: the effect commands of every playing channel on every music tick, and the
// synthesis effects that rewrite a playing sample's first 256 bytes.
#include "music/effects.h"

#include "core/data_space.h"
#include "music/init_music.h"
#include "music/module_format.h"
#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/pattern_position.h"
#include "music/sound_driver.h"

namespace {

using Handler = void (*)(ChannelState&, uint8_t);

// Both tables are indexed by the high nibble of the retrigger parameter. The scale counts in
// sixteenths, 0 meaning no scaling: entry 6 turns volume 40 into 40 * 10 >> 4 = 25.
constexpr int8_t retrigAdd[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
constexpr uint8_t retrigScale[16] = {0, 0, 0, 0, 0, 0, 10, 8, 0, 0, 0, 0, 0, 0, 24, 32};

uint8_t high(uint8_t param) {
    return param >> 4;
}
uint8_t low(uint8_t param) {
    return param & 0x0F;
}
bool firstTick() {
    return sequencer.tickInRow == 0;
}
// A channel that has not played holds a marker in its volume field, not a level. Volume effects
// test this first, or they would do arithmetic on the marker.
bool played(const ChannelState& r) {
    return r.volume != notPlayedVolume;
}

// Takes an int so that a slide below 0 or above 64 is still visible here, before the value is
// narrowed to a byte.
uint8_t clampVolume(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 64 ? 64 : value);
}
// The comparison is signed: a swing that goes below zero must end at the minimum, not wrap to a
// huge period.
uint32_t clampPeriod(int32_t value) {
    if (value < static_cast<int32_t>(minimumPeriod)) {
        return minimumPeriod;
    }
    if (value > static_cast<int32_t>(maximumPeriod)) {
        return maximumPeriod;
    }
    return static_cast<uint32_t>(value);
}
uint32_t notePeriod(int note) {
    return periodTable[note < 0 ? 0 : note > 95 ? 95 : note];
}

// A change of the volume as set by notes and slides: base volume and output follow.
void setVolume(ChannelState& r, int value) {
    r.volume = r.baseVolume = clampVolume(value);
    updateOutputVolume(r);
}
// A change that leaves the base volume (tremolo, tremor, note cut keeps its own rule).
void setPlayedVolume(ChannelState& r, int value) {
    r.volume = clampVolume(value);
    updateOutputVolume(r);
}
// Leaves basePeriod alone, so vibrato and arpeggio move the pitch only for the moment. Slides that
// are meant to last set basePeriod themselves.
void setPeriod(ChannelState& r, uint32_t period) {
    r.period = period;
    r.periodChanged = 1;
}

void nothing(ChannelState&, uint8_t) {}

void setSpeed(ChannelState&, uint8_t param) {
    if (firstTick()) {
        sequencer.speed = sequencer.speedCounter = param;
    }
}

// The first jump or break wins, as both test and set the same flag. Row 63 makes the pattern count
// as finished, and the order is stored one below its target; parameter 0 wraps to FFFFh.
void positionJump(ChannelState&, uint8_t param) {
    if (sequencer.jumpDone) {
        return;
    }
    sequencer.jumpDone = 1;
    sequencer.rowInPattern = 63;
    sequencer.orderCursor = static_cast<uint16_t>(param - 1);
}

void patternBreak(ChannelState&, uint8_t param) {
    if (sequencer.jumpDone) {
        return;
    }
    sequencer.jumpDone = 1;
    // The nibbles are read as decimal digits: 32h means row 32, not 50.
    const uint32_t target = high(param) * 10u + low(param);
    // Targets past the pattern's 64 rows continue at row 0, as a break with parameter 0.
    if (target == 0 || target >= module_format::rowsPerPattern) {
        sequencer.rowInPattern = 63;
        return;
    }
    // The order is stepped first because the rows are skipped from the row cursor, which must
    // already stand in the new pattern. The row number is kept one below the target: for row 32 it
    // becomes 31.
    stepToNextOrder();
    sequencer.rowCursor = skipPackedRows(sequencer.rowCursor, target);
    sequencer.rowInPattern = static_cast<uint8_t>(target - 1);
}

void volumeSlide(ChannelState& r, uint8_t param) {
    if (!played(r)) {
        return;
    }
    const uint8_t x = high(param), y = low(param);
    // The order of these tests decides the ambiguous parameters. FFh is full volume, not a fine
    // slide; 0Fh slides down by 15 on every tick but the first, since x == 0 is tested before y ==
    // 0Fh; F0h is a fine slide down by 0. Two other nonzero nibbles, such as 23h, change nothing.
    if (param == 0xFF) {
        setVolume(r, 64);
    } else if (x == 0) {
        if (!firstTick()) {
            setVolume(r, r.volume - y);
        }
    } else if (x == 0x0F) {
        if (firstTick()) {
            setVolume(r, r.volume - y);
        }
    } else if (y == 0) {
        if (!firstTick()) {
            setVolume(r, r.volume + x);
        }
    } else if (y == 0x0F) {
        if (firstTick()) {
            setVolume(r, r.volume + x);
        }
    }
}

// Portamento down (direction +1, larger periods) and up (-1).
void portamento(ChannelState& r, uint8_t param, int direction) {
    const uint8_t y = low(param);
    const bool extraFine = param >= 0xE0 && param < 0xF0;
    // With glissando on, the slide moves in whole notes instead of periods. The extra fine range
    // E0h..EFh is left out and still slides by period.
    if (r.glissando == 1 && !extraFine) {
        int steps = 0;
        if (param < 0xE0) {
            steps = firstTick() ? 0 : param;
        } else {
            steps = firstTick() ? y : 0;
        }
        // A larger period is a lower note, so the sign is turned: portamento down subtracts the
        // steps from the note.
        int note = r.note + direction * -steps;
        note = note < 0 ? 0 : note > 95 ? 95 : note;
        r.note = static_cast<uint8_t>(note);
        r.period = r.basePeriod = notePeriod(note);
        r.periodChanged = 1;
        return;
    }
    // Three ranges: 10h adds 64 on each tick after the first, F3h adds 12 once on the first tick,
    // and E3h adds 3 once.
    int32_t change = 0;
    if (param < 0xE0) {
        change = firstTick() ? 0 : 4 * param;
    } else if (extraFine) {
        change = firstTick() ? y : 0;
    } else {
        change = firstTick() ? 4 * y : 0;
    }
    int32_t period = static_cast<int32_t>(r.period) + direction * change;
    if (direction > 0 && period > static_cast<int32_t>(maximumPeriod)) {
        period = maximumPeriod;
    }
    if (direction < 0 && period < static_cast<int32_t>(minimumPeriod)) {
        period = minimumPeriod;
    }
    // The base period follows, so a later vibrato swings around the pitch the slide reached.
    r.period = r.basePeriod = static_cast<uint32_t>(period);
    r.periodChanged = 1;
}
void portamentoDown(ChannelState& r, uint8_t param) {
    portamento(r, param, +1);
}
void portamentoUp(ChannelState& r, uint8_t param) {
    portamento(r, param, -1);
}

void tonePortamento(ChannelState& r, uint8_t param) {
    // Without a target (no note given yet) there is nothing to slide to.
    if (firstTick() || r.portaTarget == 0) {
        return;
    }
    if (r.portaUp) {
        const uint32_t step = 4u * param;
        // Comparing with target plus step keeps the unsigned subtraction from passing the target:
        // period 1000, target 990 and step 16 end at 990 exactly.
        r.period = r.period > r.portaTarget + step ? r.period - step : r.portaTarget;
    } else {
        const uint32_t step = 4u * (param + 1u);
        r.period = r.period + step < r.portaTarget ? r.period + step : r.portaTarget;
    }
    r.basePeriod = r.period;
    r.periodChanged = 1;
}

void vibratoWithShift(ChannelState& r, uint8_t param, int shift) {
    // The position counts half steps, so 128 counts are one pass through the 64 entries. The byte
    // wraps at 256, two whole passes, without a jump in the wave.
    const int16_t wave = sequencer.vibratoWaveform[(r.vibratoPos >> 1) & 63];
    const int16_t product = static_cast<int16_t>(wave * low(param));
    // The offset is added to the base period, not the current one, so the swing does not pile up
    // from tick to tick. A product of 320 moves the period by 10 with shift 5, by 2 with shift 7.
    setPeriod(r, clampPeriod(static_cast<int32_t>(r.basePeriod) + (product >> shift)));
    r.vibratoPos = static_cast<uint8_t>(r.vibratoPos + high(param));
}
void vibrato(ChannelState& r, uint8_t param) {
    vibratoWithShift(r, param, 5);
}
void fineVibrato(ChannelState& r, uint8_t param) {
    vibratoWithShift(r, param, 7);
}

void tremor(ChannelState& r, uint8_t param) {
    if (!played(r)) {
        return;
    }
    // A fresh effect starts in the sounding phase; a continued one keeps its phase and count
    // across the row.
    if (!r.continued && firstTick()) {
        r.tremorOff = 0;
        r.tremorCount = static_cast<int8_t>(high(param));
        return;
    }
    // A phase ends when the count falls below zero, so it lasts one tick more than its nibble: 31h
    // sounds for four ticks and is silent for two.
    if (--r.tremorCount >= 0) {
        return;
    }
    r.tremorOff ^= 1;
    if (r.tremorOff) {
        r.tremorCount = static_cast<int8_t>(low(param));
        setPlayedVolume(r, 0);
    } else {
        r.tremorCount = static_cast<int8_t>(high(param));
        // The silent phase left the base volume untouched, which is what makes this return
        // possible.
        setPlayedVolume(r, r.baseVolume);
    }
}

void arpeggio(ChannelState& r, uint8_t param) {
    if (firstTick()) {
        r.arpeggioStep = 0;
    }
    // The plain note comes last: 47h plays the note +4, then +7, then +0. Notes above 95 are held
    // there by notePeriod.
    const uint8_t offsets[3] = {high(param), low(param), 0};
    setPeriod(r, notePeriod(r.note + offsets[r.arpeggioStep % 3]));
    r.arpeggioStep = r.arpeggioStep >= 2 ? 0 : r.arpeggioStep + 1;
}

void sampleOffset(ChannelState& r, uint8_t param) {
    if (firstTick()) {
        // The parameter counts blocks of 256 sample positions: 12h skips 4608. As this adds to the
        // start, it must run only once a row.
        r.sampleStart += uint32_t{param} << (8 + module_format::positionShift);
    }
}

void retrigger(ChannelState& r, uint8_t param) {
    if (!played(r)) {
        return;
    }
    const uint8_t x = high(param), y = low(param);
    if (!r.continued && firstTick()) {
        r.retrigCount = y;
        return;
    }
    // The count was loaded on the first tick, so with y = 3 the note restarts on tick 3, then
    // every third tick.
    if (--r.retrigCount != 0) {
        return;
    }
    r.triggerTick = sequencer.tickInRow;
    r.retrigCount = y;
    // The volume change also sets the base volume, so it builds up with each restart. At volume
    // 40, x = 7 gives 20, and x = 15 gives 80, held to 64.
    int v = r.volume;
    if (retrigScale[x] != 0) {
        v = (v * retrigScale[x]) >> 4;
    }
    setVolume(r, v + retrigAdd[x]);
}

void tremolo(ChannelState& r, uint8_t param) {
    if (!played(r)) {
        return;
    }
    const int16_t wave = sequencer.tremoloWaveform[(r.tremoloPos >> 1) & 63];
    const int16_t product = static_cast<int16_t>(wave * low(param));
    // The swing starts from the base volume each time, so the level does not drift; a product of
    // 640 adds 5.
    setPlayedVolume(r, r.baseVolume + (product >> 7));
    r.tremoloPos = static_cast<uint8_t>(r.tremoloPos + high(param));
}

void setTempo(ChannelState&, uint8_t param) {
    // Tempo 0 is replaced by 1, so the stored tempo is never zero.
    sequencer.tempo = param != 0 ? param : 1;
    sequencer.tempoChanged = 1;
}

void globalVolume(ChannelState&, uint8_t param) {
    // Stored before the loop, so the outputs are worked out again with the new value in place.
    // Channels that have not played are passed over.
    sequencer.globalVolume = param;
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        if (played(channelStates[i])) {
            updateOutputVolume(channelStates[i]);
        }
    }
}

// The synthesis: a bank waveform, run s times faster through the first 256 / s bytes, times a
// wrap-around gain, written over the first 256 bytes of the channel's sample.
void synthesize(const ChannelState& r) {
    // The low two bits of the parameter are dropped: 0..3 select the first waveform, 4..7 the
    // second.
    const int8_t* source = waveformBank() + (r.synthWave >> 2) * waveformLength;
    uint8_t* out = regionAt<uint8_t>(region::synthesisScratch);
    // Parameter 0 means factor 1, and FFh wraps to 0: a stretch of 0 repeats the first waveform
    // byte throughout, a gain of 0 writes only zeros.
    const uint32_t stretch = (r.synthStretch + 1u) & 0xFF;
    const uint32_t gain = (r.synthGain + 1u) & 0xFF;
    for (uint32_t n = 0; n < waveformLength; ++n) {
        const uint32_t from = n * stretch;
        // Past the waveform's end the output is zero: with stretch 2, bytes 128..255 are. The
        // product keeps its low eight bits, so 100 times 3 becomes 44.
        const uint8_t value = from < waveformLength ? static_cast<uint8_t>(source[from]) : 0;
        out[n] = static_cast<uint8_t>(value * gain);
    }
    const uint32_t address = r.sampleStart >> module_format::positionShift;
    if (musicRegions.useSoundBlaster) {
        // The mixer's sample memory is one 64 KB region.
        if (address + waveformLength <= region::musicRegionSize) {
            for (uint32_t n = 0; n < waveformLength; ++n) {
                musicRegions.sampleRegion[address + n] = out[n];
            }
        }
        return;
    }
    // Without the Sound Blaster mixer the samples lie in the card's own memory, which is reached
    // one byte at a time through the driver.
    for (uint32_t n = 0; n < waveformLength; ++n) {
        soundDriver->gusPokeDram(address + n, out[n]);
    }
}
// Each of the three synthesis effects stores its own parameter and rebuilds with the other two as
// last set. The source is the waveform bank, not the sample, so repeating this on every tick gives
// the same bytes.
void synthWave(ChannelState& r, uint8_t param) {
    r.synthWave = param;
    synthesize(r);
}
void synthStretch(ChannelState& r, uint8_t param) {
    r.synthStretch = param;
    synthesize(r);
}
void synthGain(ChannelState& r, uint8_t param) {
    r.synthGain = param;
    synthesize(r);
}

// The S sub-commands, with the low nibble.
void setGlissando(ChannelState& r, uint8_t y) {
    // Portamento tests for exactly 1, so other values leave the slide smooth.
    r.glissando = y;
}
void setVibratoWaveform(ChannelState&, uint8_t y) {
    // The waveform belongs to the sequencer, not the channel: a change here alters the vibrato of
    // all channels. Only the low two bits choose.
    sequencer.vibratoWaveform = modWaveforms[y & 3];
}
void setTremoloWaveform(ChannelState&, uint8_t y) {
    sequencer.tremoloWaveform = modWaveforms[y & 3];
}
void setPan(ChannelState& r, uint8_t y) {
    if (sequencer.panEnabled) {
        r.pan = y;
    }
}
void noteCut(ChannelState& r, uint8_t y) {
    if (sequencer.tickInRow == y) {
        // The base volume is cleared too, so tremor cannot bring the cut note back.
        setVolume(r, 0);
    }
}
void noteDelay(ChannelState& r, uint8_t y) {
    if (firstTick()) {
        r.triggerTick = y;
    }
}
void patternDelay(ChannelState&, uint8_t y) {
    // -1 means that no delay is set. The first delay wins, and repeats on later ticks do not
    // restart it.
    if (sequencer.patternDelay == -1) {
        sequencer.patternDelay = static_cast<int8_t>(y);
    }
}

// Declared ahead because the table names this function and the function looks in the table.
void special(ChannelState& r, uint8_t param);

// Entries 0..22: the pattern's effect numbers; 23..38: S0..SF.
constexpr Handler effectHandlers[39] = {
    nothing,
    setSpeed,
    positionJump,
    patternBreak,
    volumeSlide,
    portamentoDown,
    portamentoUp,
    tonePortamento,
    vibrato,
    tremor,
    arpeggio,
    nothing,
    nothing,
    synthWave,
    synthStretch,
    sampleOffset,
    synthGain,
    retrigger,
    tremolo,
    special,
    setTempo,
    fineVibrato,
    globalVolume,
    // S0..SF
    nothing,
    setGlissando,
    nothing,
    setVibratoWaveform,
    setTremoloWaveform,
    nothing,
    nothing,
    nothing,
    setPan,
    nothing,
    nothing,
    nothing,
    noteCut,
    noteDelay,
    patternDelay,
    nothing,
};

void special(ChannelState& r, uint8_t param) {
    // C2h calls entry 23 + 12 = 35, noteCut, with 2. The largest nibble reaches entry 38, the
    // table's last.
    effectHandlers[module_format::effectCount + high(param)](r, low(param));
}

}  // namespace

// Channels run in ascending order, which decides between rival jumps or pattern delays. Effect
// numbers beyond the pattern's own are ignored, so the S0..SF entries are reached only through
// special.
void processEffects() {
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        ChannelState& r = channelStates[i];
        if (r.effect != 0 && r.effect < module_format::effectCount) {
            effectHandlers[r.effect](r, r.param);
        }
        // The volume slide of effects 11 and 12: both nibbles at once, no fine steps.
        if (r.comboSlide != 0 && !firstTick() && played(r)) {
            // Runs after the channel's effect handler and moves the base volume as well: 42h adds
            // 4 and takes 2, a rise of 2 per tick.
            setVolume(r, r.volume + high(r.comboSlide) - low(r.comboSlide));
        }
    }
}
