// --record: frames as PNG with their sidecar, sound as WAV.
#include "linux/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/audio.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "pmi/emulated_interface.h"
#include "tests/common/pc_chips.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

// Checks recording by what it leaves on disk. Each fixture test works in a directory named after
// itself, lets the writer or recorder finish, then reads the files back and compares header
// fields, pixels and index lines with values worked out by hand. Sound goes through an audio
// output into a WAV writer, and pictures come from a short drawing routine run on a machine with
// the recorder attached as a frontend.
class RecorderTest : public testing::Test {
  protected:
    // Removes what an earlier run left, so a file found later was written by this test. The
    // directory is not created again here; a test that needs it beforehand makes it itself.
    void SetUp() override {
        directory_ = std::filesystem::path(BINARY_DIR) / "test-output" /
                     testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(directory_);
    }
    std::string path(const std::string& name) const { return (directory_ / name).string(); }
    std::filesystem::path directory_;
};

// Widens the top byte before its shift: as a plain int, a byte of 0x80 or more shifted by 24 would
// reach the sign bit.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}
uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(DacTo8Bit, ScalesSixBitComponentsAsAVgaCapture) {
    struct Case {
        uint8_t six;
        uint8_t eight;
    };
    // The values fit six << 2 | six >> 4: 32 gives 128 + 2 = 130, and 63 gives 252 + 3 = 255, so
    // full intensity reaches full white. 0xFF gives the same as 63, as the upper two bits do not
    // count.
    for (const Case c :
         {Case{0, 0}, Case{1, 4}, Case{32, 130}, Case{62, 251}, Case{63, 255}, Case{0xFF, 255}}) {
        EXPECT_EQ(platform::dacTo8Bit(c.six), c.eight) << int{c.six};
    }
}

TEST_F(RecorderTest, WavFilesHoldTheCardsSamplesUnconvertedOnePerFormat) {
    std::filesystem::create_directories(directory_);
    {
        // The inner scope destroys the writer, then the output, before the files are read back.
        platform::AudioOutput output;
        platform::WavWriter wav(path("sound"));
        output.addSink(wav);
        output.setFormat({22222, 1, 8});
        const uint8_t samples[] = {0x80, 0x81, 0x7F};
        output.write(samples, sizeof samples, 1234567);
        // Continues the same file: the index keeps the time of the first write alone, and the data
        // grows to 3 + 3 = 6 bytes.
        output.write(samples, sizeof samples, 1234567 + 3 * 45000);
        // A new format needs a new header, so the sound goes on in a second file with its own
        // index line.
        output.setFormat({44100, 2, 16});
        const uint8_t stereo[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // two frames and a stray byte
        output.write(stereo, sizeof stereo, 9000000000);
    }
    // When each file's first sample sounds, in machine time.
    std::ifstream index(path("sound.txt"));
    std::stringstream lines;
    lines << index.rdbuf();
    EXPECT_EQ(lines.str(),
              "sound.wav 1234567 22222 1 8\n"
              "sound-2.wav 9000000000 44100 2 16\n");
    const std::vector<uint8_t> mono = tools::readFile(path("sound.wav"));
    ASSERT_EQ(mono.size(), 44u + 6);
    EXPECT_EQ(std::string(mono.begin(), mono.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 + 6 - 8 = 36 + 6.
    EXPECT_EQ(le32(mono, 4), 36u + 6);
    EXPECT_EQ(le16(mono, 22), 1);
    EXPECT_EQ(le32(mono, 24), 22222u);
    EXPECT_EQ(le32(mono, 28), 22222u);
    EXPECT_EQ(le16(mono, 34), 8);
    EXPECT_EQ(le32(mono, 40), 6u);
    EXPECT_EQ(mono[44], 0x80);
    const std::vector<uint8_t> stereo = tools::readFile(path("sound-2.wav"));
    // A frame is 2 channels of 2 bytes, so 9 bytes hold two frames; the ninth byte is dropped and
    // the last one kept is 8.
    ASSERT_EQ(stereo.size(), 44u + 8);
    EXPECT_EQ(le16(stereo, 22), 2);
    EXPECT_EQ(le32(stereo, 28), 44100u * 4);
    EXPECT_EQ(le16(stereo, 32), 4);
    EXPECT_EQ(le16(stereo, 34), 16);
    EXPECT_EQ(stereo[51], 8);
}

// Each of three rounds adds one pixel of colour 5 to the right of the last and then waits for two
// retraces. New pictures thus appear at retraces 1, 3 and 5, while 2, 4 and 6 repeat them.
void drawTwoFrames() {
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    pc_chips::setDacIndex(5);
    for (uint8_t c : {63, 32, 0}) {
        pc_chips::writeDac(c);
    }
    for (int frame = 0; frame < 3; ++frame) {
        platform::fillLowMemory(platform::videoMemoryAddress + frame, 5, 1);
        // The second retrace shows what the first showed: nothing new to record.
        for (int repeat = 0; repeat < 2; ++repeat) {
            pc_chips::waitRetrace();
        }
    }
}

TEST_F(RecorderTest, RecordsEveryNewPictureByRetraceNumberWithItsSidecarLine) {
    platform::Machine machine;
    platform::Recorder recorder(directory_.string());
    machine.addFrontend(recorder);
    ASSERT_EQ(pmi::run(machine, drawTwoFrames), 0);
    recorder.finish();
    EXPECT_EQ(recorder.framesWritten(), 3u);
    // The picture of retrace 5 holds the pixels of all three rounds, and the fourth is still
    // background.
    const tools::IndexedImage image = tools::readIndexedPng(path("000005.png"));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.pixels[0], 5);
    EXPECT_EQ(image.pixels[1], 5);
    EXPECT_EQ(image.pixels[2], 5);
    EXPECT_EQ(image.pixels[3], 0);
    // Colour 5 starts at palette byte 5 * 3 = 15; its DAC components 63, 32 and 0 become 255, 130
    // and 0.
    EXPECT_EQ(image.palette[15], 255);
    EXPECT_EQ(image.palette[16], 130);
    EXPECT_EQ(image.palette[17], 0);
    std::ifstream frames(path("frames.txt"));
    std::stringstream text;
    text << frames.rdbuf();
    std::ostringstream expected;
    expected << "# frame time_ns timer_interrupts\n";
    for (uint64_t frame : {1, 3, 5}) {
        expected << frame << " " << platform::Vga::retraceStart(frame) << " 0\n";
    }
    EXPECT_EQ(text.str(), expected.str());
}

}  // namespace
