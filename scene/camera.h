// The master camera: the viewing transform and the perspective scales.
#pragma once

// viewMatrix, projScaleH and projScaleV from the master camera; ends the show on bad data.
void setupCamera();
