// A 3D part's scene into the engine's regions.
#pragma once

#include <cstdint>

// The scene player's set-up of a 3D part: the ObjectList into meshRegion, the keyframer payload
// copied into keyframerRegion and expanded, both references set, the rotation keys prepared.
void prepareScene(const uint8_t* meshPayload, const uint8_t* keyframerPayload,
                  uint32_t keyframerPayloadSize);
