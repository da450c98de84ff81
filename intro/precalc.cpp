// precalcTables: the seven start-up steps, each followed by its mark on the progress line.
#include "intro/tables.h"
#include "platform/dos.h"

void precalcTables() {
    for (void (*step)() : precalcSteps) {
        step();
        platform::dosPrintCharacter('o');
    }
}
