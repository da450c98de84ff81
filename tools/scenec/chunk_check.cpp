// Scene chunks from files: bounds and capacities, checked before the engine reads them.
#include "tools/scenec/chunk_check.h"

#include <cstring>

#include "scene/keyframer.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "tools/common/files.h"

namespace scenec {
namespace {

// Checks two binary scene chunks against their own bounds and against the sizes of the regions
// they must fit. ChunkReader verifies the header on construction and then offers need, which tests
// a range, and read, which copies a record without testing, so need must come first. checkMesh and
// checkKeyframer walk the records this way while adding up the size the data will have once
// converted or expanded. The first violation throws with a byte offset. The reader holds
// references, so the bytes and the path must outlive it.
class ChunkReader {
  public:
    // Both id and name are compared over their full field width against zero-padded copies, so
    // stray bytes after the text are rejected as well.
    ChunkReader(const std::vector<uint8_t>& bytes, const std::string& path, const char* name)
        : bytes_(bytes), path_(path) {
        // Must precede the copy below, which would otherwise read past a chunk shorter than its
        // header.
        need(0, mediaChunkHeaderSize, "the chunk header");
        MediaChunk header;
        std::memcpy(&header, bytes.data(), sizeof header);
        char id[sizeof header.id] = {};
        std::memcpy(id, mediaChunkId, sizeof mediaChunkId - 1);
        char expectedName[sizeof header.name] = {};
        std::memcpy(expectedName, name, std::strlen(name));
        if (std::memcmp(header.id, id, sizeof id) != 0 ||
            std::memcmp(header.name, expectedName, sizeof expectedName) != 0) {
            fail(0, std::string("not a \"") + name + "\" chunk");
        }
        length_ = header.length;
    }

    // The header's length field: the whole chunk for keyframer data, the header and the
    // converted ObjectList for mesh data.
    void expectLength(uint64_t length) const {
        if (length_ != length) {
            fail(offsetof(MediaChunk, length), "the header gives a length of " +
                                                   std::to_string(length_) + ", not " +
                                                   std::to_string(length));
        }
    }

    [[noreturn]] void fail(uint64_t offset, const std::string& what) const {
        // Binary data has no lines, so 0 is passed and the position goes into the message.
        tools::failAt(path_, 0, "byte " + std::to_string(offset) + ": " + what);
    }

    // `count` records of `size` bytes from `offset` on hold `what`.
    void need(uint64_t offset, uint64_t size, const std::string& what, uint64_t count = 1) const {
        // The arithmetic is in 64 bits, so a large 32-bit count cannot wrap to a small size.
        // Records may end exactly at the chunk's end, and even with a count of 0 the offset must
        // not lie beyond it.
        if (offset + size * count > bytes_.size()) {
            fail(offset, what + " reach past the chunk's end (" + std::to_string(bytes_.size()) +
                             " bytes)");
        }
    }

    template <typename T>
    T read(uint64_t offset) const {
        T value;
        // Copying instead of casting the pointer allows records at offsets that are not aligned
        // for T.
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }

  private:
    const std::vector<uint8_t>& bytes_;
    const std::string& path_;
    uint32_t length_ = 0;
};

void checkMesh(const ChunkReader& chunk) {
    const uint64_t list = mediaChunkHeaderSize;
    chunk.need(list, sizeof(uint32_t), "the object count");
    const uint32_t count = chunk.read<uint32_t>(list);
    chunk.need(list + sizeof(uint32_t), sizeof(SceneObject), "the object records", count);
    // Running size of the converted object list: first the count and the records, then each mesh's
    // geometry in the loop.
    uint64_t converted = sizeof(uint32_t) + uint64_t{count} * sizeof(SceneObject);
    if (converted > meshRegionSize) {
        chunk.fail(list, std::to_string(count) + " objects are more than the mesh region holds");
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = list + sizeof(uint32_t) + uint64_t{i} * sizeof(SceneObject);
        const SceneObject object = chunk.read<SceneObject>(at);
        if (object.type != ObjectType::mesh) {
            continue;
        }
        if (object.positionDivisor <= 0) {
            chunk.fail(at + offsetof(SceneObject, positionDivisor),
                       "the position divisor of object " + std::to_string(object.objectNumber) +
                           " is not positive");
        }
        // Vertex and face offsets count from the chunk's start, header included, not from the
        // object list.
        chunk.need(object.vertexOffset, sizeof(StoredVertex),
                   "the vertices of object " + std::to_string(object.objectNumber),
                   object.vertexCount);
        chunk.need(object.faceOffset, sizeof(StoredFace),
                   "the faces of object " + std::to_string(object.objectNumber), object.faceCount);
        // The faces were bounds-checked as a block above, so each can be read here without another
        // test.
        for (uint32_t f = 0; f < object.faceCount; ++f) {
            const uint64_t faceAt = object.faceOffset + uint64_t{f} * sizeof(StoredFace);
            const StoredFace face = chunk.read<StoredFace>(faceAt);
            for (const int16_t index : {face.indexA, face.indexB, face.indexC}) {
                // The sign is tested before the cast to unsigned. A mesh of 8 vertices accepts 0
                // to 7, and one without vertices accepts no face at all.
                if (index < 0 || static_cast<uint32_t>(index) >= object.vertexCount) {
                    chunk.fail(faceAt, "face " + std::to_string(f) + " of object " +
                                           std::to_string(object.objectNumber) + " names vertex " +
                                           std::to_string(index) + " of " +
                                           std::to_string(object.vertexCount));
                }
            }
        }
        // A vertex and a face each count as one MeshVertex, whatever their stored sizes: 8
        // vertices and 12 faces add 20 of them. Widening before the addition keeps the two counts
        // from overflowing.
        converted += (uint64_t{object.vertexCount} + object.faceCount) * sizeof(MeshVertex);
        // Testing after every mesh lets the message point at the record of the object that went
        // over.
        if (converted > meshRegionSize) {
            chunk.fail(at, "the objects take more than the mesh region's " +
                               std::to_string(meshRegionSize) + " bytes");
        }
    }
    // The header gives the converted length, not the size of the file, so it can only be compared
    // once all objects are summed.
    chunk.expectLength(mediaChunkHeaderSize + converted);
}

void checkKeyframer(const ChunkReader& chunk, uint64_t size) {
    const uint64_t payload = mediaChunkHeaderSize;
    chunk.need(payload, sizeof(KeyframerHeader), "the keyframer header");
    const KeyframerHeader header = chunk.read<KeyframerHeader>(payload);
    // Each track is followed directly by its keys, so the place of the next one is known only
    // after this one's key count has been read and checked.
    uint64_t at = payload + sizeof(KeyframerHeader);
    uint64_t keys = 0;
    // A false track count cannot run on for long, because need fails as soon as the chunk's bytes
    // are used up.
    for (uint32_t t = 0; t < header.trackCount; ++t) {
        chunk.need(at, sizeof(Track), "track " + std::to_string(t));
        const Track track = chunk.read<Track>(at);
        if (track.keyCount == 0) {
            chunk.fail(at, "track " + std::to_string(t) + " has no key");
        }
        chunk.need(at + sizeof(Track), sizeof(Key), "the keys of track " + std::to_string(t),
                   track.keyCount);
        at += sizeof(Track) + uint64_t{track.keyCount} * sizeof(Key);
        keys += track.keyCount;
        // The expanded size is the whole stored payload plus the growth of every key so far:
        // tracks of 2, 5 and 1 keys add the difference 2, 7 and then 8 times. The difference is
        // unsigned, so ExpandedKey must not be smaller than Key.
        if (size - payload + keys * (sizeof(ExpandedKey) - sizeof(Key)) > keyframerRegionSize) {
            // The position has already moved on, so the byte reported is the one after this
            // track's keys.
            chunk.fail(at, "the tracks take more than the keyframer region's " +
                               std::to_string(keyframerRegionSize) + " bytes once expanded");
        }
    }
}

}  // namespace

void checkSceneChunks(const std::vector<uint8_t>& mesh, const std::string& meshPath,
                      const std::vector<uint8_t>& keyframer, const std::string& keyframerPath) {
    checkMesh(ChunkReader(mesh, meshPath, meshChunkName));
    const ChunkReader keyframerChunk(keyframer, keyframerPath, keyframerChunkName);
    // Unlike the mesh chunk, this header must give the size of the chunk as stored.
    keyframerChunk.expectLength(keyframer.size());
    // The subtraction cannot wrap, since the reader's constructor has already required a full
    // header. This also covers a chunk with no tracks, for which the loop in checkKeyframer tests
    // nothing.
    if (keyframer.size() - mediaChunkHeaderSize > keyframerRegionSize) {
        keyframerChunk.fail(0, "the keyframer data have more than the keyframer region's " +
                                   std::to_string(keyframerRegionSize) + " bytes");
    }
    checkKeyframer(keyframerChunk, keyframer.size());
}

}  // namespace scenec
