// The module's bytes: header, channel map, instrument records, order list, 32 spare bytes, the
// delta-coded samples and the packed patterns, within the capacities the player has.
#include <cmath>
#include <map>

#include "core/data_space.h"
#include "hardware/gf1.h"
#include "music/module_format.h"
#include "music/music_state.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace modulec {
namespace {

namespace mf = module_format;

// Sample addresses 32..63 hold the silent block; the samples follow from 64 on.
constexpr uint32_t firstSampleAddress = silentBlockAddress + silentBlockLength;
// The software mixer's sample memory and the module's own region are 64 KB each, and so is
// the region for the pattern copies.
constexpr uint32_t regionSize = region::musicRegionSize;
constexpr uint32_t bankSize = hardware::gf1::dramBankBytes;

// Low byte first; bits above the sixteenth are dropped, so callers check the range.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
// Overwrites four bytes that must exist already; it does not grow the vector.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::vector<uint8_t> packPattern(const Pattern& pattern) {
    std::vector<uint8_t> rows;
    for (const std::vector<Cell>& row : pattern.rows) {
        for (size_t channel = 0; channel < row.size(); ++channel) {
            const Cell& cell = row[channel];
            // An empty cell must not be written: for channel 0 its entry byte would be 0, which
            // closes the row.
            if (cell.empty()) {
                continue;
            }
            // The flags tell a reader how many operand bytes follow, so the order below is fixed:
            // note and instrument, volume, effect and parameter. ModuleChecker::checkPattern skips
            // by the same flags.
            rows.push_back(static_cast<uint8_t>(channel | (cell.hasNote ? mf::entryHasNote : 0) |
                                                (cell.hasVolume ? mf::entryHasVolume : 0) |
                                                (cell.hasEffect ? mf::entryHasEffect : 0)));
            if (cell.hasNote) {
                rows.push_back(cell.note);
                rows.push_back(cell.instrument);
            }
            if (cell.hasVolume) {
                rows.push_back(cell.volume);
            }
            if (cell.hasEffect) {
                rows.push_back(cell.effect);
                rows.push_back(cell.param);
            }
        }
        // Empty rows get their 0 too, since readers find the rows only by counting these bytes.
        rows.push_back(0);
    }
    std::vector<uint8_t> block;
    // The length includes its own two bytes: 64 empty rows give 66. put16 would cut a larger
    // value, so buildModule tests the block's size before it uses the block.
    put16(block, static_cast<uint32_t>(rows.size() + 2));
    block.insert(block.end(), rows.begin(), rows.end());
    return block;
}

}  // namespace

// Builds the bytes front to back. The instrument records and the order list are reserved as zeros
// first and filled in later, when the offsets of the samples and patterns are known.
std::vector<uint8_t> buildModule(const Score& score) {
    // The samples, checked against the mixer's memory as they come.
    std::vector<Sample> samples;
    uint32_t sampleBytes = 0;
    for (const Instrument& instrument : score.instruments) {
        samples.push_back(synthesizeInstrument(instrument, score.path));
        sampleBytes += static_cast<uint32_t>(samples.back().data.size());
        // The first 64 addresses are taken, which leaves 65472 bytes. Testing after each
        // instrument lets the message name the one that crosses the limit.
        if (firstSampleAddress + sampleBytes > regionSize) {
            tools::failAt(score.path, instrument.line,
                          "the samples take " + std::to_string(sampleBytes) +
                              " bytes up to instrument " + instrument.name + "; at most " +
                              std::to_string(regionSize - firstSampleAddress) + " fit");
        }
    }

    // The distinct patterns in the order of their first use; unused ones are not stored.
    std::map<std::string, const Pattern*> byName;
    for (const Pattern& pattern : score.patterns) {
        // The pointers lead into score.patterns and hold while the score does. Of two patterns
        // with the same name the later one wins.
        byName[pattern.name] = &pattern;
    }
    std::vector<const Pattern*> stored;
    std::map<std::string, size_t> storedIndex;
    for (const std::string& name : score.order) {
        // For the order A, B, A, skip this stores A as 0 and B as 1. A name without a pattern
        // makes at() throw.
        if (name != "skip" && !storedIndex.count(name)) {
            storedIndex[name] = stored.size();
            stored.push_back(byName.at(name));
        }
    }

    std::vector<uint8_t> out;
    // One more than the score's orders, for the end marker.
    const uint32_t orderCount = static_cast<uint32_t>(score.order.size() + 1);
    const uint32_t instrumentCount = static_cast<uint32_t>(samples.size());
    const uint32_t sampleMemory = firstSampleAddress + sampleBytes;
    // Banks are rounded up, so a single byte in a further bank counts as a whole one. The
    // addresses before the samples are included.
    out.push_back(static_cast<uint8_t>((sampleMemory + bankSize - 1) / bankSize));
    out.push_back(static_cast<uint8_t>(score.channels));
    out.push_back(static_cast<uint8_t>(instrumentCount));
    out.push_back(static_cast<uint8_t>(orderCount));
    out.push_back(static_cast<uint8_t>(score.tempo));
    out.push_back(static_cast<uint8_t>(score.speed));
    out.push_back(static_cast<uint8_t>(score.globalVolume));
    out.push_back(score.fixedPanning ? 1 : 0);

    for (uint32_t channel = 0; channel < mf::channelMapEntries; ++channel) {
        if (channel < static_cast<uint32_t>(score.channels)) {
            // The high byte is the channel and the low byte its pan: channel 2 with pan 12 gives
            // 020Ch.
            put16(out, channel << 8 | static_cast<uint32_t>(score.pans[channel]));
        } else {
            put16(out, uint32_t{mf::unplayedChannel} << 8 | 3);
        }
    }

    const size_t recordsAt = out.size();
    out.resize(out.size() + mf::instrumentRecordSize * instrumentCount);
    // This must equal mf::orderListOffset(instrumentCount), where the checker and the S3M export
    // look for the list. Indexes are kept rather than pointers because the vector may move as it
    // grows.
    const size_t orderAt = out.size();
    out.resize(out.size() + 4 * orderCount);
    out.resize(out.size() + 32);  // spare bytes that nothing reads

    // The address in the mixer's memory runs apart from the offset in the module: samples of 100
    // and 200 bytes lie at 64 and 164 there, wherever their coded bytes are in the output.
    uint32_t address = firstSampleAddress;
    for (uint32_t i = 0; i < instrumentCount; ++i) {
        const Sample& sample = samples[i];
        const uint32_t length = static_cast<uint32_t>(sample.data.size());
        const size_t record = recordsAt + mf::instrumentRecordSize * i;
        const uint32_t start = address << mf::positionShift;
        // Must be taken before the coded bytes are appended, while the output's size is still the
        // offset of this sample.
        set32(out, record + mf::instrumentDataOffset, static_cast<uint32_t>(out.size()));
        // The default rate 16726 gives 652314; exportS3m divides by 39 to get the rate back.
        set32(out, record + mf::instrumentPitchFactor,
              static_cast<uint32_t>(std::lround(sample.rate * 39)));
        set32(out, record + mf::instrumentStart, start);
        set32(out, record + mf::instrumentLoopStart,
              (address + sample.loopStart) << mf::positionShift);
        // The end lies just before the last byte, as the players expect it.
        set32(out, record + mf::instrumentEnd, ((address + length - 1) << mf::positionShift) - 1);
        // Two bytes are enough, since all the samples together have at most 65472 bytes.
        out[record + mf::instrumentLength] = static_cast<uint8_t>(length);
        out[record + mf::instrumentLength + 1] = static_cast<uint8_t>(length >> 8);
        out[record + mf::instrumentFlags] =
            static_cast<uint8_t>((sample.looped ? mf::loopedFlag : 0) | sample.volume);
        const std::vector<uint8_t> coded = deltaEncode(sample.data);
        out.insert(out.end(), coded.begin(), coded.end());
        address += length;
    }

    // Runs parallel to the stored patterns, so an index from storedIndex is valid in both.
    std::vector<uint32_t> patternOffsets;
    uint32_t rowBytes = 0;
    for (const Pattern* pattern : stored) {
        const std::vector<uint8_t> block = packPattern(*pattern);
        // The limit comes from the 16-bit length word at the block's start.
        if (block.size() > 0xFFFF) {
            tools::failAt(score.path, pattern->line, "pattern '" + pattern->name + "' is too big");
        }
        // Counted without the length word, as checkPattern counts the copies.
        rowBytes += static_cast<uint32_t>(block.size() - 2);
        patternOffsets.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    if (rowBytes > regionSize) {
        tools::failAt(
            score.path, 0,
            "the patterns take " + std::to_string(rowBytes) + " bytes; at most 65536 fit");
    }

    // Fills all entries but the last, which is kept for the end marker.
    for (uint32_t k = 0; k + 1 < orderCount; ++k) {
        const std::string& name = score.order[k];
        set32(out, orderAt + 4 * k,
              name == "skip" ? mf::skipMarker : patternOffsets[storedIndex.at(name)]);
    }
    set32(out, orderAt + 4 * (orderCount - 1), mf::endMarker);

    // The earlier limits do not cover this one: 40000 bytes of samples and 30000 of patterns each
    // pass their own test, but together they are too big for the module.
    if (out.size() > regionSize) {
        tools::failAt(score.path, 0,
                      "the module has " + std::to_string(out.size()) + " bytes; at most 65536 fit");
    }
    return out;
}

std::vector<uint8_t> buildModuleItem(const Score& score) {
    const std::vector<uint8_t> module = buildModule(score);
    std::vector<uint8_t> item(mf::titleLength, 0);
    // A longer title is cut at 24 bytes and then has no closing zero; a shorter one keeps the
    // zeros behind it.
    for (size_t i = 0; i < score.title.size() && i < mf::titleLength; ++i) {
        item[i] = static_cast<uint8_t>(score.title[i]);
    }
    // Appended right after the title, so the length lands at byte 24, where checkModuleItem reads
    // it.
    put32(item, static_cast<uint32_t>(module.size()));
    item.insert(item.end(), module.begin(), module.end());
    return item;
}

}  // namespace modulec
