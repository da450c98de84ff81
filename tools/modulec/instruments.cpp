// The instrument generators: every sample of the song is synthesised here from a few numbers.
//
//   kind=cycle   one looped period: harmonics=a1,a2,... (partial amplitudes), length=256
//   kind=chorus  looped band-limited saws of slightly different periods: cycles=c1,c2,...
//                within length=8192 samples, partials=24
//   kind=kick    a sine sweeping from=Hz to=Hz with time constant sweep=s, decay=s, click=0..1
//   kind=snare   a tone=Hz body and noise=0..1 of white noise, decay=s, seed=
//   kind=noise   white noise, highpass=0..1, decay=s, seed= (hats, cymbals); loop=1 loops it
//                whole, without a decay
//   kind=pluck   a plucked string: cycle=samples per period, damping=0..1, seed=
//   kind=wav     a recorded sample: file=NAME.wav (beside the score or below it; PCM of any
//                common width, mixed to mono, 8 bits), loop-start= and loop-end= (samples; a
//                loop-start makes it loop, and nothing after loop-end is kept); rate= defaults
//                to the file's own rate, so C-4 plays it as recorded
// Common: length= (samples), rate= (samples per second at C-4, default 16726), volume=0..64,
// peak=1..127 (the loudest sample value).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "tools/common/files.h"
#include "tools/modulec/modulec.h"
#include "tools/modulec/wav.h"

namespace modulec {
namespace {

constexpr double twoPi = 6.283185307179586476925286766559;

class Parameters {
  public:
    Parameters(const Instrument& instrument, const std::string& path)
        : instrument_(instrument), path_(path) {}

    [[noreturn]] void fail(const std::string& what) const {
        tools::failAt(path_, instrument_.line, "instrument " + instrument_.name + ": " + what);
    }

    double real(const std::string& key, double fallback, double low, double high) {
        used_.insert(key);
        const auto found = instrument_.parameters.find(key);
        if (found == instrument_.parameters.end()) {
            return fallback;
        }
        return checked(key, found->second, low, high);
    }
    int integer(const std::string& key, int fallback, int low, int high) {
        const double value = real(key, fallback, low, high);
        if (value != std::floor(value)) {
            fail(key + " must be a whole number");
        }
        return static_cast<int>(value);
    }
    std::vector<double> list(const std::string& key, const std::vector<double>& fallback,
                             double low, double high, size_t most) {
        used_.insert(key);
        const auto found = instrument_.parameters.find(key);
        if (found == instrument_.parameters.end()) {
            return fallback;
        }
        std::vector<double> values;
        std::istringstream in(found->second);
        for (std::string item; std::getline(in, item, ',');) {
            values.push_back(checked(key, item, low, high));
        }
        if (values.empty()) {
            fail(key + " is empty");
        }
        if (values.size() > most) {
            fail(key + " has more than " + std::to_string(most) + " values");
        }
        return values;
    }
    // A text value, or empty when the line does not give it.
    std::string text(const std::string& key) {
        used_.insert(key);
        const auto found = instrument_.parameters.find(key);
        return found == instrument_.parameters.end() ? std::string() : found->second;
    }
    bool given(const std::string& key) const { return instrument_.parameters.count(key) != 0; }
    void rejectUnknown() const {
        for (const auto& [key, value] : instrument_.parameters) {
            if (!used_.count(key)) {
                fail("unknown parameter '" + key + "' for kind=" + instrument_.kind);
            }
        }
    }

  private:
    double checked(const std::string& key, const std::string& text, double low, double high) {
        size_t used = 0;
        double value = 0;
        try {
            value = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != text.size() || !std::isfinite(value)) {
            fail(key + "=" + text + " is not a number");
        }
        if (value < low || value > high) {
            std::ostringstream range;
            range << key << "=" << text << " is outside " << low << ".." << high;
            fail(range.str());
        }
        return value;
    }

    const Instrument& instrument_;
    std::string path_;
    std::set<std::string> used_;
};

// A small deterministic noise source (xorshift32), values in -1..1.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483647.5 - 1.0;
    }

  private:
    uint32_t state_;
};

// Scales the signal so that its largest magnitude is `peak`, rounding to nearest.
std::vector<int8_t> quantize(const std::vector<double>& signal, int peak) {
    double largest = 0;
    for (double v : signal) {
        largest = std::max(largest, std::fabs(v));
    }
    std::vector<int8_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        const double scaled = largest > 0 ? signal[i] / largest * peak : 0.0;
        out[i] = static_cast<int8_t>(std::lround(std::clamp(scaled, -127.0, 127.0)));
    }
    return out;
}

// A short fade at the end of a one-shot sample, so that it never stops with a click.
void fadeTail(std::vector<double>& signal, size_t fade) {
    fade = std::min(fade, signal.size());
    for (size_t i = 0; i < fade; ++i) {
        signal[signal.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    }
}

std::vector<double> cycle(Parameters& p, int length) {
    const std::vector<double> harmonics = p.list("harmonics", {1.0}, -4.0, 4.0, 64);
    std::vector<double> signal(length);
    for (int n = 0; n < length; ++n) {
        for (size_t h = 0; h < harmonics.size(); ++h) {
            signal[n] += harmonics[h] * std::sin(twoPi * static_cast<double>(h + 1) * n / length);
        }
    }
    return signal;
}

std::vector<double> chorus(Parameters& p, int length) {
    const std::vector<double> cycles = p.list("cycles", {64, 65}, 1, 4096, 8);
    const int partials = p.integer("partials", 24, 1, 64);
    std::vector<double> signal(length);
    for (double c : cycles) {
        if (c != std::floor(c)) {
            p.fail("cycles must be whole numbers, so that the loop is seamless");
        }
        for (int k = 1; k <= partials && k * c < length / 2; ++k) {
            for (int n = 0; n < length; ++n) {
                signal[n] += std::sin(twoPi * k * c * n / length) / k;
            }
        }
    }
    return signal;
}

std::vector<double> kick(Parameters& p, int length, double rate) {
    const double from = p.real("from", 160, 20, 2000);
    const double to = p.real("to", 45, 20, 2000);
    const double sweep = p.real("sweep", 0.03, 0.001, 2);
    const double decay = p.real("decay", 0.15, 0.005, 5);
    const double click = p.real("click", 0.3, 0, 1);
    std::vector<double> signal(length);
    double phase = 0;
    for (int n = 0; n < length; ++n) {
        const double t = n / rate;
        const double frequency = to + (from - to) * std::exp(-t / sweep);
        phase += twoPi * frequency / rate;
        const double body = std::sin(phase) * std::exp(-t / decay);
        const double attack = click * std::exp(-t / 0.002) * (n % 2 == 0 ? 1 : -1);
        signal[n] = body + attack;
    }
    fadeTail(signal, 64);
    return signal;
}

std::vector<double> snare(Parameters& p, int length, double rate) {
    const double tone = p.real("tone", 180, 40, 4000);
    const double noise = p.real("noise", 0.7, 0, 1);
    const double decay = p.real("decay", 0.09, 0.005, 5);
    Noise source(static_cast<uint32_t>(p.integer("seed", 1, 0, 1 << 30)));
    std::vector<double> signal(length);
    for (int n = 0; n < length; ++n) {
        const double t = n / rate;
        const double body = std::sin(twoPi * tone * t) * std::exp(-t / (decay * 0.6));
        signal[n] = ((1 - noise) * body + noise * source.next()) * std::exp(-t / decay);
    }
    fadeTail(signal, 64);
    return signal;
}

// Looped (loop=1), the noise has no decay of its own (the score's volumes shape it) and the
// filter runs around the loop, so its end joins its start without a click.
std::vector<double> noise(Parameters& p, int length, double rate, bool looped) {
    const double highpass = p.real("highpass", 0.5, 0, 1);
    const double decay = looped ? 0 : p.real("decay", 0.05, 0.002, 10);
    Noise source(static_cast<uint32_t>(p.integer("seed", 7, 0, 1 << 30)));
    std::vector<double> white(length);
    for (double& w : white) {
        w = source.next();
    }
    std::vector<double> signal(length);
    for (int n = 0; n < length; ++n) {
        // A one-pole difference: highpass 0 keeps the noise, 1 keeps only its changes.
        const double previous = n > 0 ? white[n - 1] : looped ? white[length - 1] : 0;
        const double filtered = white[n] - highpass * previous;
        signal[n] = looped ? filtered : filtered * std::exp(-(n / rate) / decay);
    }
    if (!looped) {
        fadeTail(signal, 32);
    }
    return signal;
}

// Karplus-Strong: a noise burst circulating in a delay line of one period, averaged each pass.
std::vector<double> pluck(Parameters& p, int length) {
    const int period = p.integer("cycle", 64, 2, 4096);
    const double damping = p.real("damping", 0.5, 0, 1);
    Noise source(static_cast<uint32_t>(p.integer("seed", 3, 0, 1 << 30)));
    std::vector<double> line(period);
    for (double& v : line) {
        v = source.next();
    }
    std::vector<double> signal(length);
    const double keep = 1.0 - 0.5 * damping;
    for (int n = 0; n < length; ++n) {
        const int i = n % period;
        const int j = (n + 1) % period;
        signal[n] = line[i];
        line[i] = keep * line[i] + (1 - keep) * line[j];
        line[i] *= 0.9995;
    }
    fadeTail(signal, 128);
    return signal;
}

// A recorded sample from a WAV file named relative to the score. Only files in the score's
// folder or below it are read: a score handed on cannot make the compiler read anything else.
Sample recordedSample(Parameters& p, const std::string& scorePath) {
    const std::string file = p.text("file");
    if (file.empty()) {
        p.fail("kind=wav needs file=NAME.wav");
    }
    const std::filesystem::path name(file);
    if (name.is_absolute() ||
        std::any_of(name.begin(), name.end(), [](const auto& part) { return part == ".."; })) {
        p.fail("file=" + file + " must name a file beside the score or below it");
    }
    const std::string wavPath = (std::filesystem::path(scorePath).parent_path() / name).string();
    std::error_code error;
    if (!std::filesystem::exists(wavPath, error)) {
        p.fail("file=" + file + ": there is no " + wavPath);
    }
    const WavSound sound = decodeWav(tools::readFile(wavPath), wavPath);
    if (sound.samples.empty()) {
        p.fail(file + " holds no samples");
    }
    Sample sample;
    sample.data = sound.samples;
    const int last = static_cast<int>(std::min<size_t>(sample.data.size(), 65535));
    const int loopEnd = p.integer("loop-end", last, 1, last);
    sample.data.resize(static_cast<size_t>(loopEnd));
    if (p.given("loop-start")) {
        sample.looped = true;
        sample.loopStart = static_cast<uint32_t>(p.integer("loop-start", 0, 0, loopEnd - 1));
    }
    sample.rate = p.real("rate", std::clamp<double>(sound.sampleRate, 1000, 65535), 1000, 65535);
    sample.volume = static_cast<uint8_t>(p.integer("volume", 64, 0, 64));
    p.rejectUnknown();
    return sample;
}

}  // namespace

Sample synthesizeInstrument(const Instrument& instrument, const std::string& path) {
    Parameters p(instrument, path);
    if (instrument.kind == "wav") {
        return recordedSample(p, path);
    }
    Sample sample;
    sample.rate = p.real("rate", 16726, 1000, 65535);
    sample.volume = static_cast<uint8_t>(p.integer("volume", 64, 0, 64));
    const int peak = p.integer("peak", 120, 1, 127);
    const std::string& kind = instrument.kind;
    const int defaultLength = kind == "cycle" ? 256 : kind == "chorus" ? 8192 : 4000;
    const int length = p.integer("length", defaultLength, 1, 65535);
    const double rate = sample.rate;

    std::vector<double> signal;
    if (kind == "cycle") {
        signal = cycle(p, length);
        sample.looped = true;
    } else if (kind == "chorus") {
        signal = chorus(p, length);
        sample.looped = true;
    } else if (kind == "kick") {
        signal = kick(p, length, rate);
    } else if (kind == "snare") {
        signal = snare(p, length, rate);
    } else if (kind == "noise") {
        sample.looped = p.integer("loop", 0, 0, 1) == 1;
        if (sample.looped && p.given("decay")) {
            p.fail("a looped noise has no decay: the score's volumes shape it");
        }
        signal = noise(p, length, rate, sample.looped);
    } else if (kind == "pluck") {
        signal = pluck(p, length);
    } else {
        p.fail("unknown kind '" + kind + "' (cycle, chorus, kick, snare, noise, pluck, wav)");
    }
    p.rejectUnknown();
    sample.data = quantize(signal, peak);
    return sample;
}

std::vector<uint8_t> deltaEncode(const std::vector<int8_t>& samples) {
    std::vector<uint8_t> out(samples.size());
    uint8_t previous = 0x80;
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t value = static_cast<uint8_t>(samples[i]);
        out[i] = static_cast<uint8_t>(value - previous);
        previous = value;
    }
    return out;
}

}  // namespace modulec
