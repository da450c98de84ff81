// Preparation of a scene's keyframer data: room for a matrix behind every key, then the
// absolute orientation of every rotation key.
#include "scene/keyframer.h"

#include <cstring>

#include "platform/math.h"
#include "scene/scene_state.h"

namespace {

inline constexpr uint32_t storedKeySize = sizeof(Key);
inline constexpr uint32_t keyGrowth = sizeof(ExpandedKey) - sizeof(Key);

uint32_t storedKeyCount(const uint8_t* track) {
    uint32_t count;
    std::memcpy(&count, track + offsetof(Track, keyCount), sizeof count);
    return count;
}

}  // namespace

void expandKeyframerData() {
    uint8_t* data = regionAt<uint8_t>(region::keyframerRegion);
    uint32_t trackCount;
    std::memcpy(&trackCount, data, sizeof trackCount);

    // From the last track to the first, and within a track from its last key to its header,
    // each piece moves up by keyGrowth for every key stored before it.
    for (uint32_t t = trackCount; t-- > 0;) {
        uint32_t offset = sizeof(KeyframerHeader);
        uint32_t keysBefore = 0;
        for (uint32_t i = 0; i < t; ++i) {
            const uint32_t keys = storedKeyCount(data + offset);
            offset += sizeof(Track) + keys * storedKeySize;
            keysBefore += keys;
        }
        uint8_t* track = data + offset;
        for (uint32_t k = storedKeyCount(track); k-- > 0;) {
            uint8_t* key = track + sizeof(Track) + k * storedKeySize;
            std::memmove(key + (keysBefore + k) * keyGrowth, key, storedKeySize);
        }
        std::memmove(track + keysBefore * keyGrowth, track, sizeof(Track));
    }
}

Matrix4 axisAngleMatrix(float axis[3], float angle) {
    const float length =
        platform::sqrtSingle(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    axis[0] /= length;
    axis[1] /= length;
    axis[2] /= length;
    const float x = axis[0], y = axis[1], z = axis[2];
    const float c = platform::cosSingle(angle);
    const float s = platform::sinSingle(angle);
    const float k = 1 - c;
    return {{
        {c + x * x * k, x * y * k - z * s, x * z * k + y * s, 0},
        {x * y * k + z * s, c + y * y * k, y * z * k - x * s, 0},
        {x * z * k - y * s, y * z * k + x * s, c + z * z * k, 0},
        {0, 0, 0, 1},
    }};
}

void setupScene() {
    Track* track = firstTrack(currentKeyframerData);
    for (uint32_t t = 0; t < currentKeyframerData->trackCount; ++t, track = nextTrack(track)) {
        if (track->kind != TrackKind::rotation) {
            continue;
        }
        Matrix4 orientation = identityMatrix;
        ExpandedKey* keys = trackKeys(track);
        for (uint32_t k = 0; k < track->keyCount; ++k) {
            float axis[3] = {keys[k].key.value[1], keys[k].key.value[2], keys[k].key.value[3]};
            orientation = orientation * axisAngleMatrix(axis, keys[k].key.value[0]);
            keys[k].rotationMatrix = orientation;
        }
    }
}
