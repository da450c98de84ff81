// Validation of a parsed scene and its layout into the mesh data and keyframer data chunks.
#include "tools/scenec/scene_compiler.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "scene/mesh_data.h"
#include "tools/common/files.h"
#include "tools/scenec/scene_description.h"

namespace scenec {

namespace {

// Checks a parsed scene and writes it as two byte chunks, one with the objects and their geometry,
// the other with their animation keys. validate has to run first: the layout functions rely on it
// for the tracks they fetch with at() and for the links between cameras and targets, which it
// completes in the scene itself. Both layouts copy structs into a byte vector just as they lie in
// memory, so the struct definitions and the order of the append calls together form the format,
// and the machine has to be little-endian.
static_assert(std::endian::native == std::endian::little, "chunks are written as laid out");

// Returns a pointer into scene.objects, valid as long as that vector does not change, or null if
// no object has the number.
const ObjectDescription* findObject(const SceneDescription& scene, int32_t number) {
    for (const ObjectDescription& object : scene.objects) {
        if (object.number == number) {
            return &object;
        }
    }
    return nullptr;
}

// The tracks an object of this type carries, in the order they are written.
std::vector<TrackKind> requiredTracks(ObjectType type) {
    // validate demands these tracks and layOutKeyframerChunk writes them, both through this list.
    // Reordering it changes the output.
    switch (type) {
        case ObjectType::mesh:
        case ObjectType::dummy:
            return {TrackKind::position, TrackKind::rotation, TrackKind::scale};
        case ObjectType::camera:
            return {TrackKind::position, TrackKind::fov, TrackKind::roll};
        case ObjectType::cameraTarget:
            return {TrackKind::position};
    }
    return {};
}

// value x scale rounded to the stored 16 bits. Texture coordinates reach 4.0 exactly (a texture
// repeated four times), stored one step below it.
int16_t storedValue(const SceneDescription& scene, const ObjectDescription& object, double value,
                    double scale, const char* what) {
    // Rounds to the nearest step: 10.3 at a divisor of 32 is 329.6 and is stored as 330.
    double stored = std::nearbyint(value * scale);
    const bool textureCoordinate = scale == storedUvDivisor;
    if (textureCoordinate && stored == 32768) {
        stored = 32767;
    }
    // The test is made on the double, because converting a value that does not fit 16 bits would
    // not give a usable result. A failure names the object's header line, as a vertex keeps no
    // line of its own.
    if (stored < -32768 || stored > 32767) {
        char range[64];
        std::snprintf(range, sizeof range, "%g does not fit %g..%g", value, -32768 / scale,
                      (textureCoordinate ? 32768 : 32767) / scale);
        failObject(scene, object, object.line, std::string(what) + " " + range);
    }
    return static_cast<int16_t>(stored);
}

void validate(SceneDescription& scene) {
    if (scene.framesLine == 0) {
        tools::failAt(scene.fileName, 0, "no 'frames START END' line");
    }
    if (scene.masterLine == 0) {
        tools::failAt(scene.fileName, 0, "no 'master NUMBER' line");
    }
    // Duplicates are ruled out before links are followed, so that from here on a number stands for
    // one object.
    std::set<int32_t> numbers;
    for (const ObjectDescription& object : scene.objects) {
        if (!numbers.insert(object.number).second) {
            failObject(scene, object, object.line, "the number is already taken");
        }
    }
    for (ObjectDescription& object : scene.objects) {
        // Parents exist, and following them from any object ends at a root.
        std::set<int32_t> chain{object.number};
        // Walks up from each object until a parent of -1. The set starts with the object's own
        // number, so parents 1 to 2 to 3 to 1 are caught on the return to 1, and a loop further up
        // that leaves out the starting object is caught as well. Without the set such a walk would
        // not end.
        for (const ObjectDescription* o = &object; o->parent != -1;) {
            const ObjectDescription* parent = findObject(scene, o->parent);
            if (parent == nullptr) {
                // Blames o, the object that names the missing parent, which may be an ancestor of
                // the one the walk began with.
                failObject(scene, *o, o->line,
                           "parent " + std::to_string(o->parent) + " is no object");
            }
            if (!chain.insert(parent->number).second) {
                failObject(scene, object, object.line, "the parents form a cycle");
            }
            o = parent;
        }
        for (const TrackKind kind : requiredTracks(object.type)) {
            if (object.tracks.count(kind) == 0) {
                failObject(scene, object, object.line,
                           std::string("a ") + objectTypeName(object.type) + " needs " +
                               trackKindName(kind) + " keys");
            }
        }
        if (object.type == ObjectType::camera) {
            // Searches by hand because findObject returns a pointer to const, and the target is
            // written to below.
            ObjectDescription* target = nullptr;
            for (ObjectDescription& o : scene.objects) {
                if (o.number == object.target) {
                    target = &o;
                }
            }
            if (target == nullptr || target->type != ObjectType::cameraTarget) {
                failObject(scene, object, object.line,
                           "target " + std::to_string(object.target) + " is no target object");
            }
            // The parser stores the link on the camera alone; this adds the way back, which
            // layOutMeshChunk writes for the target. If several cameras share a target, it keeps
            // the number of the last one in the scene.
            target->target = object.number;
        }
        if (object.type == ObjectType::mesh) {
            const Geometry& g = object.geometry;
            if (g.vertices.empty() || g.faces.empty()) {
                failObject(scene, object, object.line, "a mesh needs geometry");
            }
        }
    }
    const ObjectDescription* master = findObject(scene, scene.master);
    if (master == nullptr || master->type != ObjectType::camera) {
        tools::failAt(scene.fileName, scene.masterLine,
                      "master " + std::to_string(scene.master) + " is no camera");
    }
}

template <typename T>
void append(std::vector<uint8_t>& out, const T& value) {
    // The bytes are taken from memory unchanged, padding included, so T has to be a plain number
    // or struct without pointers of its own.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void appendHeader(std::vector<uint8_t>& out, const char* name, uint32_t length) {
    // Zeroed first, so the parts of id and name that the copies do not fill stay 0. The id is
    // copied without its terminating zero, and the name has to fit its field, as its length is not
    // checked here.
    MediaChunk header{};
    std::memcpy(header.id, mediaChunkId, sizeof mediaChunkId - 1);
    std::memcpy(header.name, name, std::strlen(name));
    header.length = length;
    append(out, header);
}

// Refuses a chunk whose WHAT take BYTES in memory, more than the REGION_SIZE of its region.
void expectFitsRegion(const SceneDescription& scene, const char* what, uint32_t bytes,
                      uint32_t regionSize, const char* region) {
    if (bytes > regionSize) {
        tools::failAt(scene.fileName, 0,
                      std::string("the ") + what + " take " + std::to_string(bytes) +
                          " bytes in memory, more than the " + std::to_string(regionSize) +
                          " of the " + region + " region");
    }
}

// Takes the object's starting state from the track's first key. For a rotation, first is 1, which
// skips the angle and reads the axis.
void setFrom(float* field, const TrackDescription& track, int first, int count) {
    for (int c = 0; c < count; ++c) {
        field[c] = track.keys[0].value[first + c];
    }
}

std::vector<uint8_t> layOutMeshChunk(const SceneDescription& scene) {
    const uint32_t n = static_cast<uint32_t>(scene.objects.size());
    uint32_t elements = 0;
    for (const ObjectDescription& object : scene.objects) {
        elements +=
            static_cast<uint32_t>(object.geometry.vertices.size() + object.geometry.faces.size());
    }
    const uint32_t listSize = 4 + 256 * n + 32 * elements;
    expectFitsRegion(scene, "objects", listSize, meshRegionSize, "mesh");
    std::vector<uint8_t> out;
    appendHeader(out, meshChunkName, mediaChunkHeaderSize + listSize);
    append(out, n);

    // Offsets count from the start of the chunk, header included. The geometry begins behind the
    // object count and the n records.
    uint32_t offset = mediaChunkHeaderSize + 4 + 256 * n;
    for (const ObjectDescription& object : scene.objects) {
        SceneObject record{};
        record.type = object.type;
        record.parentNumber = object.parent;
        record.objectNumber = object.number;
        setFrom(record.position, object.tracks.at(TrackKind::position), 0, 3);
        // Has to follow the position's setFrom, from which it is built.
        record.localMatrix =
            translationMatrix(record.position[0], record.position[1], record.position[2]);
        record.keyRotation = identityMatrix;
        if (object.type == ObjectType::mesh || object.type == ObjectType::dummy) {
            setFrom(record.rotationAxis, object.tracks.at(TrackKind::rotation), 1, 3);
            setFrom(record.scale, object.tracks.at(TrackKind::scale), 0, 3);
            std::memcpy(record.pivot, object.pivot.data(), sizeof record.pivot);
        } else {
            if (object.type == ObjectType::camera) {
                record.roll() = object.tracks.at(TrackKind::roll).keys[0].value[0];
                record.fov() = object.tracks.at(TrackKind::fov).keys[0].value[0];
            }
            // For a camera this is the number of its target, for a target the number of its
            // camera, entered by validate.
            record.setTargetNumber(object.target);
        }
        if (object.type == ObjectType::mesh) {
            record.vertexCount = static_cast<uint32_t>(object.geometry.vertices.size());
            record.faceCount = static_cast<uint32_t>(object.geometry.faces.size());
            record.vertices = 0xFFFFFFFF;
            record.faces = 0xFFFFFFFF;
            // Each mesh places its vertices first and its faces right behind, 16 bytes apiece.
            // With 8 vertices and 12 faces the faces begin 128 bytes after the vertices, and the
            // next mesh begins 320 bytes after this one.
            record.vertexOffset = offset;
            record.faceOffset = offset + 16 * record.vertexCount;
            record.positionDivisor = object.divisor;
            offset = record.faceOffset + 16 * record.faceCount;
        }
        append(out, record);
    }
    const char* uv = "a texture coordinate";
    // Goes through the objects in the same order as the loop above, because the offsets written
    // there count on it. Objects other than meshes add nothing here, as the parser gives them no
    // geometry.
    for (const ObjectDescription& object : scene.objects) {
        for (const Vertex& v : object.geometry.vertices) {
            const double d = object.divisor;
            const StoredVertex s = {storedValue(scene, object, v.x, d, "a coordinate"),
                                    storedValue(scene, object, v.y, d, "a coordinate"),
                                    storedValue(scene, object, v.z, d, "a coordinate"),
                                    storedValue(scene, object, v.u, storedUvDivisor, uv),
                                    storedValue(scene, object, v.v, storedUvDivisor, uv),
                                    0,
                                    0,
                                    0};
            append(out, s);
        }
        for (const Triangle& f : object.geometry.faces) {
            const StoredFace s = {int16_t(f.a), int16_t(f.b), int16_t(f.c), int16_t(f.material), 0,
                                  {0, 0, 0}};
            append(out, s);
        }
    }
    return out;
}

// Tangents of the spline with tension, continuity and bias 0; a straight line between two keys.
void computeTangents(const std::vector<KeyDescription>& keys, std::vector<Key>& out) {
    const size_t n = keys.size();
    // With a single key there is nothing to move towards, and the tangents keep their initial
    // values.
    if (n < 2) {
        return;
    }
    for (int c = 0; c < 4; ++c) {
        auto p = [&](size_t k) { return double(keys[k].value[c]); };
        auto f = [&](size_t k) { return double(keys[k].frame); };
        if (n == 2) {
            out[0].outTangent[c] = out[1].inTangent[c] = float(p(1) - p(0));
            continue;
        }
        for (size_t k = 1; k + 1 < n; ++k) {
            // Half the difference between the neighbours, then shared out by the frames on either
            // side. Values 0, 3, 12 at frames 0, 10, 40 give g = 6, an incoming tangent of 6 * 2 *
            // 10 / 40 = 3 and an outgoing one of 9, so steady motion stays steady. With even
            // spacing both equal g.
            const double g = (p(k + 1) - p(k - 1)) / 2;
            const double span = f(k + 1) - f(k - 1);
            out[k].inTangent[c] = float(g * 2 * (f(k) - f(k - 1)) / span);
            out[k].outTangent[c] = float(g * 2 * (f(k + 1) - f(k)) / span);
        }
        // The end tangents use those of the neighbouring keys and so come after the loop. This
        // choice makes the curvature of the cubic 0 at the first and last key, so the motion
        // starts and ends without a bend.
        out[0].outTangent[c] = float(1.5 * (p(1) - p(0)) - 0.5 * out[1].inTangent[c]);
        out[n - 1].inTangent[c] =
            float(1.5 * (p(n - 1) - p(n - 2)) - 0.5 * out[n - 2].outTangent[c]);
    }
}

std::vector<uint8_t> layOutKeyframerChunk(const SceneDescription& scene) {
    std::vector<uint8_t> payload;
    uint32_t trackCount = 0, keyCount = 0;
    // The leading 0 holds the place of the track count, which is known only after the loop and is
    // then copied over the first bytes of the payload.
    append(payload, KeyframerHeader{0, scene.startFrame, scene.endFrame});
    for (const ObjectDescription& object : scene.objects) {
        for (const TrackKind kind : requiredTracks(object.type)) {
            const TrackDescription& track = object.tracks.at(kind);
            std::vector<Key> keys(track.keys.size(), Key{});
            for (size_t k = 0; k < keys.size(); ++k) {
                keys[k].frame = track.keys[k].frame;
                keys[k].easeTo = track.keys[k].easeTo;
                keys[k].easeFrom = track.keys[k].easeFrom;
                std::memcpy(keys[k].value, track.keys[k].value.data(), sizeof keys[k].value);
            }
            // A rotation key holds an angle and an axis relative to the key before, so differences
            // between its components would not describe a motion. Its tangents keep their initial
            // values.
            if (kind != TrackKind::rotation) {
                computeTangents(track.keys, keys);
            }
            append(payload, Track{object.number, kind, static_cast<uint32_t>(keys.size())});
            for (const Key& key : keys) {
                append(payload, key);
            }
            ++trackCount;
            keyCount += static_cast<uint32_t>(keys.size());
        }
    }
    std::memcpy(payload.data(), &trackCount, sizeof trackCount);
    // The limit concerns the size in memory, where a key takes sizeof(ExpandedKey) bytes, and not
    // the size of the payload written here.
    const uint32_t expanded = 12 + 12 * trackCount + uint32_t(sizeof(ExpandedKey)) * keyCount;
    expectFitsRegion(scene, "keys", expanded, keyframerRegionSize, "keyframer");
    std::vector<uint8_t> out;
    appendHeader(out, keyframerChunkName,
                 static_cast<uint32_t>(mediaChunkHeaderSize + payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace

CompiledScene compileScene(const std::string& text, const std::string& fileName) {
    SceneDescription scene = parseScene(text, fileName);
    // Comes before validate, so that an empty text is reported as having no objects and not as
    // lacking a 'frames' line.
    if (scene.objects.empty()) {
        tools::failAt(fileName, 0, "no objects");
    }
    validate(scene);
    // The braces evaluate from left to right, so if both layouts would fail, the error of the mesh
    // chunk is the one reported.
    CompiledScene compiled{layOutMeshChunk(scene), layOutKeyframerChunk(scene), scene.master};
    compiled.masterLine = scene.masterLine;
    compiled.startFrame = scene.startFrame;
    compiled.endFrame = scene.endFrame;
    compiled.framesLine = scene.framesLine;
    return compiled;
}

}  // namespace scenec
