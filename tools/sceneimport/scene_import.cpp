// The two importers: assimp's scene graph (OBJ, glTF) and the 3DS reader's editor and keyframer
// data, both into objects with tracks and explicit geometry.
#include "tools/sceneimport/scene_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>

#include "tools/common/files.h"
#include "tools/sceneimport/scene_builder.h"
#include "tools/sceneimport/three_ds.h"

namespace sceneimport {
namespace {

using scenec::ObjectDescription;
using scenec::Triangle;
using scenec::Vertex;
using Point = std::array<float, 3>;

constexpr double degreesPerRadian = 180 / std::numbers::pi;
// Frames of a scene without animation.
constexpr uint32_t stillFrames = 100;

// Outside text in a message: printable characters only.
std::string plainText(const std::string& text) {
    // Bytes outside ASCII become '?' one by one, and the cut at 200 bytes keeps a long library
    // message short.
    std::string out;
    for (char c : text.substr(0, 200)) {
        out += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return out;
}

// A name as the description's words take it: printable, no spaces.
std::string printable(const std::string& text) {
    // Each replaced byte gives one underscore, so "my mesh" becomes "my_mesh". Different names can
    // come out equal, so links between objects go by number.
    std::string out;
    for (char c : text) {
        out += c > 0x20 && c < 0x7F ? c : '_';
    }
    return out.empty() ? "unnamed" : out.substr(0, 48);
}

// ---- assimp: OBJ and glTF ----

// y up becomes z up by a quarter turn about x: (x, y, z) -> (x, -z, y).
Point upright(const aiVector3D& v, bool yUp, float scale) {
    // A turn without mirroring, so faces keep their winding. Up (0, 1, 0) becomes (0, 0, 1), and
    // (0, 0, 1) becomes (0, -1, 0), the side the framing camera stands on. Directions pass a scale
    // of 1 to keep their length.
    return yUp ? Point{v.x * scale, -v.z * scale, v.y * scale}
               : Point{v.x * scale, v.y * scale, v.z * scale};
}

// Turns assimp's node tree into objects: run walks it with visit, which collects world points and
// the first camera on the way, and then adds the camera. It holds references to the assimp scene
// and the builder, so both must outlive it.
class AssimpImport {
  public:
    AssimpImport(const aiScene& scene, SceneBuilder& builder, bool yUp, float scale,
                 bool nodeOnlyCamera)
        : source_(scene),
          builder_(builder),
          yUp_(yUp),
          scale_(scale),
          nodeOnlyCamera_(nodeOnlyCamera) {}

    void run() {
        builder_.scene.startFrame = 0;
        builder_.scene.endFrame = stillFrames;
        if (source_.mNumAnimations > 0) {
            builder_.note(std::to_string(source_.mNumAnimations) +
                          " animation(s) left out: the meshes stand as the file places them "
                          "(a 3DS file's keyframer data are imported)");
        }
        // The whole tree is walked before a camera is placed, because both ways of placing one
        // need the complete list of world points.
        visit(*source_.mRootNode, -1, aiMatrix4x4());
        if (cameraNode_ != nullptr) {
            addCamera();
        } else {
            // Numbers 1 and 2 are free for this, as nodes are numbered from 3.
            builder_.addFramingCamera(1, 2, worldPoints_);
        }
    }

  private:
    int32_t nextNumber() { return next_++; }

    // A node's transform as one key per track: position, rotation (our angles turn the other
    // way round), and its scale baked into its meshes, since the show applies none.
    void setTransform(ObjectDescription& object, const aiMatrix4x4& transform,
                      aiVector3D& scaling) {
        aiQuaternion rotation;
        aiVector3D position;
        // Splits the matrix into its three parts, still in the source's axes. The scaling goes
        // back to the caller, which passes it to addMesh.
        transform.Decompose(scaling, rotation, position);
        const Point p = upright(position, yUp_, scale_);
        // Rounding can leave w slightly beyond 1, for which acos would give NaN.
        const double w = std::clamp(static_cast<double>(rotation.w), -1.0, 1.0);
        const double angle = 2 * std::acos(w);
        // This is the sine of half the angle, by which a quaternion's x, y and z are multiplied.
        // For a quarter turn about z, w and z are both 0.7071: the angle is 90 degrees and z / s
        // gives an axis of length 1.
        const double s = std::sqrt(std::max(0.0, 1 - w * w));
        aiVector3D axis(0, 0, 1);
        // With almost no turn the division would blow up rounding errors, so the z axis set above
        // stays.
        if (s > 1e-6) {
            axis =
                aiVector3D(static_cast<float>(rotation.x / s), static_cast<float>(rotation.y / s),
                           static_cast<float>(rotation.z / s));
        }
        // The axis takes the same turn as the positions, or the rotation would be about the wrong
        // direction in the show's axes.
        const Point a = upright(axis, yUp_, 1);
        object.tracks[TrackKind::position].keys = {SceneBuilder::key(0, {p[0], p[1], p[2], 0})};
        object.tracks[TrackKind::rotation].keys = {
            SceneBuilder::key(0, {static_cast<float>(-angle), a[0], a[1], a[2]})};
        // The key is 1 because addMesh multiplies the node's scaling into the vertices; writing it
        // here too would state it twice.
        object.tracks[TrackKind::scale].keys = {SceneBuilder::key(0, {1, 1, 1, 0})};
    }

    // Fills one object from one mesh. The stored vertices get just the node's scaling, since its
    // position and rotation are in the tracks; the world points get the full matrix because they
    // serve to place the camera.
    void addMesh(ObjectDescription& object, const aiMesh& mesh, const aiVector3D& scaling,
                 const aiMatrix4x4& world) {
        std::vector<Vertex> vertices;
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            aiVector3D v = mesh.mVertices[i];
            // The scaling belongs to the source's axes, so it is applied before upright;
            // afterwards y and z would have changed places.
            v = aiVector3D(v.x * scaling.x, v.y * scaling.y, v.z * scaling.z);
            const Point p = upright(v, yUp_, scale_);
            // Without coordinates v becomes 1 - 0 = 1 for the whole mesh, and setGeometry then
            // takes off one whole page, which leaves 0.
            const aiVector3D uv =
                mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0][i] : aiVector3D();
            // assimp's texture origin is the bottom left; a texture page's is the top left.
            vertices.push_back({p[0], p[1], p[2], uv.x, 1 - uv.y});
            worldPoints_.push_back(upright(world * mesh.mVertices[i], yUp_, scale_));
        }
        if (!mesh.HasTextureCoords(0)) {
            builder_.note("mesh " + object.name + " has no texture coordinates; they are 0");
        }
        aiString materialName;
        // An index out of range leaves the name empty, which printable turns into "unnamed", so
        // such meshes share one texture.
        if (mesh.mMaterialIndex < source_.mNumMaterials) {
            source_.mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, materialName);
        }
        const int material = builder_.material(printable(materialName.C_Str()));
        std::vector<Triangle> faces;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Faces that are not triangles are skipped. The indices can be copied as they are
            // because the vertices above were pushed in the mesh's order.
            if (face.mNumIndices == 3) {
                faces.push_back({static_cast<int>(face.mIndices[0]),
                                 static_cast<int>(face.mIndices[1]),
                                 static_cast<int>(face.mIndices[2]), material});
            }
        }
        // The vertices are moved away here, so nothing may read them afterwards.
        builder_.setGeometry(object, std::move(vertices), faces);
    }

    // Goes depth first and adds a node before its children. Every node becomes an object, even one
    // without meshes, so a child's parent number always names an object in the scene.
    void visit(const aiNode& node, int32_t parent, const aiMatrix4x4& parentWorld) {
        // The product runs from the root down and includes the scaling of all ancestors.
        const aiMatrix4x4 world = parentWorld * node.mTransformation;
        for (unsigned c = 0; c < source_.mNumCameras; ++c) {
            // A camera is tied to its place by sharing a node's name. The first match in the walk
            // wins, and later cameras are ignored.
            if (cameraNode_ == nullptr && source_.mCameras[c]->mName == node.mName) {
                cameraNode_ = &node;
                camera_ = source_.mCameras[c];
                cameraWorld_ = world;
            }
        }
        ObjectDescription object;
        object.number = nextNumber();
        object.name = printable(node.mName.C_Str());
        object.parent = parent;
        // A node with one mesh becomes that mesh. With none or several it is a dummy that holds
        // the place for its children.
        object.type = node.mNumMeshes == 1 ? ObjectType::mesh : ObjectType::dummy;
        aiVector3D scaling(1, 1, 1);
        setTransform(object, node.mTransformation, scaling);
        // The tolerance keeps rounding in the decomposed matrix from counting as a scale.
        const bool scaled = std::fabs(scaling.x - 1) > 1e-5f || std::fabs(scaling.y - 1) > 1e-5f ||
                            std::fabs(scaling.z - 1) > 1e-5f;
        if (scaled && node.mNumChildren > 0) {
            builder_.note("node " + object.name + ": its scale is baked into its own meshes, " +
                          "not into its children (the show applies no scale)");
        }
        // The scene stores a copy, so the geometry must be put into the element at this index; the
        // local object still supplies the name and number below.
        const size_t at = builder_.scene.objects.size();
        builder_.scene.objects.push_back(object);
        if (node.mNumMeshes == 1) {
            addMesh(builder_.scene.objects[at], *source_.mMeshes[node.mMeshes[0]], scaling, world);
        } else {
            // Several meshes of one node: a mesh child each, where the node stands.
            for (unsigned m = 0; m < node.mNumMeshes; ++m) {
                ObjectDescription part;
                part.number = nextNumber();
                part.name = object.name + "-" + std::to_string(m + 1);
                part.parent = object.number;
                part.type = ObjectType::mesh;
                // Standing at the origin of its parent, the part inherits the node's position and
                // rotation through the hierarchy.
                builder_.completeTracks(part, 0, {0, 0, 0});
                // The part has no transform of its own, so the node's scaling and world matrix
                // apply to it directly.
                addMesh(part, *source_.mMeshes[node.mMeshes[m]], scaling, world);
                builder_.scene.objects.push_back(part);
            }
        }
        for (unsigned c = 0; c < node.mNumChildren; ++c) {
            visit(*node.mChildren[c], object.number, world);
        }
    }

    // Runs after the walk, since it needs the camera's world matrix and the points to aim among.
    void addCamera() {
        // Dropping the translation matters because the look vector is a direction, which must turn
        // but not move.
        const aiMatrix3x3 rotationOnly{cameraWorld_};
        // A glTF camera sits at its node's origin; assimp copies that into mPosition as well,
        // so there it is not added again.
        const aiVector3D eye = cameraWorld_ * (nodeOnlyCamera_ ? aiVector3D() : camera_->mPosition);
        aiVector3D look = rotationOnly * camera_->mLookAt;
        // Scaling in the matrix can stretch the vector, and it must have length 1 for reach below
        // to be a distance.
        look.Normalize();
        const Point e = upright(eye, yUp_, scale_);
        const Point l = upright(look, yUp_, 1);
        // The target lies at half the distance to the farthest point, but no nearer than 100
        // source units. At a scale of 1, a farthest point 600 away puts it 300 ahead.
        float reach = 100 * scale_;
        for (const Point& p : worldPoints_) {
            reach = std::max(reach, std::hypot(p[0] - e[0], p[1] - e[1], p[2] - e[2]) / 2);
        }
        ObjectDescription camera;
        camera.type = ObjectType::camera;
        camera.number = nextNumber();
        camera.name = printable(camera_->mName.C_Str());
        ObjectDescription target;
        target.type = ObjectType::cameraTarget;
        target.number = nextNumber();
        target.name = camera.name + "-target";
        // The pair is linked both ways: the camera names its target and the target names its
        // camera.
        camera.target = target.number;
        target.target = camera.number;
        // This also gives a default field of view of 60 degrees and a roll of 0; the field of view
        // is replaced below.
        builder_.completeTracks(camera, 0, e);
        // The angle is doubled and turned into degrees, so 0.5236 radians gives about 60. The
        // limits keep it above 0 and below a half turn.
        const float fov = std::clamp(
            static_cast<float>(2 * camera_->mHorizontalFOV * degreesPerRadian), 1.0f, 179.0f);
        camera.tracks[TrackKind::fov].keys = {SceneBuilder::key(0, {fov, 0, 0, 0})};
        builder_.completeTracks(target, 0,
                                {e[0] + l[0] * reach, e[1] + l[1] * reach, e[2] + l[2] * reach});
        // The camera and its target go to the front of the list, as addFramingCamera puts them.
        builder_.scene.objects.insert(builder_.scene.objects.begin(), {camera, target});
        builder_.scene.master = camera.number;
    }

    const aiScene& source_;
    SceneBuilder& builder_;
    bool yUp_;
    float scale_;
    bool nodeOnlyCamera_;
    // Starts at 3 to leave 1 and 2 for a framing camera and its target.
    int32_t next_ = 3;
    // Null until visit finds a camera, so it also tells run which way to take; camera_ and
    // cameraWorld_ are set along with it.
    const aiNode* cameraNode_ = nullptr;
    const aiCamera* camera_ = nullptr;
    aiMatrix4x4 cameraWorld_;
    // Every mesh's vertices at their world places, already in the show's axes and units.
    std::vector<Point> worldPoints_;
};

// ---- 3DS ----

std::vector<scenec::KeyDescription> convertKeys(const std::vector<Key3ds>& keys, int values,
                                                float valueScale, bool rotation,
                                                const std::string& what, SceneBuilder& builder) {
    // The keys are sorted in a copy. A stable sort keeps keys of one frame in file order, which
    // the choice of the later one below depends on.
    std::vector<Key3ds> sorted(keys);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Key3ds& a, const Key3ds& b) { return a.frame < b.frame; });
    std::vector<scenec::KeyDescription> out;
    bool spline = false, doubled = false;
    for (const Key3ds& k : sorted) {
        if (k.frame > 65535) {
            builder.refuse(what + ": a key at frame " + std::to_string(k.frame) +
                           "; the show's frames end at 65535");
        }
        // Dropping the earlier key keeps the frames strictly rising: from frames 0, 10, 10 the
        // second 10 replaces the first.
        if (!out.empty() && out.back().frame == k.frame) {
            doubled = true;
            out.pop_back();
        }
        // Collected over the whole track, so that it gets a single note however many keys are
        // affected.
        spline = spline || k.tension != 0 || k.continuity != 0 || k.bias != 0;
        std::array<float, 4> value = k.value;
        // Scales the first `values` components, which matters for positions; the callers pass 1
        // for the other kinds. A rotation keeps its angle and axis.
        for (int v = 0; v < values; ++v) {
            if (!rotation || v == 0) {
                value[v] *= rotation ? 1 : valueScale;
            }
        }
        // A zero axis gives no direction to turn about, so the angle is dropped with it.
        if (rotation && value[1] == 0 && value[2] == 0 && value[3] == 0) {
            value = {0, 0, 0, 1};  // no turn
        }
        scenec::KeyDescription key = SceneBuilder::key(k.frame, value);
        key.easeTo = std::clamp(k.easeTo, 0.0f, 1.0f);
        key.easeFrom = std::clamp(k.easeFrom, 0.0f, 1.0f);
        out.push_back(key);
    }
    if (spline) {
        builder.note(what +
                     ": tension, continuity and bias are left out (the show's splines "
                     "have 0; ease to and from are kept)");
    }
    if (doubled) {
        builder.note(what + ": of two keys on one frame the later is kept");
    }
    // The result has one key per frame in rising order, and is empty only if the track was.
    return out;
}

// v_world = v_object x axes + origin, so v_object = (v_world - origin) x inverse(axes).
Point toObjectSpace(const Point& world, const std::array<float, 12>& m) {
    // The first nine values are the three axes, one per row, and the last three are the origin.
    const double a[3][3] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // Axes lying in one plane have no inverse, so the point is returned unchanged instead of being
    // divided by almost nothing.
    if (std::fabs(det) < 1e-12) {
        return world;
    }
    double inv[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Stepping the indices cyclically gives each cofactor its sign without a separate
            // factor of -1. The row indices come from c and the column indices from r, which
            // supplies the transpose an inverse needs.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
        }
    }
    const double d[3] = {world[0] - m[9], world[1] - m[10], world[2] - m[11]};
    Point out{};
    for (int c = 0; c < 3; ++c) {
        // The point is a row vector, so each output sums down a column of the inverse. With 2 on
        // the diagonal and origin (10, 0, 0), world (14, 0, 0) gives 4 x 0.5 = 2.
        out[c] = static_cast<float>(d[0] * inv[0][c] + d[1] * inv[1][c] + d[2] * inv[2][c]);
    }
    return out;
}

// Pass objectSpace as true where keyframer tracks will place the mesh, since the vertices must
// then be relative to its own axes. The editor path passes false and keeps world coordinates.
void setMeshGeometry(ObjectDescription& object, const Mesh3ds& mesh, bool objectSpace, float scale,
                     SceneBuilder& builder) {
    std::vector<Vertex> vertices;
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Point p =
            objectSpace ? toObjectSpace(mesh.vertices[i], mesh.matrix) : mesh.vertices[i];
        const std::array<float, 2> uv = i < mesh.uvs.size() ? mesh.uvs[i] : std::array<float, 2>{};
        // The scale comes after the conversion to object space because the matrix is in the file's
        // own units. Texture v is flipped, and a mesh with none ends at 0 once setGeometry has
        // taken off the whole page.
        vertices.push_back({p[0] * scale, p[1] * scale, p[2] * scale, uv[0], 1 - uv[1]});
    }
    if (mesh.uvs.size() < mesh.vertices.size()) {
        builder.note("mesh " + object.name + " has no texture coordinates; they are 0");
    }
    std::vector<Triangle> faces;
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto& face = mesh.faces[f];
        // Checked here because setGeometry looks at the number of faces but not at their indices.
        if (face[0] >= vertices.size() || face[1] >= vertices.size() ||
            face[2] >= vertices.size()) {
            builder.refuse("mesh " + object.name + ": face " + std::to_string(f) +
                           " names a vertex it does not have");
        }
        // The material list runs parallel to the faces, so it needs an entry for each of them.
        faces.push_back({face[0], face[1], face[2], builder.material(mesh.faceMaterials[f])});
    }
    builder.setGeometry(object, std::move(vertices), faces);
}

Point scaled(const Point& p, float scale) {
    return {p[0] * scale, p[1] * scale, p[2] * scale};
}

// The field of view in degrees of a lens on 36 mm film (at least 1 mm).
float fovDegrees(float lensMillimetres) {
    // Half the film's width is 18 mm, so an 18 mm lens gives 2 x atan(1) = 90 degrees. The minimum
    // of 1 mm avoids dividing by zero and keeps the angle near 174 degrees at most.
    return static_cast<float>(2 * std::atan(18.0 / std::max(1.0f, lensMillimetres)) *
                              degreesPerRadian);
}

// The keyframer's segment, else frame 0 to the last key (at least the still scene's length).
void setFrameRange(const File3ds& file, SceneBuilder& builder) {
    // The last key is sought over the tracks of all nodes, whatever their kind.
    uint32_t lastKey = 0;
    for (const Node3ds& node : file.nodes) {
        for (const auto* track :
             {&node.position, &node.rotation, &node.scale, &node.fov, &node.roll}) {
            for (const Key3ds& key : *track) {
                lastKey = std::max(lastKey, key.frame);
            }
        }
    }
    // A segment in the file wins over the keys, even when keys lie outside it. Without one, a last
    // key at 40 still gives 100 frames, and one at 250 gives 250.
    builder.scene.startFrame = file.hasSegment ? file.startFrame : 0;
    builder.scene.endFrame = file.hasSegment ? file.endFrame : std::max(lastKey, stillFrames);
    // Keeps the scene at least one frame long when the segment is empty or reversed.
    if (builder.scene.endFrame <= builder.scene.startFrame) {
        builder.scene.endFrame = builder.scene.startFrame + 1;
    }
    // Tested after the adjustment above, which can itself push the end past the limit.
    if (builder.scene.endFrame > 65535) {
        builder.refuse("the keyframer's segment ends at frame " +
                       std::to_string(builder.scene.endFrame) + "; the show's end at 65535");
    }
}

// No keyframer: every mesh stands where the editor has it, the first camera stands still.
void from3dsEditor(const File3ds& file, SceneBuilder& builder, float scale,
                   const std::vector<Point>& worldPoints) {
    auto& objects = builder.scene.objects;
    const uint32_t first = builder.scene.startFrame;
    // Meshes count from 3, leaving 1 and 2 to the camera and target in both branches below.
    int32_t number = 3;
    for (const Mesh3ds& mesh : file.meshes) {
        ObjectDescription object;
        object.number = number++;
        object.name = printable(mesh.name);
        setMeshGeometry(object, mesh, false, scale, builder);
        // The vertices are already in world coordinates, so the object stays at the origin; any
        // other position would move the mesh twice.
        builder.completeTracks(object, first, {0, 0, 0});
        objects.push_back(object);
    }
    if (file.cameras.empty()) {
        builder.addFramingCamera(1, 2, worldPoints);
        return;
    }
    builder.note("no keyframer data: the first camera stands still");
    const Camera3ds& c = file.cameras.front();
    ObjectDescription camera, target;
    camera.type = ObjectType::camera;
    camera.number = 1;
    camera.name = printable(c.name);
    camera.target = 2;
    target.type = ObjectType::cameraTarget;
    target.number = 2;
    target.name = camera.name + "-target";
    target.target = 1;
    // Fills in the default roll and field of view, which the next two assignments replace with the
    // editor's values.
    builder.completeTracks(camera, first, scaled(c.position, scale));
    camera.tracks[TrackKind::roll].keys = {SceneBuilder::key(first, {c.rollDegrees, 0, 0, 0})};
    camera.tracks[TrackKind::fov].keys = {
        SceneBuilder::key(first, {fovDegrees(c.lensMillimetres), 0, 0, 0})};
    builder.completeTracks(target, first, scaled(c.target, scale));
    // The meshes are already in the list, so inserting at the front puts the camera pair ahead of
    // them.
    objects.insert(objects.begin(), {camera, target});
    builder.scene.master = 1;
}

// Object numbers in use, and the lowest free one from where the last was taken.
struct NumberPool {
    std::set<int> taken;
    int32_t free = 0;

    // With 0, 1 and 3 taken, two calls give 2 and then 4. The search resumes at the number last
    // given out, which is in the set by then and is stepped over.
    int32_t takeNext() {
        while (taken.count(free)) {
            ++free;
        }
        taken.insert(free);
        return free;
    }
    // The lowest free number from `from` on, without taking it.
    int32_t firstFree(int32_t from) const {
        // Leaves the set as it was, so calling twice gives the same number unless the caller
        // inserts it in between.
        while (taken.count(from)) {
            ++from;
        }
        return from;
    }
};

// Node numbers: the file's own where it gives them once, otherwise the next free ones.
std::vector<int32_t> numberNodes(const File3ds& file, NumberPool& pool) {
    // The file's numbers are all reserved before any new one is given out; otherwise a new number
    // could clash with that of a later node.
    for (const Node3ds& node : file.nodes) {
        if (node.id >= 0) {
            pool.taken.insert(node.id);
        }
    }
    std::vector<int32_t> numbers;
    for (const Node3ds& node : file.nodes) {
        // A number used more than once is kept by none of its nodes. Ids 0, 1, 1, -1 become 0, 2,
        // 3, 4. The result runs parallel to the file's nodes.
        if (node.id >= 0 && std::count_if(file.nodes.begin(), file.nodes.end(),
                                          [&](const Node3ds& n) { return n.id == node.id; }) == 1) {
            numbers.push_back(node.id);
        } else {
            numbers.push_back(pool.takeNext());
        }
    }
    return numbers;
}

// One keyframer node as an object with its tracks; `rest` where a track has no keys.
class NodeImport {
  public:
    // The first frame is copied from the scene here, so setFrameRange must have run before this
    // object is made.
    NodeImport(const File3ds& file, SceneBuilder& builder, float scale)
        : file_(file), builder_(builder), scale_(scale), first_(builder.scene.startFrame) {}

    // The steps depend on their order: setKind decides the type, addTracks uses it to choose
    // tracks, and completeTracks then fills the gaps. The parent is given as an object number, or
    // -1 for none.
    ObjectDescription object(const Node3ds& node, int32_t number, int32_t parent) {
        ObjectDescription object;
        object.number = number;
        object.parent = parent;
        // The file names a parent but the caller's lookup found none, so the node stays at the top
        // level.
        if (node.parent >= 0 && object.parent < 0) {
            builder_.note("node " + printable(node.name) + ": its parent " +
                          std::to_string(node.parent) + " is not in the file; it is a root");
        }
        object.pivot = scaled(node.pivot, scale_);
        const Camera3ds* camera = nullptr;
        // Matched on the file's own name, before it is made printable. If several cameras share
        // the name, the last one is used.
        for (const Camera3ds& c : file_.cameras) {
            if (c.name == node.name) {
                camera = &c;
            }
        }
        const Point rest = setKind(object, node, camera);
        const std::string what = "node " + object.name;
        addTracks(object, node, camera, what);
        // addTracks stores just tracks that have keys, so a larger count after completeTracks
        // means that something was filled in.
        const size_t before = object.tracks.size();
        builder_.completeTracks(object, first_, rest);
        if (object.tracks.size() != before) {
            builder_.note(what + ": the tracks it lacks stand still at their rest values");
        }
        return object;
    }

  private:
    // The object's type and name; gives its rest position.
    Point setKind(ObjectDescription& object, const Node3ds& node, const Camera3ds* camera) {
        switch (node.kind) {
            case NodeKind::object: {
                const Mesh3ds* mesh = nullptr;
                // As with cameras, the last mesh of that name is used. Nodes naming the same mesh
                // each get their own copy of its geometry.
                for (const Mesh3ds& m : file_.meshes) {
                    if (m.name == node.name) {
                        mesh = &m;
                    }
                }
                // Dummies share one node name, so the instance name is what tells them apart.
                object.name = printable(node.name == "$$$DUMMY" ? node.instance : node.name);
                if (mesh != nullptr) {
                    object.type = ObjectType::mesh;
                    setMeshGeometry(object, *mesh, true, scale_, builder_);
                } else {
                    object.type = ObjectType::dummy;
                    if (node.name != "$$$DUMMY") {
                        builder_.note("node " + object.name + " animates no mesh; it is a dummy");
                    }
                }
                break;
            }
            case NodeKind::camera:
                object.type = ObjectType::camera;
                object.name = printable(node.name);
                if (camera != nullptr) {
                    return scaled(camera->position, scale_);
                }
                break;
            case NodeKind::target:
                object.type = ObjectType::cameraTarget;
                // A camera node and its target node share a name in the file. The suffix separates
                // them, and pairCameraTargets searches for exactly this form.
                object.name = printable(node.name) + "-target";
                if (camera != nullptr) {
                    return scaled(camera->target, scale_);
                }
                break;
        }
        // Reached by meshes, dummies and camera nodes without an editor camera; they rest at the
        // origin if they have no position keys.
        return {0, 0, 0};
    }

    void addTracks(ObjectDescription& object, const Node3ds& node, const Camera3ds* camera,
                   const std::string& what) {
        // Rotation and scale keys on a camera or target are ignored: a camera is aimed through its
        // target instead.
        const bool movable = object.type == ObjectType::mesh || object.type == ObjectType::dummy;
        if (!node.position.empty()) {
            // Positions are lengths, so this is the one track that takes the import scale.
            object.tracks[TrackKind::position].keys =
                convertKeys(node.position, 3, scale_, false, what + " position", builder_);
        }
        if (movable && !node.rotation.empty()) {
            object.tracks[TrackKind::rotation].keys =
                convertKeys(node.rotation, 4, 1, true, what + " rotation", builder_);
        }
        if (movable && !node.scale.empty()) {
            object.tracks[TrackKind::scale].keys =
                convertKeys(node.scale, 3, 1, false, what + " scale", builder_);
        }
        if (object.type != ObjectType::camera) {
            return;
        }
        if (!node.fov.empty()) {
            object.tracks[TrackKind::fov].keys =
                convertKeys(node.fov, 1, 1, false, what + " fov", builder_);
            // Limits the imported keys to the range a still camera's field of view is held to in
            // the assimp import.
            for (scenec::KeyDescription& key : object.tracks[TrackKind::fov].keys) {
                key.value[0] = std::clamp(key.value[0], 1.0f, 179.0f);
            }
        } else if (camera != nullptr) {
            // Without keys the lens of the editor's camera supplies one still value; if there is
            // no such camera either, completeTracks later sets 60 degrees.
            object.tracks[TrackKind::fov].keys = {
                SceneBuilder::key(first_, {fovDegrees(camera->lensMillimetres), 0, 0, 0})};
        }
        if (!node.roll.empty()) {
            object.tracks[TrackKind::roll].keys =
                convertKeys(node.roll, 1, 1, false, what + " roll", builder_);
        }
    }

    const File3ds& file_;
    SceneBuilder& builder_;
    float scale_;
    uint32_t first_;
};

// Every camera needs its target: the target node of the same name, or one made where the
// editor's camera looks.
void pairCameraTargets(const File3ds& file, SceneBuilder& builder, float scale, NumberPool& pool) {
    auto& objects = builder.scene.objects;
    // Goes by index because the loop appends to the list it walks, which could invalidate
    // iterators. The appended targets are visited too, and skipped as they are not cameras.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].type != ObjectType::camera) {
            continue;
        }
        const std::string name = objects[i].name;
        const auto target =
            std::find_if(objects.begin(), objects.end(), [&](const ObjectDescription& o) {
                return o.type == ObjectType::cameraTarget && o.name == name + "-target";
            });
        if (target != objects.end()) {
            // Both sides are linked, since a target node is imported without knowing its camera's
            // number.
            objects[i].target = target->number;
            target->target = objects[i].number;
            continue;
        }
        ObjectDescription made;
        made.type = ObjectType::cameraTarget;
        // Comes from the same pool as the node numbers, so it cannot equal one of them.
        made.number = pool.takeNext();
        made.name = name + "-target";
        made.target = objects[i].number;
        Point aim{0, 0, 0};
        for (const Camera3ds& c : file.cameras) {
            // The object's name has already been made printable, so the file's name must be
            // converted before the two can match.
            if (printable(c.name) == name) {
                aim = scaled(c.target, scale);
            }
        }
        builder.completeTracks(made, builder.scene.startFrame, aim);
        objects[i].target = made.number;
        builder.note("camera " + name + " has no target node; its target stands still");
        objects.push_back(made);
    }
}

// Sets the frame range first, because both paths below place their still keys at its start frame.
void from3ds(const File3ds& file, SceneBuilder& builder, float scale) {
    std::vector<Point> worldPoints;
    for (const Mesh3ds& mesh : file.meshes) {
        for (const Point& p : mesh.vertices) {
            worldPoints.push_back(scaled(p, scale));
        }
    }
    setFrameRange(file, builder);
    // Without nodes there is no hierarchy or motion to read, so the editor's data alone make up
    // the scene.
    if (file.nodes.empty()) {
        from3dsEditor(file, builder, scale, worldPoints);
        return;
    }

    NumberPool pool;
    const std::vector<int32_t> numbers = numberNodes(file, pool);
    // Turns a file id into an object number through the parallel list. Where an id occurs twice,
    // children go to the first node bearing it; an unknown id gives -1.
    const auto numberOfId = [&](int id) -> int32_t {
        for (size_t i = 0; i < file.nodes.size(); ++i) {
            if (file.nodes[i].id == id) {
                return numbers[i];
            }
        }
        return -1;
    };
    NodeImport import(file, builder, scale);
    int32_t firstCamera = -1;
    for (size_t i = 0; i < file.nodes.size(); ++i) {
        const Node3ds& node = file.nodes[i];
        // A parent may come later in the file than its child, as all numbers were settled before
        // this loop.
        ObjectDescription object =
            import.object(node, numbers[i], node.parent >= 0 ? numberOfId(node.parent) : -1);
        if (object.type == ObjectType::camera && firstCamera < 0) {
            firstCamera = object.number;
        }
        builder.scene.objects.push_back(std::move(object));
    }
    // Waits until all nodes are imported, since a target node may follow its camera.
    pairCameraTargets(file, builder, scale, pool);
    if (firstCamera >= 0) {
        // The first camera in node order becomes the master.
        builder.scene.master = firstCamera;
        return;
    }
    // Node numbers may already use 1 and 2, so free ones are looked up. With 0 to 2 taken, the
    // camera gets 3 and the target 4.
    const int32_t camera = pool.firstFree(0);
    // Has to happen before the second search, which would otherwise return the camera's own number
    // for the target.
    pool.taken.insert(camera);
    builder.addFramingCamera(camera, pool.firstFree(camera), worldPoints);
}

std::string extensionOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Makes ".OBJ" match ".obj". The character goes through unsigned char because tolower must not
    // be given a negative value other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

// A scene with nothing to draw is refused: the file held no meshes the importer reads.
void expectMeshes(const SceneBuilder& builder) {
    // Dummies and cameras alone do not count. Meshes without faces need no test here, as
    // setGeometry has refused them already.
    if (std::none_of(builder.scene.objects.begin(), builder.scene.objects.end(),
                     [](const ObjectDescription& o) { return o.type == ObjectType::mesh; })) {
        builder.refuse("holds no mesh with faces");
    }
}

scenec::SceneDescription import3ds(const std::vector<uint8_t>& bytes, const std::string& path,
                                   const ImportOptions& options, std::vector<std::string>& notes) {
    // The builder keeps references to the path and the notes, so both must live as long as it
    // does.
    SceneBuilder builder(path, notes);
    if (options.up == 'y') {
        builder.note("--up y is not taken for a 3DS file, whose up axis is z as the show's");
    }
    from3ds(read3ds(bytes, path), builder, options.scale);
    expectMeshes(builder);
    return builder.scene;
}

scenec::SceneDescription importScene(const std::string& path, const ImportOptions& options,
                                     std::vector<std::string>& notes) {
    const std::string extension = extensionOf(path);
    // A 3DS file takes its own reader and never reaches assimp, which is how its keyframer tracks
    // come through.
    if (extension == ".3ds") {
        return import3ds(tools::readFile(path), path, options, notes);
    }
    if (extension != ".obj" && extension != ".gltf" && extension != ".glb") {
        tools::failAt(path, 0, "imports .obj, .gltf, .glb and .3ds files, not '" + extension + "'");
    }
    // assimp reads the file itself (an OBJ's material library, a glTF's buffers lie beside it);
    // it is checked as the tools check their inputs first.
    tools::readFile(path);
    Assimp::Importer importer;
    // Together with sorting by primitive type, this drops points and lines, so that after
    // triangulation addMesh meets triangles.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Joining identical vertices helps meshes stay within the vertex limit. The importer owns the
    // returned scene, so it must stay alive until run has copied what is needed.
    const aiScene* scene =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                    aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    // A scene marked incomplete is refused even though a pointer came back, as is one without a
    // root node, from which the walk starts.
    if (scene == nullptr || scene->mRootNode == nullptr ||
        (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
        tools::failAt(path, 0, "assimp cannot read it: " + plainText(importer.GetErrorString()));
    }
    SceneBuilder builder(path, notes);
    // Anything other than 'z' counts as y up, including an option that was left unset.
    const bool yUp = options.up != 'z';
    // The last argument is true for the two glTF extensions and false for OBJ, and decides whether
    // the camera's own position is added to that of its node.
    AssimpImport(*scene, builder, yUp, options.scale, extension != ".obj").run();
    expectMeshes(builder);
    return builder.scene;
}

}  // namespace sceneimport
