// Keyframer preparation: keys grown in place, rotation keys composed into orientations.
#include <cmath>

#include "scene_fixture.h"

namespace scenetest {
namespace {

// Checks what preparing a scene does to its keyframer data. One test walks the stored and the
// expanded data side by side, another compares the accumulated orientations of rotation keys with
// products of axisAngleMatrix, and the last pins down that function's own direction and side
// effect. Scenes must be loaded before the tracks are read, because loading builds the expanded
// copy.
class KeyframerTest : public SceneTest {};

TEST_F(KeyframerTest, ExpansionKeepsEveryKeyAndHeaderAndMakesRoomBehindEachKey) {
    chunks_ = scenec::compileScene(
        withCamera("mesh 4 box\n  box 2 2 2\n  position 0: 1 2 3\n  position 40: 4 5 6 ease 0.5 "
                   "0.25\n  position 100: 7 8 9\n  rotation 0: 10 axis 0 0 1\n"
                   "  rotation 150: 20 axis 1 0 0\n  scale 0: 1 1 1\n"),
        "test.scene");
    // Copied before loading, so the comparison uses the bytes as compiled, whatever loading does
    // to the chunk.
    const std::vector<uint8_t> stored = chunks_.keyframerChunk;
    loadChunks();

    const uint8_t* payload = stored.data() + mediaChunkHeaderSize;
    const auto* expanded = regionAt<uint8_t>(region::keyframerRegion);
    EXPECT_EQ(std::memcmp(expanded, payload, 12), 0);  // count, start and end frame
    uint32_t trackCount;
    std::memcpy(&trackCount, payload, 4);
    EXPECT_EQ(trackCount, 7u);
    // The two offsets advance separately, both starting behind the 12-byte header.
    size_t from = 12, to = 12, keys = 0;
    for (uint32_t t = 0; t < trackCount; ++t) {
        uint32_t keyCount;
        std::memcpy(&keyCount, payload + from + 8, 4);
        EXPECT_EQ(std::memcmp(expanded + to, payload + from, 12), 0) << "track " << t;
        from += 12;
        to += 12;
        for (uint32_t k = 0; k < keyCount; ++k, ++keys) {
            // A stored key takes 72 bytes. The expanded one takes 136, leaving 64 behind it for a
            // 4x4 float matrix.
            EXPECT_EQ(std::memcmp(expanded + to, payload + from, 72), 0)
                << "track " << t << " key " << k;
            from += 72;
            to += 136;
        }
    }
    EXPECT_EQ(from, stored.size() - mediaChunkHeaderSize);
    // The description has ten keys in seven tracks, so this comes to 12 + 84 + 1360 = 1456 bytes.
    EXPECT_EQ(to, 12 + 12 * trackCount + 136 * keys);
}

TEST_F(KeyframerTest, RotationKeysComposeInStoredOrder) {
    // 10 degrees about z twice, then a quarter turn about x: each applied after the ones before.
    load(
        withCamera("mesh 4 box\n  box 2 2 2\n  position 0: 0 0 0\n"
                   "  rotation 0: 10 axis 0 0 1\n  rotation 10: 10 axis 0 0 2\n"
                   "  rotation 20: 90 axis 3 0 0\n  scale 0: 1 1 1\n"));
    // This reaches track 1 and the loop adds four: behind three camera tracks, the target's and
    // the mesh's position lies its rotation, track 5.
    Track* track = nextTrack(firstTrack(currentKeyframerData));
    for (int i = 0; i < 4; ++i) {
        track = nextTrack(track);
    }
    ASSERT_EQ(track->kind, TrackKind::rotation);
    const ExpandedKey* keys = trackKeys(track);
    const float ten = static_cast<float>(10 * M_PI / 180);
    float z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    const Matrix4 r10 = axisAngleMatrix(z, ten);
    expectMatrixNear(keys[0].rotationMatrix, r10, 1e-6f);
    expectMatrixNear(keys[1].rotationMatrix, axisAngleMatrix(z, 2 * ten), 1e-6f);
    // Vectors are rows, so the left factor turns first: 20 degrees about z, then 90 about x.
    expectMatrixNear(keys[2].rotationMatrix,
                     axisAngleMatrix(z, 2 * ten) * axisAngleMatrix(x, float(M_PI / 2)), 1e-6f);
    // The stored axes stay as written: the set-up normalises a copy.
    EXPECT_EQ(keys[1].key.value[3], 2.0f);
}

TEST(AxisAngleMatrix, TurnsClockwiseSeenFromTheAxisTipAndNormalisesTheAxis) {
    float axis[3] = {0, 0, 4};
    const Matrix4 r = axisAngleMatrix(axis, static_cast<float>(M_PI / 2));
    // The axis is normalised in the caller's own array, 4 becoming 1, so an axis that must stay as
    // written has to be passed as a copy.
    EXPECT_EQ(axis[2], 1.0f);
    // (1, 0, 0) as a row vector times r.
    EXPECT_NEAR(r.m[0][0], 0, 1e-7);
    EXPECT_NEAR(r.m[0][1], -1, 1e-7);
    EXPECT_NEAR(r.m[0][2], 0, 1e-7);
    EXPECT_EQ(r.m[3][3], 1.0f);
}

}  // namespace
}  // namespace scenetest
