// The checks a module item from a file must pass before the show's loader, which trusts its
// embedded data, is given it: every field it reads lies within the module, every sample and
// pattern block too, and every pattern holds 64 rows that end inside its block.
#include <set>

#include "core/data_space.h"
#include "music/module_format.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace modulec {
namespace {

using module_format::readLe16;
using module_format::readLe32;

constexpr uint32_t regionSize = region::musicRegionSize;  // the module copy, the pattern copies
constexpr uint32_t maxChannels = 32;

// One object serves one item. check() sets size_ and then module_, and the private methods rely on
// both, so none of them may run before those lines. Each step reads only bytes that an earlier
// step has proved to be there. The first failure ends the run through tools::failAt.
class ModuleChecker {
  public:
    ModuleChecker(const std::vector<uint8_t>& item, const std::string& path)
        : item_(item), path_(path) {}

    void check() {
        if (item_.size() < module_format::titleRecordSize) {
            tools::failAt(path_, 0,
                          "the file has " + std::to_string(item_.size()) +
                              " bytes; a module item begins with a 28-byte title record");
        }
        size_ = readLe32(item_.data() + module_format::titleLength);
        // The subtraction cannot wrap, since the item has at least 28 bytes by now. Bytes after
        // the module are accepted: a 100-byte file may declare any length up to 72.
        if (size_ > item_.size() - module_format::titleRecordSize) {
            tools::failAt(path_, 0,
                          "byte 24: the module length " + std::to_string(size_) +
                              " runs past the file's end");
        }
        if (size_ > regionSize) {
            tools::failAt(
                path_, 0,
                "byte 24: the module has " + std::to_string(size_) + " bytes; at most 65536 fit");
        }
        // From here on offsets count from the module's header, not from the file's start.
        module_ = item_.data() + module_format::titleRecordSize;
        // Covers everything before the first instrument record, so the count bytes below can be
        // read without a test of their own.
        need(0, module_format::instrumentsOffset, "the header and the channel map");
        const uint32_t channels = module_[module_format::channelCountOffset];
        if (channels == 0 || channels > maxChannels) {
            fail(module_format::channelCountOffset,
                 "the channel count is " + std::to_string(channels) + ", not 1..32");
        }
        const uint32_t instruments = module_[module_format::instrumentCountOffset];
        if (instruments > module_format::maxInstruments) {
            fail(module_format::instrumentCountOffset,
                 std::to_string(instruments) + " instruments; at most 99");
        }
        for (uint32_t i = 0; i < instruments; ++i) {
            checkInstrument(module_format::instrumentsOffset +
                            module_format::instrumentRecordSize * i);
        }
        const uint32_t orders = module_[module_format::orderCountOffset];
        // The list has no fixed place: it moves with the instrument count, so that count has to be
        // checked first.
        const uint32_t list = module_format::orderListOffset(instruments);
        need(list, 4 * orders, "the order list");
        std::set<uint32_t> blocks;
        uint32_t patternBytes = 0;
        for (uint32_t k = 0; k < orders; ++k) {
            const uint32_t offset = readLe32(module_ + list + 4 * k);
            // The markers are tested first because they are not offsets and must never reach
            // checkPattern. A block that several orders name is checked and counted once. The loop
            // goes on after an end marker, so later entries have to be valid too.
            if (offset == module_format::skipMarker || offset == module_format::endMarker ||
                !blocks.insert(offset).second) {
                continue;
            }
            // Distinct offsets count in full even where their blocks overlap. As the module itself
            // has at most 65536 bytes, only overlapping blocks can take this sum past the limit.
            patternBytes += checkPattern(offset);
            if (patternBytes > regionSize) {
                fail(list + 4 * k, "the patterns take more than 65536 bytes");
            }
        }
    }

  private:
    // Places are counted in bytes of the file.
    [[noreturn]] void fail(uint64_t moduleOffset, const std::string& what) const {
        // Module offset 1 is reported as byte 29. The 64-bit sum keeps an offset near the top of
        // 32 bits from wrapping.
        tools::failAt(
            path_, 0,
            "byte " + std::to_string(moduleOffset + module_format::titleRecordSize) + ": " + what);
    }

    // `length` bytes of the module from `offset` on hold `what`.
    void need(uint64_t offset, uint64_t length, const std::string& what) const {
        // The sum is made in 64 bits: offset FFFFFFFEh with length 2 would be 0 in 32 bits and
        // pass. A range that ends exactly at size_ is accepted.
        if (offset + length > size_) {
            fail(offset, what + " (" + std::to_string(length) + " bytes) reach past the module's " +
                             std::to_string(size_) + " bytes");
        }
    }

    void checkInstrument(uint32_t record) const {
        need(record, module_format::instrumentRecordSize, "an instrument record");
        const uint32_t length = readLe16(module_ + record + module_format::instrumentLength);
        // An instrument without samples may hold any data offset, as it is not looked at.
        if (length != 0) {
            need(readLe32(module_ + record + module_format::instrumentDataOffset), length,
                 "the instrument's sample data");
        }
    }

    // A pattern block: its length word, then 64 rows, each closed by 0, all inside the block.
    // Gives the bytes its copy takes.
    uint32_t checkPattern(uint32_t offset) const {
        need(offset, 2, "a pattern block's length");
        const uint32_t length = readLe16(module_ + offset);
        // The length counts its own two bytes, so 0 and 1 are impossible values.
        if (length < 2) {
            fail(offset, "a pattern block of " + std::to_string(length) + " bytes");
        }
        need(offset, length, "the pattern block");
        const uint32_t end = offset + length;
        uint32_t cursor = offset + 2;
        for (uint32_t row = 0; row < module_format::rowsPerPattern; ++row) {
            for (;;) {
                if (cursor >= end) {
                    fail(offset, "the pattern block ends in row " + std::to_string(row));
                }
                const uint8_t what = module_[cursor++];
                if (what == 0) {
                    break;
                }
                // The operands are skipped without a test, by up to 5 bytes. A skip past the end
                // is still caught: the row's closing 0 has yet to come, so the loop compares the
                // cursor with the end once more.
                cursor += (what & module_format::entryHasNote ? 2 : 0) +
                          (what & module_format::entryHasVolume ? 1 : 0) +
                          (what & module_format::entryHasEffect ? 2 : 0);
            }
        }
        // The copy leaves out the length word. A pattern of 64 empty rows has length 66 and counts
        // 64 bytes; bytes after the last row count as well.
        return length - 2;
    }

    // Both are references, so the item and the path must outlive the checker.
    const std::vector<uint8_t>& item_;
    const std::string& path_;
    const uint8_t* module_ = nullptr;
    uint32_t size_ = 0;
};

}  // namespace

void checkModuleItem(const std::vector<uint8_t>& item, const std::string& path) {
    ModuleChecker(item, path).check();
}

}  // namespace modulec
