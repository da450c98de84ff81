// Bad scene data end the show on the first frame: text mode, the message, the plain exit.
#include <gtest/gtest.h>

#include "core/data_space.h"
#include "core/show_state.h"
#include "pc/machine.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"
#include "render/scene_frame.h"
#include "scene/mesh_data.h"
#include "scene/scene_setup.h"
#include "tools/scenec/scene_compiler.h"

namespace {

scenec::CompiledScene scene;

// The 32-bit program of the test: set the scene up as the player does and show a frame.
void playFirstFrame() {
    flatDataSpace = pmi::dataSpace();
    prepareScene(scene.meshChunk.data() + mediaChunkHeaderSize,
                 scene.keyframerChunk.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(scene.keyframerChunk.size() - mediaChunkHeaderSize));
    runSceneFrame(0);
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}

TEST(SceneFatalExit, AMasterCameraThatIsAMeshEndsTheShowWithItsMessage) {
    scene = scenec::compileScene(
        "frames 0 10\nmaster 1\ncamera 1 eye target 0\n  position 0: 0 0 0\n  fov 0: 60\n"
        "  roll 0: 0\ntarget 0 spot\n  position 0: 0 100 0\nmesh 4 box\n  box 2 2 2\n"
        "  position 0: 0 50 0\n  rotation 0: 0 axis 0 0 1\n  scale 0: 1 1 1\n",
        "test.scene");
    for (const uint32_t master : {1u, 4u}) {
        platform::MachineSettings settings;
        settings.dataSpaceKilobytes = region::requiredSize / 1024;
        platform::Machine machine(settings);
        masterCameraId = master;
        const int exitCode = pmi::run(machine, playFirstFrame);
        if (master == 1) {
            EXPECT_EQ(exitCode, 0);  // good data: the frame is drawn and the show goes on
            EXPECT_EQ(machine.console().output().find("invalid"), std::string::npos);
        } else {
            EXPECT_EQ(exitCode, 1);
            EXPECT_EQ(machine.videoMode(), 0x03);
            // CR LF reaches the console as one line end.
            EXPECT_NE(machine.console().output().find("\ninvalid master camera\n"),
                      std::string::npos)
                << machine.console().output();
        }
    }
    flatDataSpace = nullptr;
}

}  // namespace
