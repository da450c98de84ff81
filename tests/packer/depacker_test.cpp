// The reference depacker given broken streams: a clear error, never a read or write out of
// bounds, never more output than asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tools/packer/depacker.h"
#include "tools/packer/packer.h"

namespace {

// Feeds packer::depack streams that are cut short, carry a changed header, have one coded byte
// altered or end in a bad filter table, and checks the error text or the image size. The first
// three kinds start from packedSample, which packs the fixed-seed bytes of sample, so each run
// sees the same input. The filter table cases build their streams with encodeStream instead.
std::vector<uint8_t> sample() {
    std::vector<uint8_t> bytes;
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        // 25 predictable bytes alternate with 25 noisy ones, which gives the packer both repeats
        // and literals.
        bytes.push_back(static_cast<uint8_t>(i % 50 < 25 ? i % 7 : random() % 256));
    }
    return bytes;
}

std::vector<uint8_t> packedSample() {
    packer::PackOptions options;
    options.parameters = packer::ModelParameters{};
    options.filters = {{packer::filterX86Branches, 0, 3000, 0, {}}};
    return packer::pack(sample(), options).stream;
}

// Writes little-endian; the caller makes sure that four bytes exist from the given position.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Covers each proper prefix, the empty one included. The limit of 1 << 20 is far above the 3000
// bytes of the image, so it is the cut that must cause the failure.
TEST(Depacker, EveryShortenedStreamFails) {
    const std::vector<uint8_t> stream = packedSample();
    for (size_t size = 0; size < stream.size(); ++size) {
        const std::vector<uint8_t> prefix(stream.begin(), stream.begin() + size);
        const packer::DepackResult result = packer::depack(prefix.data(), prefix.size(), 1 << 20);
        EXPECT_FALSE(result.ok()) << size;
    }
}

TEST(Depacker, BadHeadersAreNamed) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;  // u32 at `at`, or a byte when at >= 4
        const char* error;
    };
    const Case cases[] = {
        {"image beyond the limit", 0, 0x7FFFFFFF, "sizes out of range"},
        {"lc over 2", 4, 5, "model parameters out of range"},
        {"lc below 0", 4, 9, "model parameters out of range"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stream = packedSample();
        if (c.at < 4) {
            putU32(stream, c.at, c.value);
        } else {
            // Only one byte is replaced, so its neighbours in the header keep their values.
            stream[c.at] = static_cast<uint8_t>(c.value);
        }
        const packer::DepackResult result = packer::depack(stream.data(), stream.size(), 1 << 20);
        EXPECT_EQ(result.error, c.error) << c.what;
    }
}

TEST(Depacker, CorruptStreamsStayInBounds) {
    const std::vector<uint8_t> stream = packedSample();
    std::mt19937 random(7);
    int failures = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> broken = stream;
        // Starting past the header leaves the announced image size intact, which the size check
        // below relies on.
        const size_t at = packer::headerSize + random() % (broken.size() - packer::headerSize);
        // The mask runs from 1 to 255 and is never 0, so the byte really changes.
        broken[at] ^= static_cast<uint8_t>(1 + random() % 255);
        const packer::DepackResult result = packer::depack(broken.data(), broken.size(), 1 << 20);
        // Damage may still decode to the end; then the image must have exactly the announced size.
        if (result.ok()) {
            EXPECT_EQ(result.image.size(), 3000u);
        } else {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST(Depacker, AFilterTableThatLiesIsRefused) {
    // Ten bytes coded as usual, then a table that the packer would never write.
    struct Case {
        std::vector<uint8_t> table;
        const char* error;
    };
    // The image has ten bytes. A delta record holds the stride, the number of words and the
    // position of the first changed word: 3 words at 4 fill bytes 4 to 9 and fit, 4 words would
    // reach 12, and position 2 with stride 4 has no word a stride before it. A relocation covers
    // two bytes, so 8 fits and 9 does not. A zero type byte ends the table.
    const Case cases[] = {
        {{}, "the filter table has no end"},
        {{0x07}, "an unknown filter type"},
        {{0x01, 0, 0, 0, 0}, "a filter record runs past the table"},
        {{0x01, 4, 0, 0, 0, 8, 0, 0, 0, 0}, "a filter range outside the image"},
        {{0x02, 3, 8, 0, 0, 0, 3, 0, 0, 0, 0},
         "a delta stride that is not an even number from 2 to 16"},
        {{0x02, 18, 8, 0, 0, 0, 18, 0, 0, 0, 0},
         "a delta stride that is not an even number from 2 to 16"},
        {{0x02, 4, 1, 0, 0, 0, 2, 0, 0, 0, 0}, "a filter range outside the image"},
        {{0x02, 4, 4, 0, 0, 0, 4, 0, 0, 0, 0}, "a filter range outside the image"},
        {{0x03, 2, 0, 0}, "a filter record runs past the table"},
        {{0x03, 9, 0, 0, 0, 0}, "a relocation outside the image"},
        // Accepted: no words to change, the last relocation that fits, the last words.
        {{0x02, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 8, 0, 0, 0, 0x02, 4, 3, 0, 0, 0, 4, 0, 0, 0, 0},
         ""},
    };
    for (const Case& c : cases) {
        // encodeStream takes the table as raw bytes, so records can be coded that do not come from
        // a Filter.
        const std::vector<uint8_t> stream = packer::encodeStream(
            std::vector<uint8_t>(10, 0x55), c.table, packer::ModelParameters{}, 16);
        const packer::DepackResult result = packer::depack(stream.data(), stream.size(), 1024);
        // An empty error means that the table was accepted.
        EXPECT_EQ(result.error, c.error);
    }
}

}  // namespace
