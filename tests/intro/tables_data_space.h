// A data space of the show's size for tests of the tables, with the tables built once.
#pragma once

#include <cstdint>
#include <vector>

#include "intro/data_space.h"
#include "intro/effect_maps.h"
#include "intro/sine_table.h"
#include "intro/tables.h"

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

// Everything the start-up builds, from the generator's load value on.
inline void buildAllTables() {
    randomSeed = 1;
    buildSineTable();
    for (void (*step)() : precalcSteps) {
        step();
    }
    buildEffectBMap();
    buildEffectAMap();
}

}  // namespace tables_test
