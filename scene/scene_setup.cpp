// Loading a scene into the engine's regions, in the order its preparation needs.
#include "scene/scene_setup.h"

#include <cstring>

#include "scene/keyframer.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

// Loads a scene by filling both regions, so a second call overwrites the first scene. The payload
// is copied before expandKeyframerData works on it, and setupScene runs last, once both current
// references are set.
void prepareScene(const uint8_t* meshPayload, const uint8_t* keyframerPayload,
                  uint32_t keyframerPayloadSize) {
    convertMeshData(meshPayload, regionAt<uint8_t>(region::meshRegion));
    std::memcpy(regionAt<uint8_t>(region::keyframerRegion), keyframerPayload, keyframerPayloadSize);
    expandKeyframerData();
    currentKeyframerData = regionAt<KeyframerHeader>(region::keyframerRegion);
    currentObjectList = regionAt<ObjectList>(region::meshRegion);
    setupScene();
}
