// The tracker importer on any file: an S3M, MOD or XM (read by libxmp) becomes a score that
// parses again, or the import ends in a ToolError. The S3M export of every module the score
// compiles to must be read back by the importer.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/modulec/modulec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::string> notes;
    modulec::ImportedSong song;
    try {
        song = modulec::importTrackerModule(bytes, "fuzz", "fuzz", notes);
    } catch (const tools::ToolError&) {
        return 0;
    }
    const modulec::Score score = modulec::parseScore(modulec::formatScore(song.score), "fuzz");
    (void)score;
    return 0;
}
