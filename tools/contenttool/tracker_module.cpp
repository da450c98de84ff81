// import-module and export-s3m: songs to and from a tracker.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace {

// Converts songs in both directions between tracker modules and the show's own forms: a module
// becomes a score with sample files, a compiled item becomes an S3M. Either way the whole song is
// converted in memory while notes collect what could not be carried over. The notes are printed
// before the files are written.
int importModule(int argc, char** argv);
int exportS3m(int argc, char** argv);

const tools::Command importCommand{
    "import-module", "SONG.s3m|SONG.mod|SONG.xm OUT.score",
    "turns a tracker module into a score with sampled instruments (OUT-NN.wav beside it)",
    importModule,
    "Notes, instruments, volumes and the effects the show's player has are kept; each thing\n"
    "that does not map is one line on standard error; a pattern loop, or a pattern that\n"
    "cannot be cut into 64-row patterns, refuses the import. Compile the score with\n"
    "compile-module; its samples must fit 65,472 bytes.\n"};
const tools::Command exportCommand{
    "export-s3m", "MODULE-ITEM OUT.s3m",
    "writes a compiled module item (compile-module, dump-data) as an S3M for a tracker", exportS3m,
    "The synthesis effects (M, N, P) have no ST3 command and are left out with one line each.\n"};
// Defined after both descriptions, since it is built from them at start-up.
const tools::CommandRegistrar registrars[] = {tools::CommandRegistrar(importCommand),
                                              tools::CommandRegistrar(exportCommand)};

void printNotes(const std::string& path, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), note.c_str());
    }
}

int importModule(int argc, char** argv) {
    tools::expectArguments(importCommand, argc, 3);
    const std::string in = argv[1];
    const std::filesystem::path out = argv[2];
    // The output path without its extension: "songs/tune.score" gives "songs/tune", the base for
    // the sample files' names, so that they land beside the score.
    const std::string stem = (out.parent_path() / out.stem()).string();
    std::vector<std::string> notes;
    const modulec::ImportedSong song =
        modulec::importTrackerModule(tools::readFile(in), in, stem, notes);
    // Notes are not failures: the import goes on and still returns 0.
    printNotes(in, notes);
    // The sample files go out before the score that needs them, so a failed write among them
    // leaves no new score behind.
    for (const auto& [path, bytes] : song.files) {
        tools::writeFileAtomically(path, bytes);
    }
    tools::writeFileAtomically(out.string(), modulec::formatScore(song.score));
    return 0;
}

int exportS3m(int argc, char** argv) {
    tools::expectArguments(exportCommand, argc, 3);
    std::vector<std::string> notes;
    const std::vector<uint8_t> s3m = modulec::exportS3m(tools::readFile(argv[1]), argv[1], notes);
    printNotes(argv[1], notes);
    tools::writeFileAtomically(argv[2], s3m);
    return 0;
}

}  // namespace
