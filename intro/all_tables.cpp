// buildAllTables: the start-up's computed data in one call.
#include "intro/all_tables.h"

#include "core/sine_table.h"
#include "intro/effect_maps.h"
#include "intro/precalc.h"
#include "intro/random.h"

void buildAllTables() {
    randomSeed = 1;
    buildSineTable();
    for (void (*step)() : precalcSteps) {
        step();
    }
    buildEffectBMap();
    buildEffectAMap();
}
