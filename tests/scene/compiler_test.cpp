// The scene compiler: chunk layout, spline tangents, and the checks that the runtime relies on.
#include <gmock/gmock.h>

#include "scene_fixture.h"
#include "tools/common/command.h"

namespace scenetest {
namespace {

// Feeds scene texts to the compiler and reads the resulting chunks back byte by byte, or checks
// the error for a text it must refuse. The mesh chunk holds a 36-byte header, a 4-byte count,
// records of 256 bytes and then vertices and faces of 16 bytes each. The keyframer chunk holds its
// header, 12 more bytes and the tracks one after another. withCamera supplies a camera and its
// target first, so a test's own object is the third record.
TEST(SceneCompiler, WritesBothChunkHeadersAndLengths) {
    const scenec::CompiledScene scene =
        scenec::compileScene(withCamera(stillMesh(4, "box")), "test.scene");
    MediaChunk mesh, keyframer;
    std::memcpy(&mesh, scene.meshChunk.data(), sizeof mesh);
    std::memcpy(&keyframer, scene.keyframerChunk.data(), sizeof keyframer);
    // All 16 bytes are compared, so the zero padding after the text is checked too.
    EXPECT_EQ(std::memcmp(mesh.id, "tirmak media\0\0\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(mesh.name, "mesh data\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(keyframer.name, "keyframer data\0\0", 16), 0);
    // A box: 24 vertices and 12 faces; the mesh length counts the converted list.
    EXPECT_EQ(scene.meshChunk.size(), 36u + 4 + 3 * 256 + 16 * (24 + 12));
    // The chunk is 36 + 4 + 768 + 576 = 1384 bytes, but its length field says 1960: each vertex
    // and face takes 16 bytes stored and 32 once converted.
    EXPECT_EQ(mesh.length, 36u + 4 + 3 * 256 + 32 * (24 + 12));
    EXPECT_EQ(keyframer.length, scene.keyframerChunk.size());
    SceneObject camera, target;
    // The first record follows the 36-byte header and the 4-byte count, hence offset 40.
    std::memcpy(&camera, scene.meshChunk.data() + 40, sizeof camera);
    std::memcpy(&target, scene.meshChunk.data() + 40 + 256, sizeof target);
    EXPECT_EQ(camera.targetNumber(), 0);
    EXPECT_EQ(target.targetNumber(), 1);
    EXPECT_EQ(camera.fov(), 90.0f);
}

TEST(SceneCompiler, WritesTheTangentsOfTheSplineWithoutTensionContinuityOrBias) {
    const scenec::CompiledScene scene = scenec::compileScene(
        withCamera("dummy 4 mover\n  position 0: 0 0 0\n  position 10: 10 20 0\n"
                   "  position 40: 40 0 0\n  position 50: 40 10 0\n"
                   "  rotation 0: 0 axis 0 0 1\n  scale 0: 1 1 1\n"),
        "test.scene");
    const uint8_t* track = scene.keyframerChunk.data() + 36 + 12;
    for (int t = 0; t < 4; ++t) {  // past the camera's and the target's tracks
        uint32_t keys;
        // A track is 12 bytes, with its key count at offset 8, then 72 bytes a key. Tracks vary in
        // length, so each count must be read to find the next track.
        std::memcpy(&keys, track + 8, 4);
        track += 12 + 72 * keys;
    }
    Key k[4];
    // The mover's position track comes first among its tracks; its four keys follow the 12 bytes
    // that open it.
    std::memcpy(k, track + 12, sizeof k);
    // Key 1: g = (P2 - P0) / 2 = (20, 0), frames 0, 10, 40.
    EXPECT_FLOAT_EQ(k[1].inTangent[0], 20 * 2 * 10 / 40.0f);
    // Each side is weighted by its share of the frames between the neighbouring keys: 10 of 40
    // before the key give 10, 30 of 40 after it give 30. Evenly spaced keys would give g on both
    // sides.
    EXPECT_FLOAT_EQ(k[1].outTangent[0], 20 * 2 * 30 / 40.0f);
    // Key 2: g = (P3 - P1) / 2 = (15, -5), frames 10, 40, 50.
    EXPECT_FLOAT_EQ(k[2].inTangent[1], -5 * 2 * 30 / 40.0f);
    // Here the long segment comes first, so the weights swap: -7.5 coming in, -2.5 going out.
    EXPECT_FLOAT_EQ(k[2].outTangent[1], -5 * 2 * 10 / 40.0f);
    // The ends.
    EXPECT_FLOAT_EQ(k[0].outTangent[0], 1.5f * 10 - 0.5f * k[1].inTangent[0]);
    // An end key has one neighbour, so its tangent comes from that segment's difference and the
    // tangent at the segment's other end: 1.5 * 10 - 0.5 * -2.5 = 16.25.
    EXPECT_FLOAT_EQ(k[3].inTangent[1], 1.5f * 10 - 0.5f * k[2].outTangent[1]);
    // No segment precedes the first key or follows the last, so the tangents on those sides stay
    // zero.
    EXPECT_EQ(k[0].inTangent[0], 0.0f);
    EXPECT_EQ(k[3].outTangent[0], 0.0f);
}

TEST(SceneCompiler, RejectsWhatTheRuntimeTrustsWithTheFileLineAndObject) {
    const std::string box = "\n  box 2 2 2";
    const std::string keys = "\n  position 0: 0 0 0\n  rotation 0: 0 axis 0 0 1\n  scale 0: 1 1 1";
    // The size cases pass 1024 by their vertices: 50 boxes make 50 * 24 = 1200, and the sphere 65
    // * 33 = 2145. The 40 scaled boxes stay below it with 960, so that case reaches the check on
    // float range instead.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {withCamera("mesh 4 a parent 9" + box + keys), "test.scene:9: object a (4): parent 9"},
        {withCamera("mesh 4 a parent 5" + box + keys + "\nmesh 5 b parent 4" + box + keys),
         "object a (4): the parents form a cycle"},
        {withCamera("mesh 1 a" + box + keys), "object a (1): the number is already taken"},
        {withCamera("mesh 4 a" + box + "\n  position 0: 0 0 0\n  scale 0: 1 1 1"),
         "object a (4): a mesh needs rotation keys"},
        {withCamera("mesh 4 a" + box + "\n  rotation 0: 5 axis 0 0 0"),
         "test.scene:11: object a (4): a rotation axis must not be zero"},
        {withCamera("mesh 4 a" + box + "\n  position 5: 0 0 0\n  position 5: 1 1 1"),
         "rising frame order"},
        {withCamera("mesh 4 a" + keys), "object a (4): a mesh needs geometry"},
        {withCamera("mesh 4 a\n  box 2 2 2 material 6" + keys), "from 1 to 5"},
        {withCamera("mesh 4 a\n  sphere 10 64 32" + keys),
         "test.scene:10: object a (4): the mesh passes 1024"},
        {withCamera("mesh 4 a\n  box 1 1 1 repeat 50 move 1 0 0" + keys), "the mesh passes 1024"},
        {withCamera("mesh 4 a\n  box 1 1 1 repeat 40 scale 1e7 1 1" + keys),
         "past the range of 32-bit floats"},
        {withCamera("mesh 4 a\n  box 2 2 2" + keys + "\n  position 9: 1e30 0 0"),
         "not a number within"},
        {withCamera("mesh 4 a\n  box 2048 2 2" + keys), "a coordinate"},
        {withCamera("mesh 4 a\n  box 2 2 2 uv 5 1" + keys), "a texture coordinate"},
        {withCamera("target 4 a\n  position 0: 0 0 0\n  fov 0: 60"),
         "object a (4): takes no fov keys"},
        {"frames 0 10\nmaster 1\ncamera 1 eye target 3\n  position 0: 0 0 0\n  fov 0: 60\n"
         "  roll 0: 0\n",
         "object eye (1): target 3 is no target object"},
        {withCamera(stillMesh(4, "a")) + "master 4\n", "test.scene:14: master 4 is no camera"},
        {withCamera("mesh 4 a\n  box 2 2 x" + keys), "'x' is not a number"},
    };
    for (const Case& c : cases) {
        try {
            scenec::compileScene(c.text, "test.scene");
            // Reached when nothing was thrown. The failure is non-fatal, so the remaining texts
            // are still tried.
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const tools::ToolError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.error)) << c.text;
        }
    }
}

TEST(SceneCompiler, PrimitivesHaveTheirVertexAndFaceCounts) {
    struct Case {
        const char* line;
        // A round side has one column of vertices more than it has segments: the cylinder's 8
        // segments take 2 * 9 for the side and 9 for each cap. The sphere's grid would give 8 * 2
        // * 4 = 64 triangles, less 8 at each pole, so 48.
        uint32_t vertices, faces;
    } cases[] = {
        {"box 1 2 3", 24, 12},
        {"plane 10 20 4 2", 5 * 3, 4 * 2 * 2},
        {"cylinder 5 10 8", 2 * 9 + 2 * 9, 16 + 2 * 8},
        {"cone 5 0 10 8", 2 * 9 + 9, 8 + 8},  // the tip's collapsed triangles are left out
        {"tube 5 3 10 8", 5 * 9, 4 * 16},
        {"sphere 5 8 4", 9 * 5, 8 * 2 * 4 - 2 * 8},
        {"torus 10 2 8 6", 9 * 7, 8 * 6 * 2},
        {"extrude 4 3 0 0 10 0 10 10 0 10", 4 * 5 + 2 * 5, 3 * 8 + 2 * 4},
        {"box 1 1 1 repeat 3 move 2 0 0", 3 * 24, 3 * 12},
    };
    for (const Case& c : cases) {
        const scenec::CompiledScene scene = scenec::compileScene(
            withCamera(std::string("mesh 4 a\n  ") + c.line +
                       "\n  position 0: 0 0 0\n  rotation 0: 0 axis 0 0 1\n  scale 0: 1 1 1\n"),
            "test.scene");
        SceneObject mesh;
        // Skips the camera's and the target's records to reach the mesh at offset 40 + 512 = 552.
        std::memcpy(&mesh, scene.meshChunk.data() + 40 + 2 * 256, sizeof mesh);
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.line;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.line;
        // Every face names vertices of its own mesh.
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            StoredFace face;
            // faceOffset counts from the start of the chunk, header included, and a stored face
            // takes 16 bytes.
            std::memcpy(&face, scene.meshChunk.data() + mesh.faceOffset + 16 * f, sizeof face);
            for (const int16_t i : {face.indexA, face.indexB, face.indexC}) {
                // The cast makes a negative index huge (-1 becomes 4294967295), so one comparison
                // covers both ends of the range.
                EXPECT_LT(uint32_t(i), mesh.vertexCount) << c.line;
            }
        }
    }
}

}  // namespace
}  // namespace scenetest
