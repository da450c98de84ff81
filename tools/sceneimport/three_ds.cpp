// Reading 3DS chunks: a chunk is a 16-bit id and a 32-bit length that counts its 6-byte header,
// its own data and its sub-chunks; every read stays inside its chunk.
#include "tools/sceneimport/three_ds.h"

#include <cstring>

#include "tools/common/files.h"

namespace sceneimport {
namespace {

// The ids that the visitors in Reader compare against. A chunk whose id no visitor handles is
// passed over by its length, so an unfamiliar chunk does no harm as long as it fits its parent.
enum Chunk : uint16_t {
    mainChunk = 0x4D4D,
    editor = 0x3D3D,
    namedObject = 0x4000,
    triangleMesh = 0x4100,
    vertexList = 0x4110,
    faceList = 0x4120,
    faceMaterial = 0x4130,
    uvList = 0x4140,
    meshMatrix = 0x4160,
    camera = 0x4700,
    material = 0xAFFF,
    keyframer = 0xB000,
    objectNode = 0xB002,
    cameraNode = 0xB003,
    targetNode = 0xB004,
    segment = 0xB008,
    nodeHeader = 0xB010,
    instanceName = 0xB011,
    pivot = 0xB013,
    positionTrack = 0xB020,
    rotationTrack = 0xB021,
    scaleTrack = 0xB022,
    fovTrack = 0xB023,
    rollTrack = 0xB024,
    nodeId = 0xB030,
};

// The greatest depth chunks() accepts. Callers pass their level as a literal, from 0 for the whole
// file to 5 for the material groups inside a face list.
constexpr int deepest = 16;

// Walks the chunk tree from read(): the editor branch fills meshes and cameras, the keyframer
// branch fills the segment and the nodes, all gathered in file_. Only references to the bytes and
// the path are held, so both must outlive the reader.
class Reader {
  public:
    Reader(const std::vector<uint8_t>& bytes, const std::string& path)
        : bytes_(bytes), path_(path) {}

    // Never returns, which lets callers go on without a check of their own after a failed test.
    [[noreturn]] void fail(size_t at, const std::string& what) const {
        tools::failAt(path_, 0, "byte " + std::to_string(at) + ": " + what);
    }

    // A view of [begin, end) of the file.
    struct Span {
        // Both are offsets from the start of the file, not of the chunk, so failures can report
        // them directly. Reads take the span by reference and move `at` forward; `end` stays put.
        size_t at, end;
    };

    uint8_t u8(Span& s) {
        need(s, 1);
        return bytes_[s.at++];
    }
    uint16_t u16(Span& s) {
        need(s, 2);
        // Low byte first: the bytes 34 12 give 1234h.
        const uint16_t v = static_cast<uint16_t>(bytes_[s.at] | bytes_[s.at + 1] << 8);
        s.at += 2;
        return v;
    }
    uint32_t u32(Span& s) {
        // The low word is read in a statement of its own because the operands of | have no fixed
        // order of evaluation. The bytes 10 00 01 00 give 00010010h.
        const uint32_t low = u16(s);
        return low | uint32_t{u16(s)} << 16;
    }
    float f32(Span& s) {
        const uint32_t bits = u32(s);
        float value;
        std::memcpy(&value, &bits, 4);
        // Only a NaN differs from itself; the two range tests catch the infinities. `at` has
        // already moved past the number, hence the 4 taken off for the message.
        if (!(value == value) || value > 1e7f || value < -1e7f) {
            fail(s.at - 4, "a number that is not finite or beyond 1e7");
        }
        return value;
    }
    // Reads up to and including the zero byte, so the span then stands on whatever follows the
    // name. Spaces, control and non-ASCII bytes are dropped and at most 64 characters kept: "My
    // Box" becomes "MyBox". Names match only if both sides were read this way.
    std::string text(Span& s) {
        std::string out;
        for (uint8_t c; (c = u8(s)) != 0;) {
            if (out.size() < 64 && c > 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    // Calls visit(id, span of the chunk's body) for every chunk in the span.
    template <typename Visit>
    void chunks(Span s, int depth, Visit visit) {
        if (depth > deepest) {
            fail(s.at, "chunks nested too deep");
        }
        // Fewer than 6 bytes left cannot hold a header and are ignored.
        while (s.at + 6 <= s.end) {
            const size_t start = s.at;
            const uint16_t id = u16(s);
            const uint32_t length = u32(s);
            // A length under 6 could leave the loop standing still or stepping into its own
            // header. Comparing with the room left, instead of adding to `start`, keeps a huge
            // length from overflowing.
            if (length < 6 || length > s.end - start) {
                fail(start, "chunk " + hex(id) + " of " + std::to_string(length) +
                                " bytes does not fit its place");
            }
            visit(id, Span{start + 6, start + length});
            // The next chunk is found from the length, not from how much the visitor read. In a
            // 20-byte span a first chunk of length 14 has the body [6, 14), and the next header
            // starts at 14.
            s.at = start + length;
        }
    }

    File3ds read() {
        Span all{0, bytes_.size()};
        if (bytes_.size() < 6 || u16(all) != mainChunk) {
            fail(0, "not a 3DS file (no main chunk 4D4Dh)");
        }
        // The id check moved the span by 2; chunks() needs to see the whole header again.
        all.at = 0;
        chunks(all, 0, [&](uint16_t id, Span body) {
            if (id == mainChunk) {
                chunks(body, 1, [&](uint16_t inner, Span b) {
                    if (inner == editor) {
                        readEditor(b);
                    } else if (inner == keyframer) {
                        readKeyframer(b);
                    }
                });
            }
        });
        return file_;
    }

  private:
    static std::string hex(uint16_t id) {
        char text[8];
        std::snprintf(text, sizeof text, "%04Xh", id);
        return text;
    }

    // Each read goes through this check before it touches bytes_.
    void need(const Span& s, size_t n) const {
        if (s.at + n > s.end) {
            fail(s.at, "a chunk ends in the middle of its data");
        }
    }

    void readEditor(Span body) {
        chunks(body, 2, [&](uint16_t id, Span b) {
            if (id == namedObject) {
                // The name comes before the sub-chunks without a header of its own, so it must be
                // read first to bring `b` to the first of them.
                const std::string name = text(b);
                chunks(b, 3, [&](uint16_t kind, Span o) {
                    if (kind == triangleMesh) {
                        Mesh3ds mesh;
                        mesh.name = name;
                        readMesh(o, mesh);
                        file_.meshes.push_back(std::move(mesh));
                    } else if (kind == camera) {
                        Camera3ds c;
                        c.name = name;
                        for (float& v : c.position) {
                            v = f32(o);
                        }
                        for (float& v : c.target) {
                            v = f32(o);
                        }
                        c.rollDegrees = f32(o);
                        c.lensMillimetres = f32(o);
                        file_.cameras.push_back(c);
                    }
                });
            }
        });
    }

    void readMesh(Span body, Mesh3ds& mesh) {
        chunks(body, 4, [&](uint16_t id, Span b) {
            switch (id) {
                case vertexList: {
                    const uint16_t count = u16(b);
                    // Tests the whole list at once, so a count too large for the chunk fails
                    // before any vertex is stored: 1000 vertices need 12000 bytes.
                    need(b, size_t{count} * 12);
                    for (int i = 0; i < count; ++i) {
                        // Braces evaluate their items left to right, which keeps x, y and z in
                        // file order; arguments in parentheses would not.
                        mesh.vertices.push_back({f32(b), f32(b), f32(b)});
                    }
                    break;
                }
                case uvList: {
                    const uint16_t count = u16(b);
                    need(b, size_t{count} * 8);
                    for (int i = 0; i < count; ++i) {
                        mesh.uvs.push_back({f32(b), f32(b)});
                    }
                    break;
                }
                case faceList: {
                    const uint16_t count = u16(b);
                    need(b, size_t{count} * 8);
                    for (int i = 0; i < count; ++i) {
                        const uint16_t a = u16(b), c = u16(b), d = u16(b);
                        u16(b);  // edge flags
                        mesh.faces.push_back({a, c, d});
                    }
                    // One empty name per face, so a face that no group lists keeps "". This has to
                    // precede the groups, which write into the array by face number.
                    mesh.faceMaterials.assign(mesh.faces.size(), "");
                    // The material groups follow inside the face list.
                    chunks(b, 5, [&](uint16_t inner, Span m) {
                        if (inner != faceMaterial) {
                            return;
                        }
                        const std::string name = text(m);
                        const uint16_t faces = u16(m);
                        for (int i = 0; i < faces; ++i) {
                            const uint16_t face = u16(m);
                            // With 12 faces the valid numbers are 0 to 11. A face listed by two
                            // groups keeps the later name.
                            if (face >= mesh.faces.size()) {
                                fail(m.at - 2, "material " + name + " names face " +
                                                   std::to_string(face) + " of " +
                                                   std::to_string(mesh.faces.size()));
                            }
                            mesh.faceMaterials[face] = name;
                        }
                    });
                    break;
                }
                case meshMatrix:
                    for (float& v : mesh.matrix) {
                        v = f32(b);
                    }
                    break;
                default:
                    break;
            }
        });
    }

    // `values` is the count of floats in each key: 3 for position and scale, 4 for rotation, 1 for
    // field of view and roll. A wrong count would shift every key after the first.
    std::vector<Key3ds> readTrack(Span b, int values) {
        u16(b);  // flags
        u32(b);  // two words of the file's own
        u32(b);
        const uint32_t count = u32(b);
        // Keys vary in length, so the total cannot be tested beforehand as for vertices; the cap
        // bounds the count and each read still checks its own bytes.
        if (count > 65536) {
            fail(b.at - 4, std::to_string(count) + " keys in one track");
        }
        std::vector<Key3ds> keys;
        for (uint32_t i = 0; i < count; ++i) {
            Key3ds key;
            key.frame = u32(b);
            const uint16_t flags = u16(b);
            // The order here is both the bit number and the order in the file. Flags of 5 mean
            // tension and bias follow, so a position key then takes 4 + 2 + 8 + 12 = 26 bytes.
            // Fields without their bit are not touched.
            float* spline[5] = {&key.tension, &key.continuity, &key.bias, &key.easeTo,
                                &key.easeFrom};
            for (int bit = 0; bit < 5; ++bit) {
                if (flags & (1 << bit)) {
                    *spline[bit] = f32(b);
                }
            }
            for (int v = 0; v < values; ++v) {
                key.value[v] = f32(b);
            }
            keys.push_back(key);
        }
        return keys;
    }

    void readKeyframer(Span body) {
        chunks(body, 2, [&](uint16_t id, Span b) {
            if (id == segment) {
                file_.hasSegment = true;
                file_.startFrame = u32(b);
                file_.endFrame = u32(b);
                return;
            }
            if (id != objectNode && id != cameraNode && id != targetNode) {
                return;
            }
            Node3ds node;
            // The last case relies on the test above letting only three ids through; a fourth kind
            // would need its own branch here.
            node.kind = id == objectNode   ? NodeKind::object
                        : id == cameraNode ? NodeKind::camera
                                           : NodeKind::target;
            // The node is stored only after all its parts are read, so they may come in any order.
            chunks(b, 3, [&](uint16_t part, Span p) {
                switch (part) {
                    case nodeId:
                        node.id = u16(p);
                        break;
                    case nodeHeader: {
                        node.name = text(p);
                        // These two words are read only to reach the parent behind them.
                        u16(p);
                        u16(p);
                        const uint16_t parent = u16(p);
                        // FFFFh marks a node without a parent and becomes -1; any other value is
                        // kept as it is.
                        node.parent = parent == 0xFFFF ? -1 : parent;
                        break;
                    }
                    case instanceName:
                        node.instance = text(p);
                        break;
                    case pivot:
                        for (float& v : node.pivot) {
                            v = f32(p);
                        }
                        break;
                    case positionTrack:
                        node.position = readTrack(p, 3);
                        break;
                    case rotationTrack:
                        node.rotation = readTrack(p, 4);
                        break;
                    case scaleTrack:
                        node.scale = readTrack(p, 3);
                        break;
                    case fovTrack:
                        node.fov = readTrack(p, 1);
                        break;
                    case rollTrack:
                        node.roll = readTrack(p, 1);
                        break;
                    default:
                        break;
                }
            });
            file_.nodes.push_back(std::move(node));
        });
    }

    const std::vector<uint8_t>& bytes_;
    const std::string& path_;
    File3ds file_;
};

}  // namespace

File3ds read3ds(const std::vector<uint8_t>& bytes, const std::string& path) {
    // The temporary reader lives until the end of this statement, and the result is returned by
    // value, so nothing in it refers back to the reader.
    return Reader(bytes, path).read();
}

}  // namespace sceneimport
