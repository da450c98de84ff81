// Reference pictures: hashes in a text file, PNGs beside them.
#include "reference_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/common/fnv1a.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace render_test {

namespace {

// Checks a rendered picture against a stored hash, or records it as the new reference when the
// environment asks for that. Recording reads the whole hash table, replaces one entry and writes
// the table back with a PNG; comparing writes a PNG on a mismatch. The table is read afresh on
// each call and not cached, so the entries of several calls in one recording run add up in the
// file.
const std::filesystem::path referenceDirectory =
    std::filesystem::path(SOURCE_DIR) / "tests" / "render" / "references";
const std::filesystem::path hashFile = referenceDirectory / "hashes.txt";

// A hash file that can't be opened yields an empty map, so a first recording starts from nothing
// and a comparison fails as for an unknown name.
std::map<std::string, std::string> readHashes() {
    std::map<std::string, std::string> hashes;
    std::ifstream in(hashFile);
    std::string name, hash;
    // Fields are split at white space, so a picture's name must not contain any. A name listed
    // twice keeps its last hash.
    while (in >> name >> hash) {
        hashes[name] = hash;
    }
    return hashes;
}

std::string hex(uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

void writePng(const std::filesystem::path& path, const std::vector<uint8_t>& pixels,
              const std::array<uint8_t, 768>& palette, ReviewSize review) {
    tools::IndexedImage image;
    const int step = review == ReviewSize::half ? 2 : 1;
    image.width = 320 / step;
    image.height = 200 / step;
    for (int y = 0; y < 200; y += step) {
        // At half size x takes 0, 2 up to 318, giving 160 pixels a row, which must match
        // image.width.
        for (int x = 0; x < 320; x += step) {
            image.pixels.push_back(pixels[y * 320 + x]);
        }
    }
    image.palette = palette;
    tools::makeDirectories(path.parent_path().string());
    tools::writeIndexedPng(path.string(), image);
}

}  // namespace

uint64_t pictureHash(const std::vector<uint8_t>& pixels) {
    return test_common::fnv1a(test_common::fnv1aStart, pixels.data(), pixels.size());
}

void expectReference(const std::string& name, const std::vector<uint8_t>& pixels,
                     const std::array<uint8_t, 768>& palette, ReviewSize review) {
    // Must come before any indexing: writePng reads up to index 199 * 320 + 319 = 63999.
    ASSERT_EQ(pixels.size(), 64000u);
    const std::string actual = hex(pictureHash(pixels));
    if (std::getenv("RENDER_WRITE_REFERENCES") != nullptr) {
        std::map<std::string, std::string> hashes = readHashes();
        hashes[name] = actual;
        std::string text;
        // The map iterates in name order, so re-recording one picture changes one line and leaves
        // the others where they were.
        for (const auto& [entry, hash] : hashes) {
            text += entry + " " + hash + "\n";
        }
        tools::makeDirectories(referenceDirectory.string());
        tools::writeFileAtomically(hashFile.string(), text);
        writePng(referenceDirectory / (name + ".png"), pixels, palette, review);
        return;
    }
    const std::map<std::string, std::string> hashes = readHashes();
    const auto found = hashes.find(name);
    if (found == hashes.end() || found->second != actual) {
        const std::filesystem::path written =
            std::filesystem::path(BINARY_DIR) / "render-actual" / (name + ".png");
        // A failed comparison is written at full size whatever the review size, since the
        // differing pixels may lie in skipped rows or columns.
        writePng(written, pixels, palette, ReviewSize::full);
        ADD_FAILURE() << name << ": picture differs from its reference (hash " << actual
                      << "); written to " << written.string()
                      << ". If the change is intended, regenerate with RENDER_WRITE_REFERENCES=1"
                         " (see tests/render/reference_images.h).";
    }
}

}  // namespace render_test
