// precalcTables: the seven start-up steps, each followed by its mark on the progress line.
#include "intro/precalc.h"

#include "intro/noise.h"
#include "intro/textures.h"
#include "platform/dos.h"

void (*const precalcSteps[precalcStepCount])() = {
    buildNoiseMap, buildFractalMap, buildTexture5, buildTexture4,
    buildTexture1, buildTexture2,   buildTexture3,
};

void precalcTables() {
    for (void (*step)() : precalcSteps) {
        step();
        platform::dosPrintCharacter('o');
    }
}
