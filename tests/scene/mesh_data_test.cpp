// convertMeshData: records copied verbatim, stored geometry converted behind them.
#include <cmath>

#include "scene_fixture.h"

namespace scenetest {
namespace {

class MeshDataTest : public SceneTest {};

TEST_F(MeshDataTest, MeshArraysStartAtOffsetsFromTheChunkStart) {
    load(withCamera(stillMesh(4, "first") + stillMesh(5, "second", "", "10 0 0")));
    const SceneObject& first = object(4);
    // 4 objects: the first mesh's vertices lie right behind the records.
    EXPECT_EQ(first.vertexOffset, 36u + 4 + 4 * 256);
    EXPECT_EQ(first.faceOffset, first.vertexOffset + 16 * first.vertexCount);
    // In memory each mesh's vertices, then its faces, follow the records without gaps.
    const uint32_t records = region::meshRegion + 4 + 4 * 256;
    EXPECT_EQ(first.vertices, records);
    EXPECT_EQ(first.faces, records + 32 * first.vertexCount);
    const SceneObject& second = object(5);
    EXPECT_EQ(second.vertices, first.faces + 32 * first.faceCount);
    EXPECT_EQ(second.vertexOffset, first.faceOffset + 16 * first.faceCount);
}

TEST_F(MeshDataTest, StoredValuesConvertWithTheirSignsAndDivisors) {
    chunks_ = scenec::compileScene(withCamera(stillMesh(4, "box")), "test.scene");
    SceneObject record;
    std::memcpy(&record, storedRecord(2), sizeof record);
    // Overwrite the first stored vertex and face with values of every sign.
    const StoredVertex vertex = {-30936, 64, 0, -4096, 9000, 32767, -32767, 0};
    const StoredFace face = {0, 1, 5, 1, 6, {0, -3, 0}};
    std::memcpy(chunks_.meshChunk.data() + record.vertexOffset, &vertex, sizeof vertex);
    std::memcpy(chunks_.meshChunk.data() + record.faceOffset, &face, sizeof face);
    loadChunks();

    const MeshVertex& v = meshVertices(object(4))[0];
    EXPECT_EQ(v.x, -966.75f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.u, -0.5f);
    EXPECT_EQ(v.v, 9000 / 8192.0f);
    EXPECT_EQ(v.aux0, 1.0f);
    EXPECT_EQ(v.aux1, -1.0f);
    const MeshFace& f = meshFaces(object(4))[0];
    EXPECT_EQ(f.indexA, 0);
    EXPECT_EQ(f.indexB, 1);
    EXPECT_EQ(f.indexC, 5);
    EXPECT_EQ(f.material, 1);
    EXPECT_EQ(f.faceFlags, 6);
    EXPECT_EQ(f.reserved[1], -3);
}

TEST_F(MeshDataTest, OtherRecordsAreCopiedUnchangedAndTakeNoSpace) {
    chunks_ = scenec::compileScene(
        withCamera("dummy 3 hub\n  position 0: 0 0 0\n  rotation 0: 0 axis 0 0 1\n"
                   "  scale 0: 1 1 1\n" +
                   stillMesh(4, "box")),
        "test.scene");
    // Give the dummy counts and references: none of them may be acted on.
    SceneObject dummy;
    std::memcpy(&dummy, storedRecord(2), sizeof dummy);
    dummy.vertexCount = 7;
    dummy.faceCount = 9;
    dummy.vertices = 0x1234;
    dummy.reserved[0x18] = 3;
    std::memcpy(storedRecord(2), &dummy, sizeof dummy);
    loadChunks();

    const SceneObject& copy = currentObjectList->objects()[2];
    EXPECT_EQ(std::memcmp(&copy, storedRecord(2), sizeof copy), 0);
    EXPECT_EQ(copy.reserved[0x18], 3);
    EXPECT_EQ(object(4).vertices, region::meshRegion + 4 + 4 * 256);
}

}  // namespace
}  // namespace scenetest
