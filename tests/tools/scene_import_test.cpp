// Meshes and animation from a 3D program: an OBJ, a glTF and a 3DS file written here, imported
// into descriptions that the scene compiler takes and the engine places as the files meant.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/fatal_error.h"
#include "core/show_state.h"
#include "scene/frame.h"
#include "scene/hierarchy.h"
#include "scene/keyframer.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"
#include "tool_run.h"
#include "tools/common/files.h"
#include "tools/scenec/scene_compiler.h"
#include "tools/sceneimport/scene_import.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using tooltest::errorOf;

// Gives a test its own empty directory under the build tree. Clearing it first keeps files of an
// earlier run from satisfying the checks; the name has to differ from test to test, as a second
// call with the same one deletes what the first holds.
fs::path outputDirectory(const std::string& name) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "scene-import" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Finds the first object of that name and returns a reference into scene, so scene must outlive
// it. A missing name is recorded as a failure and the first object returned, which lets the caller
// go on; the scene must therefore have at least one object.
const scenec::ObjectDescription& objectNamed(const scenec::SceneDescription& scene,
                                             const std::string& name) {
    for (const scenec::ObjectDescription& object : scene.objects) {
        if (object.name == name) {
            return object;
        }
    }
    ADD_FAILURE() << "no object " << name;
    return scene.objects.front();
}

// The description through the compiler and the engine at `frame`: a vertex of the named
// object in world space, as the renderer places it.
std::array<float, 3> worldVertex(const scenec::SceneDescription& scene, const std::string& name,
                                 size_t vertex, uint32_t frame) {
    // Going through the text form puts formatScene under test along with the compiler: whatever
    // the writer loses or misprints shows up as a wrong vertex.
    const std::string text = scenec::formatScene(scene, "");
    const scenec::CompiledScene compiled = scenec::compileScene(text, "imported.scene");
    // The engine's data space is one static buffer that all calls share. flatDataSpace points to
    // it only during a call, and both ways out set it back to null. The vertex is returned by
    // value, so the result does not depend on the buffer.
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    masterCameraId = static_cast<uint32_t>(compiled.masterCamera);
    // The compiler's chunks start with a media header; prepareScene gets the data behind it, and
    // the keyframer's size is reduced to match.
    prepareScene(compiled.meshChunk.data() + mediaChunkHeaderSize,
                 compiled.keyframerChunk.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(compiled.keyframerChunk.size() - mediaChunkHeaderSize));
    // Frames are 16.16 fixed point here: frame 100 becomes 6553600.
    evaluateSceneFrame(frame << 16);
    // The compiled objects are matched by number, so the name is first looked up in the
    // description to get it.
    const int32_t number = objectNamed(scene, name).number;
    const SceneObject* objects = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
        if (objects[i].objectNumber != number) {
            continue;
        }
        const MeshVertex& v = meshVertices(objects[i])[vertex];
        // Vertices are row vectors, as the sum below shows: the translation is in row 3 of the
        // matrix. The local matrix stands on the left and so applies first, then those of the
        // ancestors.
        const Matrix4 world = objects[i].localMatrix * ancestorMatrix(number);
        std::array<float, 3> out{};
        for (int c = 0; c < 3; ++c) {
            out[c] =
                v.x * world.m[0][c] + v.y * world.m[1][c] + v.z * world.m[2][c] + world.m[3][c];
        }
        flatDataSpace = nullptr;
        return out;
    }
    flatDataSpace = nullptr;
    ADD_FAILURE() << "object " << name << " not in the compiled scene";
    return {};
}

// Compares component by component within 0.01, enough to absorb float rounding and decimals lost
// in the text form.
void expectNear(const std::array<float, 3>& got, const std::array<float, 3>& want) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], want[c], 0.01) << "component " << c;
    }
}

TEST(SceneImport, ObjMeshesWithTheirMaterialsStandUpright) {
    const fs::path dir = outputDirectory("obj");
    tools::writeFileAtomically((dir / "box.mtl").string(),
                               std::string("newmtl wood3\nKd 1 1 1\nnewmtl paint\nKd 1 0 0\n"));
    // A box 2 wide, 4 deep and 6 high in y-up coordinates, its top painted.
    std::string obj = "mtllib box.mtl\no box\n";
    // The bits of i choose the corner: bit 0 the sign of x, bit 1 of y, bit 2 of z. So i = 5 gives
    // (1, -3, 2). OBJ counts vertices from 1, which makes that corner number 6 in the faces.
    for (int i = 0; i < 8; ++i) {
        obj += "v " + std::to_string(i & 1 ? 1 : -1) + " " + std::to_string(i & 2 ? 3 : -3) + " " +
               std::to_string(i & 4 ? 2 : -2) + "\n";
    }
    // Five quads use wood3 and one uses paint. Split into triangles they give the 10 and 2 faces
    // expected below.
    obj +=
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wood3\n"
        "f 1/1 2/2 6/3 5/4\nf 3/1 4/2 8/3 7/4\nf 1/1 5/2 7/3 3/4\nf 2/1 4/2 8/3 6/4\n"
        "f 1/1 3/2 4/3 2/4\nusemtl paint\nf 5/1 6/2 8/3 7/4\n";
    tools::writeFileAtomically((dir / "box.obj").string(), obj);
    std::vector<std::string> notes;
    const scenec::SceneDescription scene =
        sceneimport::importScene((dir / "box.obj").string(), {.scale = 10}, notes);
    // One node with two meshes (one per material): a dummy and two mesh children.
    const scenec::ObjectDescription& wood = objectNamed(scene, "box-1");
    const scenec::ObjectDescription& paint = objectNamed(scene, "box-2");
    EXPECT_EQ(wood.geometry.faces.size(), 10u);
    EXPECT_EQ(paint.geometry.faces.size(), 2u);
    // The texture number comes from the digit at the end of the material's name, wood3 giving 3.
    // paint has none and gets texture 1, which the importer must report in its notes so that the
    // maker can see the choice.
    EXPECT_EQ(wood.geometry.faces[0].material, 3);   // named ...3
    EXPECT_EQ(paint.geometry.faces[0].material, 1);  // the first without a number
    EXPECT_THAT(notes, testing::Contains(HasSubstr("material 'paint' takes texture 1")));
    EXPECT_THAT(notes, testing::Contains(HasSubstr("no camera")));
    // y up becomes z up, scaled by 10: the first vertex (-1, -3, -2) lies at (-10, 20, -30).
    expectNear(worldVertex(scene, "box-1", 0, 0), {-10, 20, -30});
    // The file has no camera, yet the description must have a master camera, so the importer has
    // to supply one.
    ASSERT_NE(scene.master, -1);
}

TEST(SceneImport, GltfNodesAndCameraKeepTheirPlaces) {
    const fs::path dir = outputDirectory("gltf");
    // One triangle (1,0,0), (0,1,0), (0,0,1) as float positions, base64 in the file.
    const float positions[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t indices[3] = {0, 1, 2};
    // Positions take 36 bytes and indices 6; the rest stays zero. 45 bytes make 15 groups of
    // three, or 60 characters, so the encoder below needs no '=' padding.
    std::vector<uint8_t> buffer(45);  // a whole number of base64 groups
    // The floats and indices are copied as they lie in memory. glTF buffers are little-endian, so
    // this holds on a little-endian host.
    std::memcpy(buffer.data(), positions, sizeof positions);
    std::memcpy(buffer.data() + sizeof positions, indices, sizeof indices);
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < buffer.size(); i += 3) {
        // Three bytes are packed into 24 bits and taken out six at a time, the highest first. The
        // first three bytes of 1.0f, 00 00 80, give 0, 0, 2, 0, that is AACA.
        const uint32_t n = buffer[i] << 16 | buffer[i + 1] << 8 | buffer[i + 2];
        for (int k = 3; k >= 0; --k) {
            base64 += alphabet[(n >> (6 * k)) & 63];
        }
    }
    // A glTF rotation is a quaternion in the order x, y, z, w. (0, sin 45, 0, cos 45) is a turn of
    // 90 degrees about y, and both values are the square root of one half.
    const double half = std::sqrt(0.5);
    // The bufferViews must agree with the two copies above: 36 bytes at offset 0 for the
    // positions, 6 at offset 36 for the indices. The float and 16-bit component types in the
    // accessors match the C++ arrays.
    const std::string gltf =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
        R"("nodes":[{"name":"spike","mesh":0,"translation":[10,0,0],"rotation":[0,)" +
        std::to_string(half) + "," + "0," + std::to_string(half) +
        R"(]},{"name":"eye","camera":0,"translation":[0,0,50]}],)"
        R"("cameras":[{"type":"perspective","perspective":{"yfov":0.8,"aspectRatio":1.6,)"
        R"("znear":0.1}}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
        R"("min":[0,0,0],"max":[1,1,1]},{"bufferView":1,"componentType":5123,"count":3,)"
        R"("type":"SCALAR"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
        R"({"buffer":0,"byteOffset":36,"byteLength":6}],)"
        R"("buffers":[{"byteLength":45,"uri":"data:application/octet-stream;base64,)" +
        base64 + R"("}]})";
    tools::writeFileAtomically((dir / "scene.gltf").string(), gltf);
    std::vector<std::string> notes;
    const scenec::SceneDescription scene =
        sceneimport::importScene((dir / "scene.gltf").string(), {}, notes);
    // glTF turns (1,0,0) by +90 degrees about y to (0,0,-1), then moves it by 10 in x: (10,0,-1)
    // in y-up coordinates, (10,1,0) in the show's z-up ones.
    expectNear(worldVertex(scene, "spike", 0, 0), {10, 1, 0});
    // The camera 50 along glTF's z, that is 50 along -y, looking down -z (towards +y here).
    const scenec::ObjectDescription& eye = objectNamed(scene, "eye");
    ASSERT_EQ(eye.type, ObjectType::camera);
    EXPECT_EQ(scene.master, eye.number);
    // at() throws on a missing track or key, so an importer that leaves out the camera's position
    // fails the test here.
    const auto& position = eye.tracks.at(TrackKind::position).keys.at(0).value;
    EXPECT_NEAR(position[1], -50, 1e-3);
    // glTF gives a camera only a direction, while the description has it look at an object; the
    // importer adds that object under the camera's name with -target. A target with a greater y
    // than the camera means it looks along +y.
    const auto& target = objectNamed(scene, "eye-target").tracks.at(TrackKind::position).keys[0];
    EXPECT_GT(target.value[1], position[1]);
    // The yfov of 0.8 is in radians, about 45.8 degrees. A value above 45 shows that it was
    // converted; 0.8 passed on as it is would fail.
    EXPECT_GT(eye.tracks.at(TrackKind::fov).keys.at(0).value[0], 45);
}

// A 3DS file, chunk by chunk.
struct Chunk {
    std::vector<uint8_t> bytes;
    // Joins the parts and puts the 6-byte header in front: a 16-bit id, then a 32-bit length that
    // counts the header too, both little-endian. Chunk(0xB030, {u16({7})}) becomes 30 B0 08 00 00
    // 00 07 00.
    Chunk(uint16_t id, std::initializer_list<std::vector<uint8_t>> parts) {
        for (const auto& part : parts) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        // The length is taken before the header goes in, hence the 6 added. Inserting first would
        // need a plain size().
        const uint32_t length = static_cast<uint32_t>(bytes.size() + 6);
        bytes.insert(bytes.begin(),
                     {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                      static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                      static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)});
    }
    // The implicit conversion lets a Chunk stand among the parts of another, so the nesting of the
    // file can be written as nested constructor calls.
    operator std::vector<uint8_t>() const { return bytes; }
};
// Takes ints so that values such as 0xFFFF need no cast; the low 16 bits are written, low byte
// first.
std::vector<uint8_t> u16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}
std::vector<uint8_t> u32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
// The bit pattern of the float is written through u32, which fixes the byte order whatever the
// host's is.
std::vector<uint8_t> f32(std::initializer_list<float> values) {
    std::vector<uint8_t> out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        const std::vector<uint8_t> b = u32(bits);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}
// Names in a 3DS file end with a zero byte, which tells the reader where the next field starts.
std::vector<uint8_t> text(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}
// One key of a 3DS track. flags has a bit for each spline parameter that follows, so spline must
// hold as many floats as flags has bits set: 0x18 goes with two, 1 with one. A mismatch would
// shift what the reader takes for the value.
struct TrackKey {
    uint32_t frame;
    uint16_t flags;
    std::vector<float> spline;
    std::vector<float> value;
};
// A track is a header of ten bytes, left zero here, a 32-bit key count, then the keys with no
// padding. A key with flags 0x18 and a position takes 4 + 2 + 8 + 12 = 26 bytes.
std::vector<uint8_t> track(const std::vector<TrackKey>& keys) {
    std::vector<uint8_t> out = u16({0, 0, 0, 0, 0});
    const std::vector<uint8_t> count = u32(static_cast<uint32_t>(keys.size()));
    out.insert(out.end(), count.begin(), count.end());
    for (const TrackKey& key : keys) {
        for (const auto& part : {u32(key.frame), u16({key.flags})}) {
            out.insert(out.end(), part.begin(), part.end());
        }
        for (float f : key.spline) {
            const std::vector<uint8_t> b = f32({f});
            out.insert(out.end(), b.begin(), b.end());
        }
        for (float f : key.value) {
            const std::vector<uint8_t> b = f32({f});
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    return out;
}

// A 2x2 plate in world space at z = 5 whose own axes are the world's, moved by (0, 0, 5), its
// pivot 5 above its origin (so the keyframer places the pivot at (0, 0, 10)); a camera; the
// keyframer: the plate moving along x from frame 0 to 100 (the second key eased), turning about
// z, a child dummy, and the camera's tracks.
std::vector<uint8_t> threeDs(bool withKeyframer) {
    // The lists start with their own 16-bit count. A face takes four words, three corners and a
    // flags word, so the 2 is followed by eight. The material chunk sits inside the face chunk and
    // names the faces it covers, here 0 and 1. The last chunk holds three axes and then the origin
    // (0, 0, 5).
    const Chunk mesh(0x4100,
                     {Chunk(0x4110, {u16({4}), f32({-1, -1, 5, 1, -1, 5, 1, 1, 5, -1, 1, 5})}),
                      Chunk(0x4140, {u16({4}), f32({0, 0, 1, 0, 1, 1, 0, 1})}),
                      Chunk(0x4120, {u16({2, 0, 1, 2, 0, 0, 2, 3, 0}),
                                     Chunk(0x4130, {text("stone4"), u16({2, 0, 1})})}),
                      Chunk(0x4160, {f32({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5})})});
    // The editor part: the plate's geometry and a camera at (0, -100, 20) that looks at the
    // origin. Without the keyframer this is all that the importer has to place things by.
    const Chunk editor(
        0x3D3D,
        {Chunk(0x4000, {text("plate"), mesh}),
         Chunk(0x4000, {text("eye"), Chunk(0x4700, {f32({0, -100, 20, 0, 0, 0, 0, 35})})})});
    // The node's number is 7 and it refers to the editor's mesh by name; parent 0xFFFF means none.
    // The rotation key holds an angle in radians before its axis, so the plate makes a quarter
    // turn about z by frame 50.
    const Chunk object(
        0xB002,
        {Chunk(0xB030, {u16({7})}), Chunk(0xB010, {text("plate"), u16({0, 0, 0xFFFF})}),
         Chunk(0xB013, {f32({0, 0, 5})}),
         Chunk(0xB020, {track({{0, 0, {}, {0, 0, 10}}, {100, 0x18, {0.5f, 0.25f}, {40, 0, 10}}})}),
         Chunk(0xB021, {track({{0, 0, {}, {0, 0, 0, 1}}, {50, 1, {0.3f}, {1.5707964f, 0, 0, 1}}})}),
         Chunk(0xB022, {track({{0, 0, {}, {1, 1, 1}}})})});
    // A dummy has the fixed name $$$DUMMY, and its own name comes in a chunk of its own. The last
    // word, 7, makes the plate its parent.
    const Chunk dummy(0xB002,
                      {Chunk(0xB030, {u16({8})}), Chunk(0xB010, {text("$$$DUMMY"), u16({0, 0, 7})}),
                       Chunk(0xB011, {text("carrier")})});
    const Chunk camera(
        0xB003, {Chunk(0xB030, {u16({1})}), Chunk(0xB010, {text("eye"), u16({0, 0, 0xFFFF})}),
                 Chunk(0xB020, {track({{0, 0, {}, {0, -100, 20}}, {100, 0, {}, {0, -80, 30}}})}),
                 Chunk(0xB023, {track({{0, 0, {}, {48}}})}),
                 Chunk(0xB024, {track({{0, 0, {}, {0}}, {100, 0, {}, {30}}})})});
    // The camera and its target are two nodes with the same name, eye; the kind of chunk and the
    // numbers 1 and 2 tell them apart. The test expects the importer to join them by setting the
    // camera's target to 2.
    const Chunk target(
        0xB004, {Chunk(0xB030, {u16({2})}), Chunk(0xB010, {text("eye"), u16({0, 0, 0xFFFF})}),
                 Chunk(0xB020, {track({{0, 0, {}, {0, 0, 0}}})})});
    const Chunk keyframer(0xB000,
                          {Chunk(0xB008, {u32(0), u32(100)}), object, dummy, camera, target});
    if (withKeyframer) {
        return Chunk(0x4D4D, {editor, keyframer});
    }
    return Chunk(0x4D4D, {editor});
}

TEST(SceneImport, ThreeDsKeyframerTracksCameraAndHierarchy) {
    std::vector<std::string> notes;
    // import3ds takes the bytes themselves; the name only serves its messages, so no file is
    // needed.
    const scenec::SceneDescription scene =
        sceneimport::import3ds(threeDs(true), "a.3ds", {}, notes);
    EXPECT_EQ(scene.startFrame, 0u);
    EXPECT_EQ(scene.endFrame, 100u);
    const scenec::ObjectDescription& plate = objectNamed(scene, "plate");
    EXPECT_EQ(plate.number, 7);
    EXPECT_EQ(plate.type, ObjectType::mesh);
    EXPECT_EQ(plate.geometry.faces[0].material, 4);
    EXPECT_EQ(plate.pivot, (std::array<float, 3>{0, 0, 5}));
    // Object space: the editor's vertices less the mesh's origin (0, 0, 5).
    EXPECT_FLOAT_EQ(plate.geometry.vertices[0].z, 0);
    const auto& position = plate.tracks.at(TrackKind::position).keys;
    ASSERT_EQ(position.size(), 2u);
    EXPECT_EQ(position[1].frame, 100u);
    EXPECT_FLOAT_EQ(position[1].value[0], 40);
    EXPECT_FLOAT_EQ(position[1].value[2], 10);
    // 0x18 sets the last two of the five spline bits, the eases. The order matters: the first
    // float is easeTo, the second easeFrom.
    EXPECT_FLOAT_EQ(position[1].easeTo, 0.5f);
    EXPECT_FLOAT_EQ(position[1].easeFrom, 0.25f);
    const auto& rotation = plate.tracks.at(TrackKind::rotation).keys;
    ASSERT_EQ(rotation.size(), 2u);
    EXPECT_FLOAT_EQ(rotation[1].value[0], 1.5707964f);
    EXPECT_EQ(objectNamed(scene, "carrier").type, ObjectType::dummy);
    EXPECT_EQ(objectNamed(scene, "carrier").parent, 7);
    const scenec::ObjectDescription& eye = objectNamed(scene, "eye");
    EXPECT_EQ(scene.master, 1);
    EXPECT_EQ(eye.target, 2);
    EXPECT_FLOAT_EQ(eye.tracks.at(TrackKind::fov).keys[0].value[0], 48);
    EXPECT_FLOAT_EQ(eye.tracks.at(TrackKind::roll).keys[1].value[0], 30);
    // The rotation key at frame 50 has a tension of 0.3. The importer has to tell the maker about
    // it with the node and track named.
    EXPECT_THAT(notes, testing::Contains(HasSubstr("node plate rotation: tension, continuity")));
    // The engine places it: at frame 0 the plate's corner stands where the editor has it,
    // (-1, -1, 5); at frame 100 the plate has moved by 40 along x and turned a quarter about z.
    expectNear(worldVertex(scene, "plate", 0, 0), {-1, -1, 5});
    const std::array<float, 3> late = worldVertex(scene, "plate", 0, 100);
    // Turned by a quarter, (-1, -1) becomes (1, -1) or (-1, 1), depending on the sense of the
    // turn. The checks take either: both distances are 1 and the signs differ, whereas the
    // unturned corner has equal signs.
    EXPECT_NEAR(std::fabs(late[0] - 40), 1, 0.01);
    EXPECT_NEAR(std::fabs(late[1]), 1, 0.01);
    EXPECT_NEAR(late[2], 5, 0.01);
    EXPECT_NE(std::signbit(late[0] - 40), std::signbit(late[1]));  // (-1, -1) turned, not kept
}

TEST(SceneImport, ThreeDsWithoutKeyframerStandsStill) {
    std::vector<std::string> notes;
    const scenec::SceneDescription scene =
        sceneimport::import3ds(threeDs(false), "still.3ds", {.scale = 2}, notes);
    // Vertex 2 is (1, 1, 5) in the editor, and the scale of 2 applies to its place as well as its
    // size. With no tracks in the file, it has to stand there at frame 0.
    expectNear(worldVertex(scene, "plate", 2, 0), {2, 2, 10});
    EXPECT_EQ(objectNamed(scene, "eye").type, ObjectType::camera);
}

TEST(SceneImport, RefusesWhatTheShowCannotDraw) {
    const fs::path dir = outputDirectory("refusals");
    // Each of the 1100 triangles has three vertices of its own, which makes the 3300 in the
    // message. OBJ indices start at 1, so triangle 0 uses 1, 2 and 3.
    std::string big = "o big\n";
    for (int i = 0; i < 1100; ++i) {
        big += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " +
               std::to_string(i) + " 0 1\n";
    }
    for (int i = 0; i < 1100; ++i) {
        big += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
               std::to_string(3 * i + 3) + "\n";
    }
    tools::writeFileAtomically((dir / "big.obj").string(), big);
    tools::writeFileAtomically((dir / "empty.obj").string(), std::string("# nothing\n"));
    tools::writeFileAtomically((dir / "scene.ply").string(), std::string("ply\n"));
    // Cutting 30 bytes off the end leaves the outermost chunk with a length beyond the data, so
    // the error is expected at byte 0, where that chunk starts.
    std::vector<uint8_t> cut = threeDs(true);
    cut.resize(cut.size() - 30);
    std::vector<std::string> notes;
    // The imports are kept as closures and run in the loop below. They capture dir, cut and notes
    // by reference, so these have to live until then.
    const struct {
        std::function<void()> import;
        const char* message;
    } cases[] = {
        {[&] { sceneimport::importScene((dir / "big.obj").string(), {}, notes); },
         "mesh big has 3300 vertices and 1100 faces; the show draws at most 1024"},
        {[&] { sceneimport::importScene((dir / "empty.obj").string(), {}, notes); }, "empty.obj:"},
        {[&] { sceneimport::importScene((dir / "scene.ply").string(), {}, notes); },
         "imports .obj, .gltf, .glb and .3ds files, not '.ply'"},
        {[&] { sceneimport::import3ds(cut, "cut.3ds", {}, notes); },
         "cut.3ds: byte 0: chunk 4D4Dh"},
        {[&] {
             // Three bytes are fewer than a chunk header, so there is not even an id to read.
             sceneimport::import3ds({1, 2, 3}, "tiny.3ds", {}, notes);
         },
         "not a 3DS file"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(errorOf(c.import), HasSubstr(c.message));
    }
}

TEST(SceneImport, TheCommandWritesADescriptionTheBuildAccepts) {
    const fs::path dir = outputDirectory("command");
    tools::writeFileAtomically((dir / "a.3ds").string(), threeDs(true));
    const std::string contenttool = std::string(BINARY_DIR) + "/tools/contenttool";
    const std::string scene = (dir / "a.scene").string();
    const tooltest::Outcome imported = tooltest::runWithErrors(
        contenttool + " import-scene " + (dir / "a.3ds").string() + " " + scene + " --scale=3");
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_THAT(imported.output, HasSubstr("a.3ds: node plate rotation: tension"));
    // The written description goes through the build's own compile command, so exit code 0 shows
    // that it needs no editing by hand.
    EXPECT_EQ(tooltest::runWithErrors(contenttool + " scene-compile " + scene + " " +
                                      (dir / "m.chunk").string() + " " + (dir / "k.chunk").string())
                  .exitCode,
              0);
    // And a still of it without a rebuild.
    const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";
    // The suffix f gives the time in whole frames: 50f is the middle of the scene's 100.
    EXPECT_EQ(tooltest::runWithErrors(introtool + " render-frame 1 50f " +
                                      (dir / "still").string() + " --scene " + scene)
                  .exitCode,
              0);
    EXPECT_TRUE(fs::exists(dir / "still.png"));
    // The end frame is itself out of range: 100f is 100 x 65536 = 6553600, one past the last valid
    // time.
    EXPECT_THAT(tooltest::runWithErrors(introtool + " render-frame 1 100f " +
                                        (dir / "still").string() + " --scene " + scene)
                    .output,
                HasSubstr("a.scene has frames 0 to 6553599 (16.16), not 6553600"));
}

// A model in a 3D program's units (a cube 2 across, no camera), as a maker brings it: the
// framing camera stands beyond the near plane, so the still shows the cube, and a line says why
// the camera is far and what makes the scene larger. Then the same model meant for scene 3.
TEST(SceneImport, ASmallModelWithoutACameraStillShows) {
    const fs::path dir = outputDirectory("small");
    std::string obj = "o cube\n";
    // The corners of the cube by the bits of i, as for the box above, but with sides of 2. The
    // file has neither materials nor texture coordinates.
    for (int i = 0; i < 8; ++i) {
        obj += std::string("v ") + (i & 1 ? "1" : "-1") + (i & 2 ? " 1" : " -1") +
               (i & 4 ? " 1\n" : " -1\n");
    }
    obj += "f 1 2 4 3\nf 5 6 8 7\nf 1 2 6 5\nf 3 4 8 7\nf 1 3 7 5\nf 2 4 8 6\n";
    tools::writeFileAtomically((dir / "cube.obj").string(), obj);
    const std::string contenttool = std::string(BINARY_DIR) + "/tools/contenttool";
    const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";
    const std::string scene = (dir / "cube.scene").string();
    const tooltest::Outcome imported = tooltest::runWithErrors(
        contenttool + " import-scene " + (dir / "cube.obj").string() + " " + scene);
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    // 3.46 is the diagonal of the cube, 2 x sqrt(3).
    EXPECT_THAT(imported.output, HasSubstr("cube.obj: the scene is only 3.46 units across"));
    EXPECT_THAT(imported.output, HasSubstr("--scale"));
    // A still scene spans scene 1's frames.
    EXPECT_THAT(tools::readTextFile(scene), HasSubstr("\nframes 0 150\n"));
    ASSERT_EQ(tooltest::runWithErrors(introtool + " render-frame 1 0f " + (dir / "still").string() +
                                      " --scene " + scene)
                  .exitCode,
              0);
    const std::vector<uint8_t> still = tools::readFile((dir / "still.bin").string());
    ASSERT_EQ(still.size(), 64000u);
    // One byte per pixel of the 320 x 200 picture; those other than colour 0 count as drawn. The
    // limit of 500 is under one percent, enough to tell a visible cube from an empty or nearly
    // empty still.
    const size_t drawn = 64000 - static_cast<size_t>(std::count(still.begin(), still.end(), 0));
    EXPECT_GT(drawn, 500u) << "the cube covers " << drawn << " pixels";
    // As scene 3, the camera takes number 3 (the show's there) from the dummy, whose child
    // follows it; the build's compile takes it, and scene 1's refuses it.
    const tooltest::Outcome third =
        tooltest::runWithErrors(contenttool + " import-scene " + (dir / "cube.obj").string() + " " +
                                scene + " --for-scene 3");
    ASSERT_EQ(third.exitCode, 0) << third.output;
    EXPECT_THAT(third.output, HasSubstr("camera 'camera' is object 3 (was 1)"));
    const std::string text = tools::readTextFile(scene);
    EXPECT_THAT(text, HasSubstr("\nframes 0 200\nmaster 3\n"));
    EXPECT_THAT(text, HasSubstr("\ncamera 3 camera target 2\n"));
    EXPECT_THAT(text, HasSubstr("\ndummy 1 cube.obj\n"));
    EXPECT_THAT(text, HasSubstr("\nmesh 4 cube parent 1\n"));
    // The same file and command are used twice with only the scene number changed, so the refusal
    // with exit code 1 can come only from the rules for that scene.
    const std::string compile = contenttool + " scene-compile " + scene + " " +
                                (dir / "m.chunk").string() + " " + (dir / "k.chunk").string();
    EXPECT_EQ(tooltest::runWithErrors(compile + " --for-scene 3").exitCode, 0);
    EXPECT_EQ(tooltest::runWithErrors(compile + " --for-scene 1").exitCode, 1);
}

}  // namespace

// An imported scene the compiler accepts never reaches the engine's fatal exit.
void reportFatalError(const char* message) {
    // The engine calls this by name, so it stands outside the unnamed namespace. The failure is
    // recorded first, as abort() ends the process and the message would otherwise be lost.
    ADD_FAILURE() << "the engine refused an imported scene: " << message;
    std::abort();
}
