// The module format: an 8-byte header, the 32-entry channel map, 23-byte instrument records,
// the order list of 32-bit offsets, delta-coded samples and packed pattern blocks. All fields
// little-endian; offsets count from the module's first byte. Shared by the loader and the
// module compiler.
#pragma once

#include <cstdint>

namespace module_format {

// Header.
inline constexpr uint32_t requiredBanksOffset = 0;
inline constexpr uint32_t channelCountOffset = 1;
inline constexpr uint32_t instrumentCountOffset = 2;
inline constexpr uint32_t orderCountOffset = 3;
inline constexpr uint32_t initialTempoOffset = 4;
inline constexpr uint32_t initialSpeedOffset = 5;
inline constexpr uint32_t initialGlobalVolumeOffset = 6;
inline constexpr uint32_t fixedPanningOffset = 7;

// Channel map: 32 x u16, low byte the pan 0..15, high byte the record or FFh (not played).
inline constexpr uint32_t channelMapOffset = 8;
inline constexpr uint32_t channelMapEntries = 32;
inline constexpr uint8_t unplayedChannel = 0xFF;

// Instrument records, for instruments 1, 2, ...
inline constexpr uint32_t instrumentsOffset = 72;
inline constexpr uint32_t instrumentRecordSize = 23;
inline constexpr uint32_t instrumentDataOffset = 0;   // u32: sample data, from the module start
inline constexpr uint32_t instrumentPitchFactor = 4;  // u32: step = pitchFactor / period
inline constexpr uint32_t instrumentStart = 8;        // u32: sample-memory position (addr x 512)
inline constexpr uint32_t instrumentLoopStart = 12;   // u32
inline constexpr uint32_t instrumentEnd = 16;         // u32
inline constexpr uint32_t instrumentLength = 20;      // u16: sample bytes to load
inline constexpr uint32_t instrumentFlags = 22;       // u8: bit 7 looped, bits 0..6 volume
inline constexpr uint8_t loopedFlag = 0x80;
inline constexpr uint32_t maxInstruments = 99;  // slot 100 is the note-off

inline constexpr uint32_t orderListOffset(uint32_t instrumentCount) {
    return instrumentsOffset + instrumentRecordSize * instrumentCount;
}
inline constexpr uint32_t skipMarker = 0xFFFFFFFE;
inline constexpr uint32_t endMarker = 0xFFFFFFFF;

// Sample-memory positions are byte addresses x 512.
inline constexpr uint32_t positionShift = 9;

// Delta code: v(i) = v(i - 1) + byte(i) mod 256, v(-1) = 80h.
inline constexpr uint8_t deltaSeed = 0x80;

// Pattern blocks: u16 block length (including itself), then 64 packed rows, each closed by 0.
inline constexpr uint32_t rowsPerPattern = 64;
inline constexpr uint8_t entryChannelMask = 0x1F;
inline constexpr uint8_t entryHasNote = 0x20;    // note byte, instrument byte
inline constexpr uint8_t entryHasVolume = 0x40;  // volume byte 0..64
inline constexpr uint8_t entryHasEffect = 0x80;  // effect byte 0..22, parameter byte
inline constexpr uint8_t noteRepeat = 0xFF;
inline constexpr uint8_t noteOff = 0xFE;
inline constexpr uint32_t effectCount = 23;

// The effect numbers.
enum Effect : uint8_t {
    effectNone = 0,
    effectSetSpeed = 1,         // A
    effectPositionJump = 2,     // B
    effectPatternBreak = 3,     // C
    effectVolumeSlide = 4,      // D
    effectPortaDown = 5,        // E
    effectPortaUp = 6,          // F
    effectTonePorta = 7,        // G
    effectVibrato = 8,          // H
    effectTremor = 9,           // I
    effectArpeggio = 10,        // J
    effectVibratoSlide = 11,    // K: vibrato + volume slide
    effectTonePortaSlide = 12,  // L: tone portamento + volume slide
    effectSynthWave = 13,
    effectSynthStretch = 14,
    effectSampleOffset = 15,  // O
    effectSynthGain = 16,
    effectRetrigger = 17,     // Q
    effectTremolo = 18,       // R
    effectSpecial = 19,       // S
    effectSetTempo = 20,      // T
    effectFineVibrato = 21,   // U
    effectGlobalVolume = 22,  // V
};

// One letter per effect number; upper case: parameter 0 repeats the last one given.
inline constexpr char effectLetters[] = "_abcDEFGHIJKL__O_QRstUv";

// The title record in front of the embedded module: 24 bytes of title, u32 module length.
inline constexpr uint32_t titleLength = 24;
inline constexpr uint32_t titleRecordSize = 28;

inline uint16_t readLe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
inline uint32_t readLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace module_format
