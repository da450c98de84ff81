// The show's start-up and timeline on a scripted PC of its own, built twice from the same
// source: natively, and for 32-bit Linux from the DOS build's i386 objects with the 387 math.
// Their outputs, compared file by file, prove that the 386 build computes what the native one
// does (tables, textures, maps, waveform bank, mixer stream, 2D pictures) and measure how far
// its 3D pictures differ.
//
// Usage: harness OUTDIR gus|sb|none
// Writes OUTDIR/transcript.txt (the DOS output), data-space.bin (the flat data space when the
// title appears), sb-stream.bin (the mixer's blocks, on the sb path) and frame-TTTTTT.bin (the
// FrameBuffer and the DAC's 256 colours at each retrace, TTTTTT = tickCount).
#include <cstdio>
#include <cstring>

#include "dos/harness/scripted_pc.h"
#include "intro/run_show.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "gus") != 0 && std::strcmp(argv[2], "sb") != 0 &&
                      std::strcmp(argv[2], "none") != 0)) {
        std::fputs("usage: harness OUTDIR gus|sb|none\n", stderr);
        return 2;
    }
    harness::start(argv[1], argv[2]);
    runShow();  // ends in the scripted PC's exit
}
