// The reference depacker given broken streams: a clear error, never a read or write out of
// bounds, never more output than asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tools/packer/depacker.h"
#include "tools/packer/packer.h"

namespace {

std::vector<uint8_t> sample() {
    std::vector<uint8_t> bytes;
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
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

void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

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
        uint32_t value;  // u32 at `at`, or a byte when at >= 8
        const char* error;
    };
    const Case cases[] = {
        {"image larger than the output", 0, 5000, "sizes out of range"},
        {"output beyond the limit", 4, 0x7FFFFFFF, "sizes out of range"},
        {"lc + lp over 4", 9, 3, "model parameters out of range"},
        {"pb over 4", 10, 5, "model parameters out of range"},
        {"shift below 4", 11, 3, "model parameters out of range"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stream = packedSample();
        if (c.at < 8) {
            putU32(stream, c.at, c.value);
        } else {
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
        const size_t at = packer::headerSize + random() % (broken.size() - packer::headerSize);
        broken[at] ^= static_cast<uint8_t>(1 + random() % 255);
        const packer::DepackResult result = packer::depack(broken.data(), broken.size(), 1 << 20);
        if (result.ok()) {
            EXPECT_EQ(result.image.size(), 3000u);
        } else {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST(Depacker, AFilterTableThatLiesIsRefused) {
    // The table is coded with the image, so a broken one is packed on purpose: pack an image
    // whose "table" is taken from the data by packing the bytes directly.
    struct Case {
        std::vector<uint8_t> table;
        const char* error;
    };
    const Case cases[] = {
        {{}, "the filter table has no end"},
        {{0x07}, "an unknown filter type"},
        {{0x01, 0, 0, 0, 0}, "a filter record runs past the output"},
        {{0x01, 8, 0, 0, 0, 4, 0, 0, 0, 0}, "a filter range outside the image"},
        {{0x02, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0}, "a delta stride that is not a positive even number"},
        {{0x03, 2, 0, 0, 0, 0, 0}, "a relocation record runs past the output"},
        {{0x03, 1, 0, 9, 0, 0, 0, 0}, "a relocation outside the image"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(10, 0x55);
        data.insert(data.end(), c.table.begin(), c.table.end());
        const std::vector<uint8_t> stream =
            packer::encodeStream(data, 10, packer::ModelParameters{}, 16);
        const packer::DepackResult result = packer::depack(stream.data(), stream.size(), 1024);
        EXPECT_EQ(result.error, c.error);
    }
}

}  // namespace
