// The adaptive binary range coder: encoder, decoder and a price estimate, each a Coder for the
// token model (token_model.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/packer/packed_format.h"

namespace packer {

inline void adapt(uint16_t& probability, int bit) {
    if (bit == 1) {
        probability = static_cast<uint16_t>(probability +
                                            ((probabilityOne - probability) >> adaptationShift));
    } else {
        probability = static_cast<uint16_t>(probability - (probability >> adaptationShift));
    }
}

// Carries propagate through a cached byte and a count of pending FFh bytes, so the decoder never
// sees one. The range starts at 2^24, so the first two bytes the encoder produces are always 0
// (the cache, then a top byte that no carry reaches); they are left out of the stream.
class RangeEncoder {
  public:
    static constexpr bool decodes = false;

    int bit(uint16_t& probability, int bit) {
        // The decoder reads a byte for each shift before this bit, three for the first.
        readBefore_ = 3 + shifts_;
        const uint32_t bound = (range_ >> probabilityBits) * probability;
        if (bit == 1) {
            range_ = bound;
        } else {
            low_ += bound;
            range_ -= bound;
        }
        adapt(probability, bit);
        while (range_ < rangeTop) {
            range_ <<= 8;
            shiftLow();
            ++shifts_;
        }
        return bit;
    }
    void fail() {}

    // Flushes the coder; returns exactly the bytes the decoder reads.
    std::vector<uint8_t> finish() {
        for (int i = 0; i < 5; ++i) {
            shiftLow();
        }
        return std::vector<uint8_t>(bytes_.begin() + 2, bytes_.begin() + 2 + readBefore_);
    }

  private:
    void shiftLow() {
        if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
            bytes_.push_back(static_cast<uint8_t>(cache_ + carry));
            for (; pending_ > 0; --pending_) {
                bytes_.push_back(static_cast<uint8_t>(0xFF + carry));
            }
            cache_ = static_cast<uint8_t>(low_ >> 24);
        } else {
            ++pending_;
        }
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    uint64_t low_ = 0;
    uint32_t range_ = rangeTop;
    size_t shifts_ = 0;
    size_t readBefore_ = 0;  // none without a bit
    uint8_t cache_ = 0;
    size_t pending_ = 0;
    std::vector<uint8_t> bytes_;
};

// Reads stream bytes from [data, end), each only when a bit needs it; reading past the end marks
// the stream corrupt.
class RangeDecoder {
  public:
    static constexpr bool decodes = true;
    RangeDecoder(const uint8_t* data, const uint8_t* end) : next_(data), end_(end) {}

    int bit(uint16_t& probability, int /*unused*/) {
        while (range_ < rangeTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | readByte();
        }
        const uint32_t bound = (range_ >> probabilityBits) * probability;
        int bit;
        if (code_ < bound) {
            range_ = bound;
            bit = 1;
        } else {
            code_ -= bound;
            range_ -= bound;
            bit = 0;
        }
        adapt(probability, bit);
        return bit;
    }
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }
    size_t consumed(const uint8_t* start) const { return static_cast<size_t>(next_ - start); }

  private:
    uint32_t readByte() {
        if (next_ == end_) {
            failed_ = true;
            return 0;
        }
        return *next_++;
    }

    const uint8_t* next_;
    const uint8_t* end_;
    uint32_t range_ = 1;
    uint32_t code_ = 0;
    bool failed_ = false;
};

// Bit prices in 1/64 bit: -log2(p / 2048), one entry per probability.
struct PriceTable {
    static constexpr int unitsPerBit = 64;
    std::array<uint16_t, probabilityOne> priceOf;
    PriceTable();
};
const PriceTable& priceTable();

// Adds the price of each bit without touching the probabilities.
class PriceCoder {
  public:
    static constexpr bool decodes = false;
    int bit(uint16_t& probability, int bit) {
        const uint16_t p =
            bit == 1 ? probability : static_cast<uint16_t>(probabilityOne - probability);
        price += table_.priceOf[p];
        return bit;
    }
    void fail() {}
    uint32_t price = 0;

  private:
    const PriceTable& table_ = priceTable();
};

}  // namespace packer
