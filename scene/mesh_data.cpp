// convertMeshData: the stored objects and their 16-bit geometry to the in-memory ObjectList.
#include "scene/mesh_data.h"

#include <cstring>

#include "scene/scene_object.h"

// Builds the in-memory scene from a stored mesh payload. The object count and the whole block of
// records are copied first; then a single write pointer runs on behind the records and appends
// each mesh's vertices and faces, widened from 16 to 32 bits per component. Objects of other types
// keep their copied record unchanged. destination must lie inside flatDataSpace, because the array
// positions are saved as offsets from it.
void convertMeshData(const uint8_t* payload, uint8_t* destination) {
    // payload must sit right behind its header in memory: a vertexOffset of 36 leads back to
    // payload's own first byte.
    const uint8_t* chunk = payload - mediaChunkHeaderSize;
    uint32_t count;
    std::memcpy(&count, payload, sizeof count);
    // Two objects give 4 + 2 * 256 = 516 bytes, and the first vertex array starts there.
    const uint32_t recordsSize = sizeof(uint32_t) + count * sizeof(SceneObject);
    std::memcpy(destination, payload, recordsSize);

    SceneObject* copies = reinterpret_cast<ObjectList*>(destination)->objects();
    uint8_t* write = destination + recordsSize;
    for (uint32_t i = 0; i < count; ++i) {
        SceneObject stored;
        std::memcpy(&stored, payload + sizeof(uint32_t) + i * sizeof(SceneObject), sizeof stored);
        if (stored.type != ObjectType::mesh) {
            continue;
        }
        SceneObject& copy = copies[i];
        const double divisor = stored.positionDivisor;

        copy.vertices = static_cast<uint32_t>(write - flatDataSpace);
        for (uint32_t v = 0; v < stored.vertexCount; ++v) {
            StoredVertex s;
            std::memcpy(&s, chunk + stored.vertexOffset + v * sizeof s, sizeof s);
            // A stored x of 1500 with a positionDivisor of 100 becomes 15.0, and a u of 4096
            // becomes 0.5.
            const MeshVertex m = {
                static_cast<float>(s.x / divisor),
                static_cast<float>(s.y / divisor),
                static_cast<float>(s.z / divisor),
                s.u / storedUvDivisor,
                s.v / storedUvDivisor,
                s.aux0 / storedAuxDivisor,
                s.aux1 / storedAuxDivisor,
                s.aux2 / storedAuxDivisor,
            };
            std::memcpy(write, &m, sizeof m);
            write += sizeof m;
        }

        copy.faces = static_cast<uint32_t>(write - flatDataSpace);
        for (uint32_t f = 0; f < stored.faceCount; ++f) {
            StoredFace s;
            std::memcpy(&s, chunk + stored.faceOffset + f * sizeof s, sizeof s);
            const MeshFace m = {s.indexA,    s.indexB,
                                s.indexC,    s.material,
                                s.faceFlags, {s.reserved[0], s.reserved[1], s.reserved[2]}};
            std::memcpy(write, &m, sizeof m);
            write += sizeof m;
        }
    }
}
