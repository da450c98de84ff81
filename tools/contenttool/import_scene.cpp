// import-scene: meshes and animation from a 3D program into a scene description.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/contenttool/scene_number.h"
#include "tools/scenec/scene_compiler.h"
#include "tools/scenec/show_scenes.h"
#include "tools/sceneimport/scene_import.h"

namespace {

// Turns a 3D file into a scene description and fits it to one of the show's three scenes. The
// handler parses the options, lets the importer build the scene, numbers the master camera and
// settles the frame range. These steps share one list of notes, which goes to standard error. The
// finished text must then pass the scene compiler before it reaches the output path, so a refused
// scene leaves no new description.
int importScene(int argc, char** argv);

const tools::Command command{
    "import-scene", "IN.obj|IN.gltf|IN.glb|IN.3ds OUT.scene [--scale S] [--up y|z] [--for-scene N]",
    "turns a 3D program's scene into a scene description (meshes, materials, hierarchy, camera; "
    "from 3DS also the keyframer's tracks)",
    importScene,
    "OBJ and glTF are read by assimp: every node with its meshes and its place, the first\n"
    "camera (or one made to frame the scene); their animations are left out. A 3DS file gives\n"
    "its meshes, cameras and keyframer: the hierarchy, pivots and the position, rotation,\n"
    "scale, field-of-view and roll tracks with every key and its ease values.\n"
    "Materials go onto the five textures: a name ending in 1..5 takes that texture, the others\n"
    "1, 2, ... in order. A mesh may have at most 1024 vertices and 1024 faces. --scale\n"
    "multiplies every length; --up names the file's up axis (OBJ and glTF: y, 3DS: z).\n"
    "The master camera takes the number the show looks through in scene N (1 in scenes 1\n"
    "and 2, the default; 3 in scene 3), and a still scene the frames of that part (150,\n"
    "150, 200), so that the description can stand as sceneN.scene.\n"
    "Each thing that does not map is one line on standard error.\n"};
// Stands after command because objects at namespace scope in one source file are initialised in
// the order they are defined. main hands no command list to runTool, so this object is what makes
// the command known.
const tools::CommandRegistrar registrar(command);

int importScene(int argc, char** argv) {
    // positional[0] and positional[1] are indexed below without a length check of their own; they
    // rely on the 2 asked for here.
    const tools::Arguments arguments =
        tools::parseArguments(command, argc, argv, {"--scale", "--up", "--for-scene"}, 2);
    sceneimport::ImportOptions options;
    int forScene = 1;
    for (const auto& [option, value] : arguments.options) {
        if (option == "--scale") {
            double scale = 0;
            // Zero would collapse every length and a negative factor would mirror the scene, so
            // both are refused together with text that is not a number.
            if (!scenec::parseReal(value, scale) || scale <= 0) {
                throw tools::ToolError("import-scene: --scale is a positive number, not '" + value +
                                       "'");
            }
            options.scale = static_cast<float>(scale);
        } else if (option == "--up") {
            if (value != "y" && value != "z") {
                throw tools::ToolError("import-scene: --up is y or z, not '" + value + "'");
            }
            // The test above leaves exactly "y" or "z", so the first character holds the whole
            // value.
            options.up = value[0];
        } else {  // --for-scene
            forScene = contenttool::sceneNumberOption(command, value);
        }
    }
    const std::vector<std::string>& positional = arguments.positional;
    std::vector<std::string> notes;
    scenec::SceneDescription scene = sceneimport::importScene(positional[0], options, notes);
    // As scene N of the show: its camera's number, and frames that last its part (a still
    // scene takes them; an animation keeps its own, with a line when they differ).
    const scenec::ShowScene show = scenec::showScene(forScene);
    sceneimport::numberMasterCamera(scene, static_cast<int32_t>(show.camera), notes);
    bool still = true;
    // One key gives a track a constant value, so only a second key makes the scene move. Tracks
    // with 0, 1 and 1 keys leave it still, one with 2 does not, and a scene without objects counts
    // as still.
    for (const scenec::ObjectDescription& object : scene.objects) {
        for (const auto& [kind, track] : object.tracks) {
            still = still && track.keys.size() <= 1;
        }
    }
    if (still) {
        // Scene 3 with its 200 frames turns a start of 0 into an end of 200.
        scene.endFrame = scene.startFrame + show.frames;
    } else if (scenec::ticksOfFrames(scene.startFrame, scene.endFrame, show.frameRate) !=
               show.ticks) {
        // A differing length does not stop the import by itself, since stretching the range would
        // not retime the keys.
        notes.push_back("frames " + std::to_string(scene.startFrame) + " " +
                        std::to_string(scene.endFrame) + ": scene " + std::to_string(forScene) +
                        " of the show spans " + std::to_string(show.frames) +
                        " frames, in step with the music; the build refuses it until its "
                        "'frames' line does");
    }
    // Printed before the compile below, which may throw, so that the user still learns what was
    // not mapped.
    for (const std::string& note : notes) {
        std::fprintf(stderr, "%s: %s\n", positional[0].c_str(), note.c_str());
    }
    // The same string is compiled and then written, so the check covers the formatting as well as
    // the scene.
    const std::string text = scenec::formatScene(
        scene, "# Imported from " + positional[0] + " by contenttool import-scene.\n\n");
    // What the compiler would refuse is refused here, before the description is written.
    scenec::compileScene(text, positional[1]);
    tools::writeFileAtomically(positional[1], text);
    return 0;
}

}  // namespace
