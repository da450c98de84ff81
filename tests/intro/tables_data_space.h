// A data space of the show's size for tests of the tables, with the tables built once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "core/sine_table.h"
#include "intro/all_tables.h"
#include "intro/effect_maps.h"

namespace tables_test {

// Points flatDataSpace at a zeroed buffer of region::requiredSize bytes for its lifetime.
class OwnDataSpace {
  public:
    OwnDataSpace() : bytes_(region::requiredSize) {
        previous_ = flatDataSpace;
        flatDataSpace = bytes_.data();
    }
    ~OwnDataSpace() { flatDataSpace = previous_; }
    OwnDataSpace(const OwnDataSpace&) = delete;
    OwnDataSpace& operator=(const OwnDataSpace&) = delete;

  private:
    std::vector<uint8_t> bytes_;
    uint8_t* previous_;
};

// A suite whose tests read tables built once for the whole suite.
class BuiltTablesSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        space_ = new OwnDataSpace;
        std::memset(scenePalette(), paletteSentinel, 768);
        buildAllTables();
    }
    static void TearDownTestSuite() {
        delete space_;
        space_ = nullptr;
    }
    // ScenePalette holds this before the tables are built: entries the start-up does not set
    // keep it.
    static constexpr uint8_t paletteSentinel = 0xA5;

  private:
    static inline OwnDataSpace* space_ = nullptr;
};

}  // namespace tables_test
