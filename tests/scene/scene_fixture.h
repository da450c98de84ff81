// A data space of its own, scenes compiled from small descriptions, and the engine's fatal exit
// caught as a result the test can check.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "scene/keyframer.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"
#include "tools/scenec/scene_compiler.h"

namespace scenetest {

// The message of the last fatal exit, and where the running call returns to instead.
extern std::string fatalMessage;
extern std::jmp_buf* fatalReturn;

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        space_.assign(region::requiredSize, 0xCD);
        flatDataSpace = space_.data();
        fatalMessage.clear();
    }
    void TearDown() override { flatDataSpace = nullptr; }

    // Compiles text and loads it as the scene player does.
    void load(const std::string& text, uint32_t master = 1) {
        chunks_ = scenec::compileScene(text, "test.scene");
        loadChunks(master);
    }
    void loadChunks(uint32_t master = 1) {
        masterCameraId = master;
        prepareScene(chunks_.meshChunk.data() + mediaChunkHeaderSize,
                     chunks_.keyframerChunk.data() + mediaChunkHeaderSize,
                     static_cast<uint32_t>(chunks_.keyframerChunk.size() - mediaChunkHeaderSize));
    }

    // Runs f; returns the message of the fatal exit it took, or "" when it returned.
    template <typename F>
    std::string fatalOf(F f) {
        std::jmp_buf here;
        fatalMessage.clear();
        fatalReturn = &here;
        if (setjmp(here) == 0) {
            f();
        }
        fatalReturn = nullptr;
        return fatalMessage;
    }

    SceneObject& object(int32_t number) {
        SceneObject* objects = currentObjectList->objects();
        for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
            if (objects[i].objectNumber == number) {
                return objects[i];
            }
        }
        ADD_FAILURE() << "no object " << number;
        return objects[0];
    }
    // The stored record of object index i in the compiled mesh chunk.
    uint8_t* storedRecord(uint32_t i) {
        return chunks_.meshChunk.data() + mediaChunkHeaderSize + 4 + i * sizeof(SceneObject);
    }
    // The stored track t of the compiled keyframer chunk.
    uint8_t* storedTrack(uint32_t t) {
        uint8_t* p = chunks_.keyframerChunk.data() + mediaChunkHeaderSize + 12;
        for (uint32_t i = 0; i < t; ++i) {
            uint32_t keys;
            std::memcpy(&keys, p + 8, 4);
            p += 12 + keys * sizeof(Key);
        }
        return p;
    }

    std::vector<uint8_t> space_;
    scenec::CompiledScene chunks_;
};

// A camera 1 at the origin looking at target 0, and the remainder of a scene.
inline std::string withCamera(const std::string& rest, const std::string& camera = "0 0 0",
                              const std::string& target = "0 100 0", float fov = 90,
                              float roll = 0) {
    return "frames 0 100\nmaster 1\ncamera 1 eye target 0\n  position 0: " + camera +
           "\n  fov 0: " + std::to_string(fov) + "\n  roll 0: " + std::to_string(roll) +
           "\ntarget 0 spot\n  position 0: " + target + "\n" + rest;
}

// A still mesh: a small box at position, no rotation, scale 1.
inline std::string stillMesh(int number, const std::string& name, const std::string& extra = "",
                             const std::string& position = "0 0 0") {
    return "mesh " + std::to_string(number) + " " + name + extra +
           "\n  box 2 2 2\n  position 0: " + position +
           "\n  rotation 0: 0 axis 0 0 1\n  scale 0: 1 1 1\n";
}

inline void expectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "entry " << i << "," << j;
        }
    }
}

inline uint32_t frameAt(double frame) {
    return static_cast<uint32_t>(frame * 65536);
}

}  // namespace scenetest
