// Pictures compared exactly with the references kept in tests/render/references: a hash of the
// 64,000 palette indices in hashes.txt, and a PNG beside it so that a change is seen in review.
//
// To regenerate after an intended change of picture:
//   RENDER_WRITE_REFERENCES=1 build/debug/tests/render_tests --gtest_filter='*Reference*'
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace render_test {

uint64_t pictureHash(const std::vector<uint8_t>& pixels);

// Compares a 320x200 picture with the reference of that name; on a mismatch writes the picture
// to BINARY_DIR/render-actual/NAME.png. With RENDER_WRITE_REFERENCES set it writes the reference
// (hash and PNG) instead. A review PNG of half size (every other pixel of every other row)
// keeps busy pictures small in the repository; the hash always covers the whole picture.
enum class ReviewSize { full, half };
void expectReference(const std::string& name, const std::vector<uint8_t>& pixels,
                     const std::array<uint8_t, 768>& palette, ReviewSize review = ReviewSize::full);

}  // namespace render_test
