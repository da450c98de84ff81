// Local matrices and ancestor chains.
#include <cmath>
#include <cstring>
#include <random>

#include "scene/frame.h"
#include "scene/hierarchy.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

class HierarchyTest : public SceneTest {};

// A chain 16 <- 17 <- 18 <- 19 <- 20 of turned and moved links.
std::string chain() {
    std::string s;
    const char* axes[] = {"0 0 1", "1 0 0", "0 1 0", "1 1 0", "0 1 1"};
    for (int n = 16; n <= 20; ++n) {
        s += "mesh " + std::to_string(n) + " link" + std::to_string(n) +
             (n > 16 ? " parent " + std::to_string(n - 1) : std::string()) +
             "\n  box 2 2 2\n  position 0: " + std::to_string(n) + " " + std::to_string(n % 3) +
             " 1\n  rotation 0: " + std::to_string(10 * (n - 14)) + " axis " + axes[n - 16] +
             "\n  rotation 50: 40 axis 0 0 1\n  scale 0: 1 1 1\n";
    }
    return s;
}

TEST_F(HierarchyTest, LocalMatrixOfARootMeshIsItsTranslation) {
    load(withCamera(stillMesh(4, "box", "", "3 -4 5")));
    evaluateSceneFrame(0);
    const Matrix4 expected = translationMatrix(3, -4, 5);
    EXPECT_EQ(std::memcmp(&object(4).localMatrix, &expected, sizeof expected), 0);
}

TEST_F(HierarchyTest, LocalMatrixTurnsAboutThePivotThenMoves) {
    load(
        withCamera("mesh 4 box\n  pivot 1 0 0\n  box 2 2 2\n  position 0: 0 0 10\n"
                   "  rotation 0: 90 axis 0 0 1\n  rotation 20: 90 axis 0 0 1\n"
                   "  scale 0: 5 5 5\n"));
    evaluateSceneFrame(frameAt(10));  // a quarter turn from the first key, half of the second
    const SceneObject& o = object(4);
    float axis[3] = {0, 0, 1};
    const Matrix4 expected = translationMatrix(-1, 0, 0) * o.keyRotation *
                             axisAngleMatrix(axis, static_cast<float>(M_PI / 4)) *
                             translationMatrix(0, 0, 10);
    expectMatrixNear(o.localMatrix, expected, 1e-4f);
    // The pivot itself ends at the position; scale plays no part.
    const float* m = &o.localMatrix.m[0][0];
    EXPECT_NEAR(m[0] * 1 + m[12], 0, 1e-5);
    EXPECT_NEAR(m[1] * 1 + m[13], 0, 1e-5);
    EXPECT_NEAR(m[2] * 1 + m[14], 10, 1e-5);
}

TEST_F(HierarchyTest, AncestorMatrixMultipliesFromTheParentUpToTheRoot) {
    load(withCamera(chain()));
    evaluateSceneFrame(frameAt(17.25));
    const Matrix4 expected = object(19).localMatrix * object(18).localMatrix *
                             object(17).localMatrix * object(16).localMatrix;
    expectMatrixNear(ancestorMatrix(20), expected, 1e-4f);
    const Matrix4 root = ancestorMatrix(16);
    EXPECT_EQ(std::memcmp(&root, &identityMatrix, sizeof root), 0);
}

TEST_F(HierarchyTest, ACameraWithAParentKeepsAPlainTranslation) {
    load(
        "frames 0 10\nmaster 1\ncamera 1 eye target 0 parent 4\n  position 0: 0 -5 0\n"
        "  fov 0: 60\n  roll 0: 0\ntarget 0 spot parent 4\n  position 0: 0 0 0\n" +
        stillMesh(4, "carrier", "", "100 0 0"));
    evaluateSceneFrame(0);
    const Matrix4 expected = translationMatrix(0, -5, 0);
    EXPECT_EQ(std::memcmp(&object(1).localMatrix, &expected, sizeof expected), 0);
    // Its eye is placed through the carrier: the viewing transform moves x = 100 to the centre.
    const Matrix4& v = viewMatrix;
    EXPECT_NEAR(100 * v.m[0][1] + 0 * v.m[1][1] + v.m[3][1], 0, 1e-3);
}

TEST_F(HierarchyTest, BrokenChainsEndTheShow) {
    const std::string message = "invalid hierarchy -> 3ds error :)\r\n";
    // A parent that names no object.
    chunks_ = scenec::compileScene(withCamera(chain()), "test.scene");
    const int32_t missing = 99;
    std::memcpy(storedRecord(4) + offsetof(SceneObject, parentNumber), &missing, 4);
    loadChunks();
    evaluateSceneFrame(0);
    EXPECT_EQ(fatalOf([] { ancestorMatrix(20); }), message);
    EXPECT_EQ(fatalOf([] { ancestorMatrix(16); }), "");  // a chain that avoids it is whole
    // A cycle: 16's parent is 20.
    chunks_ = scenec::compileScene(withCamera(chain()), "test.scene");
    const int32_t last = 20;
    std::memcpy(storedRecord(2) + offsetof(SceneObject, parentNumber), &last, 4);
    loadChunks();
    evaluateSceneFrame(0);
    EXPECT_EQ(fatalOf([] { ancestorMatrix(18); }), message);
}

// The product entry by entry as its definition has it, every sum in floats from left to right:
// the same bits for ordinary entries, signed zeros, overflows and infinities (and the undefined
// results those make; which of two different NaNs an operation keeps is left out).
TEST(MatrixProduct, EveryEntryIsItsSumOfProductsInOrder) {
    std::mt19937 random(4);
    const float specials[] = {0.0f, -0.0f, 1.0f, INFINITY, -INFINITY, 1e30f, -1e-30f};
    auto entry = [&] {
        const uint32_t kind = random() % 8;
        return kind == 0 ? specials[random() % 7]
                         : std::uniform_real_distribution<float>(-100, 100)(random);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        Matrix4 a, b;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                a.m[i][j] = entry();
                b.m[i][j] = entry();
            }
        }
        const Matrix4 r = a * b;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                volatile float sum = a.m[i][0] * b.m[0][j];
                sum = sum + a.m[i][1] * b.m[1][j];
                sum = sum + a.m[i][2] * b.m[2][j];
                sum = sum + a.m[i][3] * b.m[3][j];
                const float expected = sum;
                ASSERT_EQ(std::memcmp(&r.m[i][j], &expected, sizeof expected), 0)
                    << "trial " << trial << " entry " << i << j;
            }
        }
    }
}

}  // namespace
}  // namespace scenetest
