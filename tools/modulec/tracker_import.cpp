// Songs from a tracker: an S3M, MOD or XM module read by libxmp (its patterns, instruments and
// samples) and turned into a score with sampled instruments. What maps onto the show's player is
// kept as it is; what does not is left out with one line each; what would play wrong if it were
// left out (pattern loops, patterns that cannot be cut into 64 rows) refuses the import.
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "music/module_format.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"
#include "tools/modulec/wav.h"

namespace modulec {
namespace {

namespace mf = module_format;

// libxmp's effect numbers (its pattern data keeps them, one set for every format).
enum XmpEffect : uint8_t {
    fxArpeggio = 0x00,
    fxPortaUp = 0x01,
    fxPortaDown = 0x02,
    fxTonePorta = 0x03,
    fxVibrato = 0x04,
    fxTonePortaSlide = 0x05,
    fxVibratoSlide = 0x06,
    fxTremolo = 0x07,
    fxSetPan = 0x08,
    fxOffset = 0x09,
    fxVolumeSlide = 0x0A,
    fxJump = 0x0B,
    fxVolumeSet = 0x0C,
    fxBreak = 0x0D,
    fxExtended = 0x0E,
    fxSpeed = 0x0F,  // MOD and XM: below 20h the speed, else the tempo
    fxGlobalVolume = 0x10,
    fxMultiRetrig = 0x1B,
    fxTremor = 0x1D,
    fxS3mSpeed = 0xA3,
    fxS3mTempo = 0xAB,
    fxFineVibrato = 0xAC,
    fxS3mArpeggio = 0xB4,
};
// The sub-commands of fxExtended, in the high nibble of the parameter.
enum XmpExtended : uint8_t {
    exFilter = 0x0,
    exFinePortaUp = 0x1,
    exFinePortaDown = 0x2,
    exGlissando = 0x3,
    exVibratoWave = 0x4,
    exFinetune = 0x5,
    exPatternLoop = 0x6,
    exTremoloWave = 0x7,
    exSetPan = 0x8,
    exRetrig = 0x9,
    exFineVolumeUp = 0xA,
    exFineVolumeDown = 0xB,
    exCut = 0xC,
    exDelay = 0xD,
    exPatternDelay = 0xE,
    exInvertLoop = 0xF,
};

// libxmp's notes: 1 is C-0 of its scale, which is C-(-1) of ST3's, so its C-4 is note 61.
constexpr int xmpNoteOfC0 = 13;
constexpr int xmpKeyOff = XMP_KEY_OFF;
constexpr int xmpKeyCut = XMP_KEY_CUT;
constexpr int xmpKeyFade = XMP_KEY_FADE;

// The order list's markers as libxmp keeps them from the file.
constexpr int orderSkip = 0xFE;
constexpr int orderEnd = 0xFF;

// The format matters after detection in two places: how CellMapper reads volume slides, and where
// the import finds a sample's rate.
enum class Format { s3m, mod, xm };

// The caller must make sure that four bytes exist from at. The last byte is widened before its
// shift, because a value of 0x80 or more would not fit a signed int after moving up 24 bits.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// Each test checks the length first, so a short file falls through to nullopt instead of being
// read past its end.
std::optional<Format> formatOf(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 48 && std::memcmp(&bytes[44], "SCRM", 4) == 0) {
        return Format::s3m;
    }
    if (bytes.size() >= 17 && std::memcmp(bytes.data(), "Extended Module: ", 17) == 0) {
        return Format::xm;
    }
    if (bytes.size() >= 1084) {
        // A MOD has its signature behind the headers of 31 instruments, at byte 1080. Those with a
        // channel count are matched by their tail: "6CHN" for one digit, "12CH" for two.
        const std::string tag(bytes.begin() + 1080, bytes.begin() + 1084);
        const bool digits = std::isdigit(static_cast<unsigned char>(tag[0])) != 0;
        if (tag == "M.K." || tag == "M!K!" || tag == "FLT4" || tag == "FLT8" ||
            (tag.substr(1) == "CHN" && digits) ||
            ((tag.substr(2) == "CH" || tag.substr(2) == "CN") && digits)) {
            return Format::mod;
        }
    }
    return std::nullopt;
}

// A cell of the imported score and the notes of what did not map.
class CellMapper {
  public:
    // The notes and the path are held by reference, so both must outlive the mapper. For each cell
    // at() comes first and map() second, since every message begins with the place that at()
    // stored.
    CellMapper(Format format, std::vector<std::string>& notes, const std::string& path)
        : format_(format), notes_(notes), path_(path) {}

    // Where the cell lies, for the lines about it.
    void at(int pattern, int row, int channel) {
        // The numbers are the tracker's own, counted from 0, not those of the pieces a long
        // pattern is cut into, so a message can be followed up in the source song.
        where_ = "pattern " + std::to_string(pattern) + " row " + std::to_string(row) +
                 " channel " + std::to_string(channel) + ": ";
    }

    // For losses the song survives: the line is collected and the import goes on. refuse() is for
    // those that would make it play wrong, and ends the import.
    void note(const std::string& what) { notes_.push_back(where_ + what); }
    [[noreturn]] void refuse(const std::string& what) const {
        tools::failAt(path_, 0, where_ + what);
    }

    // The order of the steps counts: the note decides how an instrument is stored, and the volume
    // column is filled before the effects, so it wins over a volume given as an effect.
    Cell map(const xmp_event& event, const std::vector<int>& instrumentOf) {
        Cell cell;
        if (event.note != 0) {
            // These codes lie above the notes and must be caught first, or the range test below
            // would drop them as notes too high.
            if (event.note == xmpKeyOff || event.note == xmpKeyCut || event.note == xmpKeyFade) {
                cell.hasNote = true;
                cell.note = mf::noteOff;
                if (event.note == xmpKeyFade) {
                    note("a fade-out becomes a note-off");
                }
            } else {
                const int n = event.note - xmpNoteOfC0;
                if (n < 0 || n > 95) {
                    note("note " + std::to_string(event.note) + " lies outside C-0..B-7; left out");
                } else {
                    cell.hasNote = true;
                    // Note 61 gives n = 48, so octave 4 and semitone 0, stored as 0x40, the same
                    // packing as parseNote's C-4. The accepted 0..95 are eight octaves of twelve.
                    cell.note = static_cast<uint8_t>((n / 12) << 4 | n % 12);
                }
            }
        }
        if (event.ins != 0) {
            // Event instruments count from 1 and the table from 0. A table value of 0 marks an
            // instrument that was dropped, and a number beyond the table is treated the same way.
            const int instrument =
                event.ins <= instrumentOf.size() ? instrumentOf[event.ins - 1] : 0;
            if (instrument == 0) {
                note("instrument " + std::to_string(event.ins) + " has no sample; left out");
            } else if (!cell.hasNote) {
                // The show's rows give an instrument only with a note: the last one again.
                cell.hasNote = true;
                cell.note = mf::noteRepeat;
                cell.instrument = static_cast<uint8_t>(instrument);
            } else if (cell.note != mf::noteOff) {
                cell.instrument = static_cast<uint8_t>(instrument);
            }
        }
        if (event.vol != 0) {
            cell.hasVolume = true;
            // libxmp stores the volume plus one so that 0 can mean none: 1 becomes volume 0 and 65
            // becomes 64.
            cell.volume = static_cast<uint8_t>(std::min(event.vol - 1, 64));
        }
        effect(cell, event.fxt, event.fxp);
        if (event.f2t != 0 || event.f2p != 0) {
            // A volume command in the second slot can still use the volume column, so it goes to
            // the other branch even when the effect column is taken.
            if (cell.hasEffect && event.f2t != fxVolumeSet) {
                // The second effect is mapped into a scratch cell, which shows whether it would
                // have done anything and gives its name for the message. What effect() itself
                // notes or refuses still applies.
                Cell second;
                effect(second, event.f2t, event.f2p);
                if (second.hasEffect) {
                    note("a second effect (" + name(second) + ") has no column; left out");
                }
            } else {
                effect(cell, event.f2t, event.f2p);
            }
        }
        return cell;
    }

  private:
    static std::string name(const Cell& cell) {
        // The same letter and hex digits as in the score text, so the message names the effect as
        // the user would write it.
        char text[8];
        std::snprintf(text, sizeof text, "%c%02X", 'A' + cell.effect - 1, cell.param);
        return text;
    }

    // Overwrites whatever effect is there; map() makes sure that a second effect reaches it only
    // while the column is free.
    void set(Cell& cell, uint8_t effect, uint8_t param) {
        cell.hasEffect = true;
        cell.effect = effect;
        cell.param = param;
    }

    void effect(Cell& cell, uint8_t type, uint8_t param) {
        // The two nibbles: 0x47 gives x = 4 and y = 7.
        const uint8_t x = param >> 4, y = param & 15;
        switch (type) {
            case fxArpeggio:
            case fxS3mArpeggio:
                // Type 0 with parameter 0 is simply an empty effect slot. S3M's arpeggio has a
                // number of its own, so there a zero parameter still belongs to a real effect and
                // is kept.
                if (param != 0 || type == fxS3mArpeggio) {
                    set(cell, mf::effectArpeggio, param);
                }
                return;
            case fxPortaUp:
                return set(cell, mf::effectPortaUp, param);
            case fxPortaDown:
                return set(cell, mf::effectPortaDown, param);
            case fxTonePorta:
                return set(cell, mf::effectTonePorta, param);
            case fxVibrato:
                return set(cell, mf::effectVibrato, param);
            case fxTonePortaSlide:
            case fxVibratoSlide:
                if (x != 0 && y != 0) {
                    note("a volume slide with both nibbles (" + std::to_string(param) +
                         ") slides by their difference");
                }
                return set(
                    cell,
                    type == fxTonePortaSlide ? mf::effectTonePortaSlide : mf::effectVibratoSlide,
                    param);
            case fxTremolo:
                return set(cell, mf::effectTremolo, param);
            case fxSetPan:
                // Of the 0..255 only the upper four bits fit: 0xC0 becomes parameter 0x8C, where
                // the 8 selects panning and C is the position.
                return set(cell, mf::effectSpecial, static_cast<uint8_t>(0x80 | x));
            case fxOffset:
                return set(cell, mf::effectSampleOffset, param);
            case fxVolumeSlide:
                return volumeSlide(cell, param);
            case fxJump:
                return set(cell, mf::effectPositionJump, param);
            case fxVolumeSet:
                // The cell has one volume column, so the value that came first stays and the later
                // one is only reported.
                if (cell.hasVolume) {
                    note("a second volume; left out");
                    return;
                }
                cell.hasVolume = true;
                cell.volume = std::min<uint8_t>(param, 64);
                return;
            case fxBreak:
                return set(cell, mf::effectPatternBreak, param);
            case fxExtended:
                return extended(cell, x, y);
            case fxSpeed:
                if (param == 0) {
                    note("speed 0 stops the song in a tracker; left out");
                    return;
                }
                // One tracker effect splits into two here: 0x1F sets speed 31, 0x20 sets tempo 32.
                // Zero has been dealt with above.
                return set(cell, param < 0x20 ? mf::effectSetSpeed : mf::effectSetTempo, param);
            case fxS3mSpeed:
                return set(cell, mf::effectSetSpeed, param);
            case fxS3mTempo:
                return set(cell, mf::effectSetTempo, param);
            case fxGlobalVolume:
                return set(cell, mf::effectGlobalVolume, std::min<uint8_t>(param, 64));
            case fxMultiRetrig:
                return set(cell, mf::effectRetrigger, param);
            case fxTremor:
                return set(cell, mf::effectTremor, param);
            case fxFineVibrato:
                return set(cell, mf::effectFineVibrato, param);
            default:
                if (type != 0 || param != 0) {
                    char text[64];
                    // The raw numbers are given in hex because there is no letter to name the
                    // effect by.
                    std::snprintf(text, sizeof text, "effect %02Xh %02Xh has no match; left out",
                                  type, param);
                    note(text);
                }
                return;
        }
    }

    // ST3's D in its own units; a MOD or XM slide with both nibbles slides up, and an F nibble
    // is a slide of 15 there, not a fine slide.
    void volumeSlide(Cell& cell, uint8_t param) {
        // S3M slides already have the player's encoding and pass unchanged; the code below only
        // sees MOD and XM.
        if (format_ == Format::s3m) {
            return set(cell, mf::effectVolumeSlide, param);
        }
        const uint8_t x = param >> 4, y = param & 15;
        if (x != 0) {
            if (x == 15) {
                note("a slide up by 15 per tick becomes 14 (DF0 is a fine slide here)");
            }
            // The low nibble is dropped because the upward slide wins: 0x47 becomes 0x40. Capping
            // at 14 turns 0xF0 into 0xE0, since an F nibble would be read as a fine slide.
            return set(cell, mf::effectVolumeSlide,
                       static_cast<uint8_t>(std::min<int>(x, 14) << 4));
        }
        if (y == 15) {
            note("a slide down by 15 per tick becomes 14 (D0F is kept; DFx would be fine)");
            return set(cell, mf::effectVolumeSlide, 14);
        }
        return set(cell, mf::effectVolumeSlide, y);
    }

    // x is the sub-command and y its value. Several become the special effect, whose parameter
    // again has the sub-command in its high nibble, though often under a different number.
    void extended(Cell& cell, uint8_t x, uint8_t y) {
        switch (x) {
            case exFinePortaUp:
                // An F in the high nibble marks the slide as fine: a value of 3 becomes 0xF3. The
                // line for the other direction does the same.
                return set(cell, mf::effectPortaUp, static_cast<uint8_t>(0xF0 | y));
            case exFinePortaDown:
                return set(cell, mf::effectPortaDown, static_cast<uint8_t>(0xF0 | y));
            case exGlissando:
                return set(cell, mf::effectSpecial, static_cast<uint8_t>(0x10 | y));
            case exVibratoWave:
            case exTremoloWave:
                if (y > 3) {
                    note("waveform " + std::to_string(y) + " (no restart) becomes " +
                         std::to_string(y & 3));
                }
                // Only the two low bits choose the waveform: vibrato waveform 6 becomes 2 and is
                // stored as 0x32, a tremolo one as 0x42.
                return set(cell, mf::effectSpecial,
                           static_cast<uint8_t>((x == exVibratoWave ? 0x30 : 0x40) | (y & 3)));
            case exSetPan:
                return set(cell, mf::effectSpecial, static_cast<uint8_t>(0x80 | y));
            case exRetrig:
                // The value stays in the low nibble, the interval in ticks; the high nibble of
                // this effect would change the volume and remains 0.
                return set(cell, mf::effectRetrigger, y);
            case exFineVolumeUp:
                // For fine slides the F sits in the nibble of the direction not used: up by 3 is
                // 0x3F, and down by 3, below, is 0xF3.
                return set(cell, mf::effectVolumeSlide, static_cast<uint8_t>(y << 4 | 0xF));
            case exFineVolumeDown:
                return set(cell, mf::effectVolumeSlide, static_cast<uint8_t>(0xF0 | y));
            case exCut:
                return set(cell, mf::effectSpecial, static_cast<uint8_t>(0xC0 | y));
            case exDelay:
                return set(cell, mf::effectSpecial, static_cast<uint8_t>(0xD0 | y));
            case exPatternDelay:
                return set(cell, mf::effectSpecial, static_cast<uint8_t>(0xE0 | y));
            case exPatternLoop:
                // Value 0 only marks where a loop begins and plays nothing by itself, so it can
                // go. A repeat count is what changes the song's length, and that refuses the
                // import.
                if (y == 0) {
                    note("a pattern loop's start, with nothing to repeat it here; left out");
                    return;
                }
                refuse(
                    "a pattern loop: the show's player has none, and the song would play "
                    "its rows once instead");
            case exFilter:
                note("the Amiga filter switch; left out");
                return;
            case exFinetune:
                note("a finetune change; left out");
                return;
            case exInvertLoop:
            default:
                note("extended effect " + std::to_string(x) + " has no match; left out");
                return;
        }
    }

    Format format_;
    std::vector<std::string>& notes_;
    const std::string& path_;
    // The prefix of every message; it keeps the last place given to at() until the next call.
    std::string where_;
};

// The loaded module, freed on every way out.
class XmpModule {
  public:
    XmpModule(const std::vector<uint8_t>& bytes, const std::string& path)
        : context_(xmp_create_context()) {
        if (context_ == nullptr) {
            throw tools::ToolError("libxmp: cannot make a context");
        }
        // The loader gets a copy so that the caller's bytes stay as they are: the import reads an
        // S3M's sample rates from them later.
        std::vector<uint8_t> copy(bytes);
        if (xmp_load_module_from_memory(context_, copy.data(), static_cast<long>(copy.size())) !=
            0) {
            // A destructor does not run for an object whose constructor throws, so the context
            // must be freed here by hand.
            xmp_free_context(context_);
            tools::failAt(path, 0, "libxmp cannot read it as a module");
        }
        xmp_module_info info{};
        xmp_get_module_info(context_, &info);
        // The pointer leads into the context's own data, so whatever operator* gives is valid only
        // while this object lives.
        module_ = info.mod;
    }
    ~XmpModule() {
        // The module belongs to the context and must be released before the context is freed.
        xmp_release_module(context_);
        xmp_free_context(context_);
    }
    // Copies would share one context and free it twice.
    XmpModule(const XmpModule&) = delete;
    XmpModule& operator=(const XmpModule&) = delete;
    const xmp_module& operator*() const { return *module_; }

  private:
    xmp_context context_;
    xmp_module* module_ = nullptr;
};

// The sample of an instrument as the show's 8-bit samples hold it; loops are kept forward.
Sample convertSample(const xmp_sample& source, const xmp_subinstrument& sub, double rate,
                     const std::string& what, std::vector<std::string>& notes) {
    Sample sample;
    const bool wide = (source.flg & XMP_SAMPLE_16BIT) != 0;
    const int length = std::max(0, source.len);
    for (int i = 0; i < length && source.data != nullptr; ++i) {
        // 16-bit data keeps its high byte with the sign: 0x1234 (4660) becomes 0x12 (18), and -256
        // becomes -1. Lengths count samples, not bytes, so i serves both widths.
        const int value = wide ? reinterpret_cast<const int16_t*>(source.data)[i] >> 8
                               : static_cast<int8_t>(source.data[i]);
        sample.data.push_back(static_cast<int8_t>(value));
    }
    if (wide) {
        notes.push_back(what + ": its 16-bit sample is kept in 8 bits");
    }
    // Loop points that are empty, reversed or beyond the data are ignored, and the sample then
    // plays once without a loop.
    if ((source.flg & XMP_SAMPLE_LOOP) != 0 && source.lpe > source.lps && source.lps >= 0 &&
        source.lpe <= length) {
        sample.looped = true;
        sample.loopStart = static_cast<uint32_t>(source.lps);
        // With the data ending at the loop's end, the start is the only loop point that has to be
        // stored.
        sample.data.resize(static_cast<size_t>(source.lpe));  // nothing after the loop sounds
        // A loop from 2 up to 6 plays 2 3 4 5, and the steps 4 3 are added behind it. The turning
        // points 5 and 2 are not repeated, as that would hold each for two steps.
        if ((source.flg & XMP_SAMPLE_LOOP_BIDIR) != 0) {
            // Back and forth becomes forth, then the same steps back, written out.
            for (int i = source.lpe - 2; i > source.lps; --i) {
                sample.data.push_back(sample.data[static_cast<size_t>(i)]);
            }
            notes.push_back(what + ": its ping-pong loop is written out forward");
        }
    }
    // This comes after the ping-pong loop is written out, since that can nearly double the loop. A
    // loop that begins beyond the cut has nothing left to repeat and is switched off.
    if (sample.data.size() > 65535) {
        notes.push_back(what + ": its sample is cut to 65535 samples");
        sample.data.resize(65535);
        sample.looped = sample.looped && sample.loopStart < 65535;
    }
    sample.rate = std::clamp(rate, 1000.0, 65535.0);
    sample.volume = static_cast<uint8_t>(std::clamp(sub.vol, 0, 64));
    return sample;
}

std::string patternName(size_t index) {
    // The index is that of the score's pattern list, not the tracker's number, so names stay
    // unique when one pattern becomes several pieces.
    char text[16];
    std::snprintf(text, sizeof text, "p%03zu", index);
    return text;
}

}  // namespace

// The work runs in stages that feed each other: instruments give instrumentOf, which the cells
// need; patterns give piecesOf, which the order list needs; the order list gives firstEntryOf,
// which the position jumps need at the very end. Nothing is written to disk here: the score and
// the WAV files are returned, and the losses are added to notes.
ImportedSong importTrackerModule(const std::vector<uint8_t>& bytes, const std::string& path,
                                 const std::string& wavStem, std::vector<std::string>& notes) {
    // Checked before libxmp sees the data, because libxmp reads many more formats than the three
    // whose effects are mapped here.
    const std::optional<Format> format = formatOf(bytes);
    if (!format) {
        tools::failAt(path, 0, "not an S3M, MOD (31 instruments, with its signature) or XM module");
    }
    const XmpModule loaded(bytes, path);
    const xmp_module& m = *loaded;
    ImportedSong song;
    Score& score = song.score;
    score.path = path;
    score.title = std::string(m.name).substr(0, mf::titleLength);
    // Only printable ASCII is kept. Where char is signed, bytes from 0x80 up are negative and fall
    // under the first test; where it is unsigned, the second catches them.
    score.title.erase(std::remove_if(score.title.begin(), score.title.end(),
                                     [](char c) { return c < 0x20 || c > 0x7E; }),
                      score.title.end());
    if (m.chn < 1 || m.chn > 32) {
        tools::failAt(path, 0, std::to_string(m.chn) + " channels; the show plays at most 32");
    }
    score.channels = m.chn;
    score.tempo = std::clamp(m.bpm, 32, 255);
    if (m.bpm != score.tempo) {
        notes.push_back("tempo " + std::to_string(m.bpm) + " becomes " +
                        std::to_string(score.tempo));
    }
    // The limits here and around are the ones the score parser accepts, so that the written score
    // can be read back.
    score.speed = std::clamp(m.spd, 1, 255);
    score.globalVolume = std::clamp(m.gvl, 0, 64);
    for (int c = 0; c < m.chn; ++c) {
        // Pan 0..255 becomes 0..15: 128 gives 8.
        score.pans.push_back(std::clamp(m.xxc[c].pan, 0, 255) >> 4);
    }

    // Instruments with a sample become sampled instruments 1, 2, ...; the others are dropped.
    std::vector<int> instrumentOf(static_cast<size_t>(std::max(m.ins, 0)), 0);
    for (int i = 0; i < m.ins; ++i) {
        const xmp_instrument& instrument = m.xxi[i];
        const std::string what = "instrument " + std::to_string(i + 1);
        // The tests are in order of need: the sub-instrument must exist before its sample number
        // is read, and that number must be in range before it indexes the samples.
        if (instrument.nsm < 1 || instrument.sub == nullptr || instrument.sub[0].sid < 0 ||
            instrument.sub[0].sid >= m.smp || m.xxs[instrument.sub[0].sid].len <= 0) {
            continue;
        }
        if (instrument.nsm > 1) {
            notes.push_back(what + ": only its first of " + std::to_string(instrument.nsm) +
                            " samples is kept");
        }
        if (instrument.aei.flg & XMP_ENVELOPE_ON) {
            notes.push_back(what + ": its volume envelope is left out");
        }
        const xmp_subinstrument& sub = instrument.sub[0];
        // The rate at which C-4 plays the sample: ST3's C2Spd, read from the file where it is
        // exact; from the transpose and finetune otherwise.
        double rate = 8363.0 * std::pow(2.0, (sub.xpo * 128 + sub.fin) / 1536.0);
        // The formula above counts in 128ths of a semitone, 1536 to the octave, so a transpose of
        // 12 doubles 8363 to 16726. It remains the fallback when an S3M's own record cannot be
        // used.
        if (*format == Format::s3m) {
            const size_t orders = bytes[0x20] | bytes[0x21] << 8;
            // In an S3M the order list starts at 0x60, its length is at 0x20, and the two-byte
            // instrument pointers follow it directly.
            const size_t pointer = 0x60 + orders + 2 * static_cast<size_t>(i);
            if (pointer + 2 <= bytes.size()) {
                // The pointers count in units of 16 bytes.
                const size_t record = (bytes[pointer] | bytes[pointer + 1] << 8) * size_t{16};
                // The record must reach to 0x24 because the rate fills the four bytes from 0x20.
                // Type 1 marks a sampled instrument; others keep the computed rate.
                if (record + 0x24 <= bytes.size() && bytes[record] == 1) {
                    rate = le32(bytes, record + 0x20);
                }
            }
        }
        Sample sample = convertSample(m.xxs[sub.sid], sub, rate, what, notes);
        if (static_cast<int>(score.instruments.size()) >= static_cast<int>(mf::maxInstruments)) {
            tools::failAt(path, 0, what + ": more than 99 instruments with samples");
        }
        Instrument ours;
        // Numbers are given without gaps, as the parser demands. If the tracker's instrument 2 has
        // no sample, its instrument 3 becomes 2 here.
        ours.number = static_cast<int>(score.instruments.size()) + 1;
        ours.name = "i" + std::to_string(ours.number);
        ours.kind = "wav";
        char file[64];
        std::snprintf(file, sizeof file, "-%02d.wav", ours.number);
        const std::string wav = wavStem + file;
        // The score names the file without its directory, while song.files below carries the full
        // path.
        ours.parameters["file"] = std::filesystem::path(wav).filename().string();
        char rateText[32];
        std::snprintf(rateText, sizeof rateText, "%.3f", sample.rate);
        std::string rateValue = rateText;
        // Three decimals are always printed, so the loop stops at the point at the latest:
        // "8363.000" shrinks to "8363." and then to "8363", and "1000.000" does not lose its
        // whole-number zeros.
        while (rateValue.back() == '0') {
            rateValue.pop_back();
        }
        if (rateValue.back() == '.') {
            rateValue.pop_back();
        }
        ours.parameters["rate"] = rateValue;
        ours.parameters["volume"] = std::to_string(sample.volume);
        if (sample.looped) {
            ours.parameters["loop-start"] = std::to_string(sample.loopStart);
        }
        score.instruments.push_back(ours);
        // The WAV takes a whole-number rate; the rate parameter above keeps the decimals.
        song.files.emplace_back(
            wav, encodeWav(sample.data, static_cast<uint32_t>(std::lround(sample.rate))));
        instrumentOf[static_cast<size_t>(i)] = ours.number;
    }

    // Patterns of 64 rows: a longer one is cut into several, a shorter one ends with a break.
    CellMapper mapper(*format, notes, path);
    // For each tracker pattern, the indices of its pieces in score.patterns, in playing order.
    std::vector<std::vector<size_t>> piecesOf(static_cast<size_t>(std::max(m.pat, 0)));
    for (int p = 0; p < m.pat; ++p) {
        const xmp_pattern& pattern = *m.xxp[p];
        const int rows = pattern.rows;
        // A pattern of 150 rows gives pieces from rows 0, 64 and 128, with 64, 64 and 22 rows
        // used.
        for (int first = 0; first < rows; first += static_cast<int>(mf::rowsPerPattern)) {
            Pattern piece;
            piece.name = patternName(score.patterns.size());
            piece.rows.assign(mf::rowsPerPattern, std::vector<Cell>(score.channels));
            const int count = std::min(rows - first, static_cast<int>(mf::rowsPerPattern));
            for (int row = 0; row < count; ++row) {
                for (int c = 0; c < m.chn; ++c) {
                    const xmp_track& track = *m.xxt[pattern.index[c]];
                    // A track can be shorter than its pattern; its missing rows stay empty.
                    if (first + row >= track.rows) {
                        continue;
                    }
                    mapper.at(p, first + row, c);
                    piece.rows[row][c] = mapper.map(track.event[first + row], instrumentOf);
                    const Cell& cell = piece.rows[row][c];
                    // In a longer pattern a break would lead to the next piece of the same pattern
                    // instead of the next pattern of the song, so such a song is refused rather
                    // than changed.
                    if (cell.hasEffect && cell.effect == mf::effectPatternBreak &&
                        (rows != static_cast<int>(mf::rowsPerPattern))) {
                        mapper.refuse("a pattern break in a pattern of " + std::to_string(rows) +
                                      " rows");
                    }
                    if (cell.hasEffect && cell.effect == mf::effectPositionJump &&
                        rows > static_cast<int>(mf::rowsPerPattern)) {
                        mapper.refuse("a position jump in a pattern of " + std::to_string(rows) +
                                      " rows");
                    }
                }
            }
            if (count < static_cast<int>(mf::rowsPerPattern)) {
                // The piece ends after its last row: a break there, on a channel that is free.
                std::vector<Cell>& last = piece.rows[static_cast<size_t>(count - 1)];
                // Any channel will do, since a break acts on the whole song and not on its
                // channel.
                const auto free = std::find_if(last.begin(), last.end(),
                                               [](const Cell& cell) { return !cell.hasEffect; });
                if (free == last.end()) {
                    // The place is set again because it still names the last cell mapped.
                    mapper.at(p, first + count - 1, 0);
                    mapper.refuse("a pattern of " + std::to_string(rows) +
                                  " rows with no free effect on its last row to end it");
                }
                // This writes into piece through the iterator, so it must happen before the piece
                // is copied into the score below.
                free->hasEffect = true;
                free->effect = mf::effectPatternBreak;
                free->param = 0;
            }
            // The size is taken before the piece is added, so it is the index the piece is about
            // to get.
            piecesOf[static_cast<size_t>(p)].push_back(score.patterns.size());
            score.patterns.push_back(piece);
        }
    }

    // The order list; position jumps name the order entries of the list as it is read.
    std::vector<size_t> firstEntryOf;
    for (int k = 0; k < m.len; ++k) {
        const int entry = m.xxo[k];
        // Records where each tracker entry begins in the new list. If entry 0 is a pattern cut in
        // two, entry 1 begins at 2. It is stored before the end marker is tested, so a jump to
        // that marker has a target too.
        firstEntryOf.push_back(score.order.size());
        if (entry == orderEnd) {
            break;
        }
        // A number without a pattern is treated like a skip marker and still fills an entry.
        if (entry == orderSkip || entry >= m.pat) {
            score.order.push_back("skip");
            continue;
        }
        for (size_t piece : piecesOf[static_cast<size_t>(entry)]) {
            score.order.push_back(score.patterns[piece].name);
        }
    }
    // The parser refuses a list that begins with skip. Each removal moves all later entries up by
    // one, so the jump targets move along: 0, 1, 2 become 0, 0, 1.
    while (!score.order.empty() && score.order.front() == "skip") {
        score.order.erase(score.order.begin());
        notes.push_back("a skip marker at the start of the order list is left out");
        for (size_t& first : firstEntryOf) {
            first = first > 0 ? first - 1 : 0;
        }
    }
    // Tested after the removal, so a list made only of skips ends here as well.
    if (score.order.empty()) {
        tools::failAt(path, 0, "the order list names no pattern");
    }
    if (score.order.size() > 254) {
        tools::failAt(path, 0, "the order list has more than 254 entries");
    }
    {
        // Jumps are rewritten only now because their targets are not final until the leading skips
        // are gone, and each cell is visited once so that no jump is translated twice.
        for (Pattern& pattern : score.patterns) {
            for (std::vector<Cell>& row : pattern.rows) {
                for (Cell& cell : row) {
                    if (cell.hasEffect && cell.effect == mf::effectPositionJump) {
                        // With the entries in the example above, a jump to 1 becomes a jump to 2.
                        // At most 254 entries passed the check, so the target fits the byte; a
                        // jump beyond the tracker's list goes to the start.
                        cell.param = static_cast<uint8_t>(
                            cell.param < firstEntryOf.size() ? firstEntryOf[cell.param] : 0);
                    }
                }
            }
        }
    }
    return song;
}

}  // namespace modulec
