// Track evaluation: every track's value at currentFrame written into its object.
#include "scene/tracks.h"

#include "core/fatal_error.h"
#include "platform/math.h"
#include "scene/keyframer.h"
#include "scene/scene_lookup.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

namespace {

// Evaluates the keyframe tracks of the current scene. evaluateTracks walks the track list; for
// each track evaluateTrack finds the target object, checks that its type takes the track's kind,
// picks the keys around currentFrame, eases and blends between them and hands four floats to
// writeResult. currentKeyframerData and currentObjectList must be set before, and the results
// overwrite the object's run-time fields in place.
inline constexpr int64_t one = 65536;  // 1.0 in 16.16

// Does an object of this type take a track of this kind? Reports the data error if not.
void checkKind(ObjectType type, TrackKind kind) {
    switch (type) {
        case ObjectType::mesh:
        case ObjectType::dummy:
            if (kind != TrackKind::position && kind != TrackKind::rotation &&
                kind != TrackKind::scale) {
                reportFatalError("invalid track reference in the keyframer data stream\r\n");
            }
            return;
        // A Camera keeps roll and fov in rotationAxis and its target's number in scale[1], so a
        // rotation or scale track would overwrite them.
        case ObjectType::camera:
            if (kind != TrackKind::position && kind != TrackKind::fov && kind != TrackKind::roll) {
                reportFatalError("invalid object type in the keyframer data stream\r\n");
            }
            return;
        case ObjectType::cameraTarget:
            if (kind != TrackKind::position) {
                reportFatalError("invalid track reference in the keyframer data stream\r\n");
            }
            return;
    }
    // Reached only by a type outside the four enumerators, which raw record data can hold.
    reportFatalError("invalid object type in the keyframer data stream\r\n");
}

// A rotation arrives with its angle first, then the axis; kinds with fewer than four components
// leave the rest of r unused.
void writeResult(SceneObject& object, TrackKind kind, const float r[4]) {
    switch (kind) {
        case TrackKind::position:
            object.position[0] = r[0];
            object.position[1] = r[1];
            object.position[2] = r[2];
            break;
        case TrackKind::rotation:
            object.rotationAngle = r[0];
            object.rotationAxis[0] = r[1];
            object.rotationAxis[1] = r[2];
            object.rotationAxis[2] = r[3];
            break;
        case TrackKind::scale:
            object.scale[0] = r[0];
            object.scale[1] = r[1];
            object.scale[2] = r[2];
            break;
        case TrackKind::fov:
            object.fov() = r[0];
            break;
        case TrackKind::roll:
            object.roll() = r[0];
            break;
    }
}

}  // namespace

// Speed rises evenly over the first easeFrom, stays constant, then falls evenly over the last
// easeTo. With both at 0.5, a t of 0.25 becomes 0.125 and 0.5 stays 0.5.
uint32_t easeParameter(uint32_t t, uint32_t easeFrom, uint32_t easeTo) {
    // 32-bit registers, 64-bit products, signed divisions truncating toward zero.
    const int32_t tSigned = static_cast<int32_t>(t);
    int32_t from = static_cast<int32_t>(easeFrom);
    int32_t to = static_cast<int32_t>(easeTo);
    const uint32_t sum = easeFrom + easeTo;
    if (sum == 0) {
        return t;
    }
    // Overlapping eases share the segment in proportion: 1.0 and 1.0 become 0.5 each.
    if (sum > one) {
        const int32_t sumSigned = static_cast<int32_t>(sum);
        from = static_cast<int32_t>(int64_t{from} * one / sumSigned);
        to = static_cast<int32_t>(int64_t{to} * one / sumSigned);
    }
    // 2 - a - b in 16.16, with a + b at most 1.0 here (shared out above when larger).
    const int32_t divisor = static_cast<int32_t>(uint32_t{131072} - static_cast<uint32_t>(from) -
                                                 static_cast<uint32_t>(to));
    // The reciprocal of divisor in 16.16: 98304 (1.5) gives 43690, about 0.667.
    const int32_t scale = static_cast<int32_t>((int64_t{1} << 32) / divisor);
    if (t < static_cast<uint32_t>(from)) {
        const int32_t q = static_cast<int32_t>(int64_t{scale} * tSigned / from);
        return static_cast<uint32_t>((int64_t{q} * tSigned) >> 16);
    }
    // The test for zero keeps a t of 1.0 away from the division by to below.
    if (to == 0 || t < static_cast<uint32_t>(one - to)) {
        const int32_t middle = static_cast<int32_t>(2 * int64_t{tSigned} - from);
        return static_cast<uint32_t>((int64_t{scale} * middle) >> 16);
    }
    // The ease-out is the ease-in mirrored: measured back from the end and subtracted from 1.0.
    const int32_t rest = static_cast<int32_t>(one - tSigned);
    const int32_t q = static_cast<int32_t>(int64_t{scale} * rest / to);
    return static_cast<uint32_t>(one - ((int64_t{q} * rest) >> 16));
}

void evaluateTrack(Track* track) {
    SceneObject* object = findLastObject(track->objectNumber);
    if (object == nullptr) {
        reportFatalError("invalid object reference in the keyframer data stream\r\n");
    }
    checkKind(object->type, track->kind);

    // a: the last key at or before the frame; b: the first key after it. Later keys win ties.
    const ExpandedKey* a = nullptr;
    const ExpandedKey* b = nullptr;
    const ExpandedKey* keys = trackKeys(track);
    // The whole list is scanned, so the search does not need the keys sorted by frame.
    for (uint32_t k = 0; k < track->keyCount; ++k) {
        const uint32_t frame = keys[k].key.frame;
        if (frame * uint32_t{65536} <= currentFrame) {
            if (a == nullptr || frame >= a->key.frame) {
                a = &keys[k];
            }
        } else if (b == nullptr || frame <= b->key.frame) {
            b = &keys[k];
        }
    }

    const bool rotation = track->kind == TrackKind::rotation;
    float r[4];
    if (a == nullptr || b == nullptr) {
        // Before the first key or from the last key on: that key's value. A rotation takes
        // that key's orientation whole, with nothing of a next key applied.
        const ExpandedKey* only = a != nullptr ? a : b;
        for (int i = 0; i < 4; ++i) {
            r[i] = only->key.value[i];
        }
        // Angle 0 about the x axis adds no turn, so keyRotation alone carries the orientation.
        if (rotation) {
            r[0] = 0;
            r[1] = 1;
            r[2] = 0;
            r[3] = 0;
            object->keyRotation = only->rotationMatrix;
        }
    } else {
        // a and b cannot share a frame, so the divisor is not zero. Keys at 10 and 20 with
        // currentFrame at 12.5 give t = 0.25, which is 16384 in tFixed.
        const double t = (static_cast<int32_t>(currentFrame) / 65536.0 - a->key.frame) /
                         (static_cast<double>(b->key.frame) - a->key.frame);
        const uint32_t tFixed = static_cast<uint32_t>(platform::roundToInt32(t * 65536));
        const uint32_t easeFromFixed =
            static_cast<uint32_t>(platform::roundToInt32(a->key.easeFrom * 65536));
        const uint32_t easeToFixed =
            static_cast<uint32_t>(platform::roundToInt32(b->key.easeTo * 65536));
        const float s =
            static_cast<int32_t>(easeParameter(tFixed, easeFromFixed, easeToFixed)) / 65536.0f;

        // Hermite weights: at s = 0.5, h1 and h2 are 0.5, h3 is 0.125 and h4 is -0.125.
        const float h1 = 2 * s * s * s - 3 * s * s + 1;
        const float h2 = 1 - h1;
        const float h3 = s * s * s - 2 * s * s + s;
        const float h4 = s * s * s - s * s;
        if (rotation) {
            // The angle runs from 0 to b's full value on top of a's orientation. As h1 + h2 is 1,
            // the axis stays b's for the whole segment.
            r[0] = h2 * b->key.value[0];
            for (int i = 1; i < 4; ++i) {
                r[i] = h1 * b->key.value[i] + h2 * b->key.value[i];
            }
            object->keyRotation = a->rotationMatrix;
        } else {
            for (int i = 0; i < 4; ++i) {
                r[i] = h1 * a->key.value[i] + h2 * b->key.value[i] + h3 * a->key.outTangent[i] +
                       h4 * b->key.inTangent[i];
            }
        }
    }
    writeResult(*object, track->kind, r);
}

void evaluateTracks() {
    Track* track = firstTrack(currentKeyframerData);
    // Tracks run in stored order, so of two tracks that write the same field the later one wins.
    for (uint32_t t = 0; t < currentKeyframerData->trackCount; ++t, track = nextTrack(track)) {
        evaluateTrack(track);
    }
}
