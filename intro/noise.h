// The first two start-up steps: the random grid with the noise map, then the fractal map.
#pragma once

void buildNoiseMap();
void buildFractalMap();
