// Our module as a Scream Tracker 3 module: the packed rows, note bytes and effect numbers are
// the same in both formats; the header, the instrument records and the sample data are laid
// out again, and what ST3 has no place for is left out with one line each.
#include <algorithm>
#include <cmath>
#include <map>

#include "music/module_format.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace modulec {
namespace {

namespace mf = module_format;
using mf::readLe16;
using mf::readLe32;

void put8(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
}
void put16(std::vector<uint8_t>& out, uint32_t value) {
    put8(out, value);
    put8(out, value >> 8);
}
void set16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
// S3M pointers count units of 16 bytes, so whatever they point at must start on such a boundary. A
// size of 33 grows to 48, while 48 stays.
void padToParagraph(std::vector<uint8_t>& out) {
    out.resize((out.size() + 15) / 16 * 16, 0);
}

// The same byte has another meaning in our format, where FFh repeats the last note. Copied as it
// is, a repeat would turn into an empty note.
constexpr uint8_t s3mEmptyNote = 0xFF;
constexpr uint8_t s3mNoteCut = 0xFE;

}  // namespace

// Writes the header and the tables with zeros for the pointers, then appends records, samples and
// patterns and fills each pointer in as its target gets a place. Whatever is lost adds a line to
// the notes; an item that fails the check or has too many patterns throws instead.
std::vector<uint8_t> exportS3m(const std::vector<uint8_t>& item, const std::string& path,
                               std::vector<std::string>& notes) {
    // Has to come first: the reads below take offsets and counts straight from the item and rely
    // on this check for their bounds.
    checkModuleItem(item, path);
    const uint8_t* module = item.data() + mf::titleRecordSize;
    const uint32_t size = readLe32(item.data() + mf::titleLength);
    const uint32_t channels = module[mf::channelCountOffset];
    const uint32_t instruments = module[mf::instrumentCountOffset];
    const uint32_t orders = module[mf::orderCountOffset];
    const uint32_t list = mf::orderListOffset(instruments);

    // The distinct pattern blocks in the order of their first use, as pattern numbers.
    std::map<uint32_t, uint32_t> patternOf;
    std::vector<uint32_t> blocks;
    std::vector<uint8_t> orderBytes;
    for (uint32_t k = 0; k < orders; ++k) {
        const uint32_t offset = readLe32(module + list + 4 * k);
        // Orders behind the end marker are dropped, and patterns named only there are not
        // exported.
        if (offset == mf::endMarker) {
            break;
        }
        if (offset == mf::skipMarker) {
            // In an S3M order list FEh is the marker that players skip, and FFh ends the list.
            orderBytes.push_back(0xFE);
            continue;
        }
        if (!patternOf.count(offset)) {
            patternOf[offset] = static_cast<uint32_t>(blocks.size());
            blocks.push_back(offset);
        }
        // Numbers follow first use: offsets 900, 500, 900 become 0, 1, 0.
        orderBytes.push_back(static_cast<uint8_t>(patternOf[offset]));
    }
    // Numbers 0..253 stay clear of the two markers; pattern 254 would read as a skip.
    if (blocks.size() > 254) {
        tools::failAt(path, 0, "more than 254 patterns do not fit an S3M order byte");
    }
    orderBytes.push_back(0xFF);
    // ST3 wants an even order count.
    if (orderBytes.size() % 2 != 0) {
        orderBytes.push_back(0xFF);
    }

    std::vector<uint8_t> out;
    std::string title(reinterpret_cast<const char*>(item.data()), mf::titleLength);
    // Cuts at the first zero. A title that fills all 24 bytes has none, and then substr keeps the
    // whole of it.
    title = title.substr(0, title.find('\0'));
    for (size_t i = 0; i < 28; ++i) {
        put8(out, i < title.size() ? static_cast<uint8_t>(title[i]) : 0);
    }
    // The order of the calls from here on is the layout, as nothing states a position: SCRM must
    // land at byte 44 and the channel settings at byte 64, which makes a header of 96 bytes.
    put8(out, 0x1A);
    put8(out, 16);  // an ST3 module
    put16(out, 0);
    put16(out, static_cast<uint32_t>(orderBytes.size()));
    put16(out, instruments);
    put16(out, static_cast<uint32_t>(blocks.size()));
    put16(out, 0);       // flags
    put16(out, 0x1320);  // made by ST3.20
    put16(out, 2);       // unsigned samples
    out.insert(out.end(), {'S', 'C', 'R', 'M'});
    put8(out, module[mf::initialGlobalVolumeOffset]);
    // Speed comes before tempo here, while our header has tempo first.
    put8(out, module[mf::initialSpeedOffset]);
    put8(out, module[mf::initialTempoOffset]);
    put8(out, 0x80 | 48);  // stereo, master volume 48
    put8(out, 0);          // no click removal
    put8(out, 252);        // the panning table below holds every channel's pan
    out.resize(out.size() + 10, 0);
    // Channel settings: the pattern channels that play, left (0..7) or right (8..15) as their
    // pan lies; the others off.
    std::vector<uint8_t> pans(32, 0);
    uint32_t left = 0, right = 8;
    for (uint32_t c = 0; c < 32; ++c) {
        const uint16_t entry = readLe16(module + mf::channelMapOffset + 2 * c);
        // What decides is the channel number in the entry's high byte, not the entry's own index.
        const bool played = (entry >> 8) != mf::unplayedChannel && (entry >> 8) < channels;
        const uint8_t pan = static_cast<uint8_t>(entry & 15);
        // The bit 20h tells ST3 that the entry holds a pan: pan 12 is written as 2Ch, while 0
        // leaves the default.
        pans[c] = played ? static_cast<uint8_t>(0x20 | pan) : 0;
        // Pans 3, 12, 3 get the settings 0, 8, 1. When one side's eight are used up, the other
        // side's free ones are taken: a ninth left channel gets 8. The pan table still holds the
        // pan itself.
        put8(out, !played ? 0xFF : pan < 8 && left < 8 ? left++ : right < 16 ? right++ : left++);
    }
    if (module[mf::fixedPanningOffset] != 0) {
        notes.push_back("fixed panning: ST3 always takes pan commands");
    }
    out.insert(out.end(), orderBytes.begin(), orderBytes.end());
    // The pointer tables are reserved here and filled in below, once each target's place is known.
    // The pan table has to follow the pattern pointers directly.
    const size_t instrumentPointers = out.size();
    out.resize(out.size() + 2 * instruments, 0);
    const size_t patternPointers = out.size();
    out.resize(out.size() + 2 * blocks.size(), 0);
    out.insert(out.end(), pans.begin(), pans.end());

    // Instrument records, each followed later by its sample data.
    std::vector<size_t> records;
    // All records come before any sample data. Each has 80 bytes, a multiple of 16, so only the
    // first may need padding before it.
    for (uint32_t i = 0; i < instruments; ++i) {
        padToParagraph(out);
        set16(out, instrumentPointers + 2 * i, static_cast<uint32_t>(out.size() / 16));
        records.push_back(out.size());
        out.resize(out.size() + 80, 0);
    }
    for (uint32_t i = 0; i < instruments; ++i) {
        const uint8_t* record = module + mf::instrumentsOffset + mf::instrumentRecordSize * i;
        const uint32_t length = readLe16(record + mf::instrumentLength);
        const uint32_t dataOffset = readLe32(record + mf::instrumentDataOffset);
        const uint32_t start = readLe32(record + mf::instrumentStart);
        const uint32_t loopStart = readLe32(record + mf::instrumentLoopStart);
        const uint8_t flags = record[mf::instrumentFlags];
        const uint32_t pitchFactor = readLe32(record + mf::instrumentPitchFactor);
        padToParagraph(out);
        const size_t samplesAt = out.size();
        // Undoes deltaEncode with a running sum that must wrap at 8 bits. From the seed 80h a
        // first byte of 85h gives 05h, which is written as 85h unsigned. The sum starts afresh for
        // each instrument.
        uint8_t value = mf::deltaSeed;
        for (uint32_t n = 0; n < length && dataOffset + n < size; ++n) {
            value = static_cast<uint8_t>(value + module[dataOffset + n]);
            put8(out, value ^ 0x80u);  // signed to unsigned
        }
        const size_t r = records[i];
        out[r] = 1;  // a sample
        const std::string name = "instrument " + std::to_string(i + 1);
        // The sample's place is a 24-bit count of paragraphs with its high byte stored first, at
        // 13, and the low word at 14. Data at byte 1600 gives 100.
        const uint32_t segment = static_cast<uint32_t>(samplesAt / 16);
        out[r + 13] = static_cast<uint8_t>(segment >> 16);
        set16(out, r + 14, segment & 0xFFFF);
        // Both positions are addresses in the mixer's memory, so their difference is the place
        // within the sample: addresses 94 and 64 give 30. A loop start before the sample becomes 0
        // instead of wrapping, and one past its end is held at the length.
        const uint32_t loopBegin =
            loopStart >= start ? std::min((loopStart - start) >> mf::positionShift, length) : 0;
        const bool looped = (flags & mf::loopedFlag) != 0;
        // S3M stores a loop end too. Our samples loop to their end, so it is the length; without a
        // loop both fields are 0.
        for (int b = 0; b < 4; ++b) {
            out[r + 16 + b] = static_cast<uint8_t>(length >> (8 * b));
            out[r + 20 + b] = static_cast<uint8_t>((looped ? loopBegin : 0) >> (8 * b));
            out[r + 24 + b] = static_cast<uint8_t>((looped ? length : 0) >> (8 * b));
        }
        // The mask removes the loop flag, which shares the byte with the volume. S3M volumes end
        // at 64.
        out[r + 28] = static_cast<uint8_t>(std::min(flags & 0x7F, 64));
        out[r + 31] = looped ? 1 : 0;
        // pitchFactor is the rate at which C-4 plays the sample, times 39.
        const uint32_t c2spd = static_cast<uint32_t>(std::lround(pitchFactor / 39.0));
        for (int b = 0; b < 4; ++b) {
            out[r + 32 + b] = static_cast<uint8_t>(c2spd >> (8 * b));
        }
        std::copy(name.begin(), name.end(), out.begin() + static_cast<long>(r + 48));
        // Four characters without the closing zero fill the record exactly to byte 80.
        std::copy_n("SCRS", 4, out.begin() + static_cast<long>(r + 76));
    }

    // Patterns: the same packed rows; our "last note again" is written out as that note, and
    // the synthesis effects, which ST3 lacks, are left out.
    std::vector<uint8_t> lastNote(32, s3mEmptyNote);
    for (size_t p = 0; p < blocks.size(); ++p) {
        padToParagraph(out);
        set16(out, patternPointers + 2 * p, static_cast<uint32_t>(out.size() / 16));
        const size_t lengthAt = out.size();
        // Holds the place of the length, which is known only after the rows are filtered.
        put16(out, 0);
        const uint32_t block = blocks[p];
        const uint32_t end = block + readLe16(module + block);
        uint32_t cursor = block + 2;
        // Past the block's end this gives 0, which closes a row, so the loops below come to an end
        // in any case.
        const auto byte = [&]() -> uint8_t { return cursor < end ? module[cursor++] : 0; };
        for (uint32_t row = 0; row < mf::rowsPerPattern; ++row) {
            for (uint8_t what; (what = byte()) != 0;) {
                const uint32_t channel = what & mf::entryChannelMask;
                uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
                // All operands are read before anything is left out, so the cursor stays at an
                // entry's start even when the effect is dropped.
                if (what & mf::entryHasNote) {
                    note = byte();
                    instrument = byte();
                }
                if (what & mf::entryHasVolume) {
                    volume = byte();
                }
                if (what & mf::entryHasEffect) {
                    effect = byte();
                    param = byte();
                }
                const std::string where = "pattern " + std::to_string(p) + " row " +
                                          std::to_string(row) + " channel " +
                                          std::to_string(channel) + ": ";
                // The input is read by the flags in `what` and the output is written by these,
                // which may lose the effect.
                uint8_t written = what;
                if (what & mf::entryHasNote) {
                    if (note == mf::noteRepeat) {
                        note = lastNote[channel];
                        // Without an earlier note the byte stays FFh, an empty note in S3M; the
                        // instrument beside it is still written.
                        if (note == s3mEmptyNote) {
                            notes.push_back(where + "the last note again, with no note before it");
                        }
                    } else if (note == mf::noteOff) {
                        note = s3mNoteCut;
                    } else {
                        // Only real notes are remembered. After 40h, a note off and a repeat, the
                        // repeat is written as 40h.
                        lastNote[channel] = note;
                    }
                }
                if ((what & mf::entryHasEffect) &&
                    (effect == mf::effectSynthWave || effect == mf::effectSynthStretch ||
                     effect == mf::effectSynthGain || effect >= mf::effectCount)) {
                    // Effect numbers become ST3's letters: 1 is A and 22 is V.
                    notes.push_back(where + "effect " + std::string(1, char('A' + effect - 1)) +
                                    " (synthesis) has no ST3 command; left out");
                    written = static_cast<uint8_t>(written & ~mf::entryHasEffect);
                }
                // An entry that held nothing but the dropped effect goes altogether. For channel 0
                // its bare byte would be 0 and would close the row too early.
                if ((written & ~mf::entryChannelMask) == 0) {
                    continue;
                }
                put8(out, written);
                if (written & mf::entryHasNote) {
                    put8(out, note);
                    put8(out, instrument);
                }
                if (written & mf::entryHasVolume) {
                    put8(out, volume);
                }
                if (written & mf::entryHasEffect) {
                    put8(out, effect);
                    put8(out, param);
                }
            }
            put8(out, 0);
        }
        // The length counts its own two bytes. Rows only lose bytes on the way here, so a block is
        // never longer than its source and still fits the 16-bit word.
        set16(out, lengthAt, static_cast<uint32_t>(out.size() - lengthAt));
    }
    return out;
}

}  // namespace modulec
