// The effect commands of the current row, on every tick.
#pragma once

void processEffects();
