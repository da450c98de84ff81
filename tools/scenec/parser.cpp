// The scene description: one statement per line, '#' starts a comment.
//
//   frames START END              the frame range the scene plays
//   master NUMBER                 the camera the show looks through
//   camera NUMBER NAME target NUMBER [parent NUMBER]
//   target NUMBER NAME [parent NUMBER]
//   dummy NUMBER NAME [parent NUMBER]      (parent -1, or none: a root)
//   mesh NUMBER NAME [parent NUMBER]
// and inside an object, until the next object:
//   pivot X Y Z                   the point the object turns about (mesh, dummy)
//   divisor N                     stored vertex units per object unit (mesh; 32 by default)
//   PRIMITIVE ... [OPERATIONS]    geometry (mesh): see geometry.cpp
//   position FRAME: X Y Z [ease TO FROM]
//   scale FRAME: X Y Z [ease TO FROM]
//   rotation FRAME: DEGREES axis X Y Z [ease TO FROM]   relative to the key before
//   fov FRAME: DEGREES [ease TO FROM]                   (camera)
//   roll FRAME: DEGREES [ease TO FROM]                  (camera)
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "tools/common/files.h"
#include "tools/scenec/geometry.h"
#include "tools/scenec/scene_description.h"

namespace scenec {

namespace {

// Reads a scene text line by line into a SceneDescription and stops at the first bad statement
// with its file name and line number. Each line is split into words held in a Line, whose methods
// read a word by its index and report what is wrong with it, so callers need no error handling for
// numbers. A header statement appends an object, and the statements below it go to the last object
// in the list, which makes the order of lines matter. Parents and targets are kept as plain
// numbers here and checked against the objects only in the compiler's validate. A Line refers to
// the scene and must not outlive it.
struct Line {
    const SceneDescription& scene;
    int number;
    std::vector<std::string> words;

    // Callers depend on this not returning: real, for one, reads words[index] straight after its
    // length check.
    [[noreturn]] void fail(const std::string& what) const {
        tools::failAt(scene.fileName, number, what);
    }
    double real(size_t index) const {
        if (index >= words.size()) {
            fail("'" + words[0] + "' needs more values");
        }
        double value = 0;
        if (!parseReal(words[index], value)) {
            fail("'" + words[index] + "' is not a number within +-1e7");
        }
        return value;
    }
    int64_t whole(size_t index, int64_t least, int64_t most) const {
        // Digits alone are a whole number however large: out of range, not "not a number".
        const std::string& word = index < words.size() ? words[index] : std::string();
        // For a missing word the string is empty and its first character reads as the terminating
        // zero, so this needs no special case; integer becomes false and real reports the missing
        // value.
        const size_t digits = word.find_first_not_of("0123456789", word[0] == '-' ? 1 : 0);
        // A lone '-' has to be excluded by name, because the search starts after the sign and
        // finds nothing wrong with it.
        const bool integer = !word.empty() && word != "-" && digits == std::string::npos;
        // Object numbers may go far beyond the limit that parseReal sets, so plain digits bypass
        // it. Other spellings such as '3.0' go through real and pass if they are whole. A double
        // holds each 32-bit integer exactly, so nothing is lost on the way.
        const double value = integer ? std::strtod(word.c_str(), nullptr) : real(index);
        if (value != std::floor(value) || value < double(least) || value > double(most)) {
            fail("'" + words[index] + "' must be a whole number from " + std::to_string(least) +
                 " to " + std::to_string(most));
        }
        return static_cast<int64_t>(value);
    }
    void expectWord(size_t index, const char* word) const {
        if (index >= words.size() || words[index] != word) {
            fail(std::string("expected '") + word + "'");
        }
    }
    // The index must not lie past the end, since the word there is quoted; callers have already
    // read all the words before it.
    void expectEnd(size_t index) const {
        if (index != words.size()) {
            fail("unexpected '" + words[index] + "'");
        }
    }
};

// Object numbers start at 0, which leaves -1 free to mean 'no parent'.
constexpr int32_t largestNumber = 0x7FFFFFFF;

void parseObjectHeader(SceneDescription& scene, const Line& line) {
    ObjectDescription object;
    const std::string& kind = line.words[0];
    // The last case needs no test, because parseScene passes on just the four header words.
    object.type = kind == "camera"   ? ObjectType::camera
                  : kind == "target" ? ObjectType::cameraTarget
                  : kind == "dummy"  ? ObjectType::dummy
                                     : ObjectType::mesh;
    object.number = static_cast<int32_t>(line.whole(1, 0, largestNumber));
    if (line.words.size() < 3) {
        line.fail("an object needs a number and a name");
    }
    // A name is a single word. In 'mesh 1 big box' the name is 'big', and expectEnd then refuses
    // 'box'.
    object.name = line.words[2];
    object.line = line.number;
    size_t i = 3;
    // Only the camera states this link; validate later enters the camera's number in the target
    // object.
    if (object.type == ObjectType::camera) {
        line.expectWord(i, "target");
        object.target = static_cast<int32_t>(line.whole(i + 1, 0, largestNumber));
        i += 2;
    }
    if (i < line.words.size() && line.words[i] == "parent") {
        object.parent = static_cast<int32_t>(line.whole(i + 1, -1, largestNumber));
        i += 2;
    }
    line.expectEnd(i);
    scene.objects.push_back(std::move(object));
}

void parseKey(const SceneDescription& scene, ObjectDescription& object, const Line& line) {
    const std::string& kind = line.words[0];
    const TrackKind trackKind = *trackKindNamed(kind);  // parseObjectLine saw it is one
    const bool camera = object.type == ObjectType::camera;
    // This pairing of types and tracks matches requiredTracks in the compiler. Change both
    // together, or a track is accepted here and then not written.
    const bool accepted =
        trackKind == TrackKind::position ||
        ((trackKind == TrackKind::fov || trackKind == TrackKind::roll) && camera) ||
        ((trackKind == TrackKind::rotation || trackKind == TrackKind::scale) &&
         (object.type == ObjectType::mesh || object.type == ObjectType::dummy));
    if (!accepted) {
        failObject(scene, object, line.number, "takes no " + kind + " keys");
    }
    if (line.words.size() < 2 || line.words[1].empty() || line.words[1].back() != ':') {
        line.fail("a key is written '" + kind + " FRAME: VALUES'");
    }
    // Works on a copy so that the colon can be removed: '30:' becomes '30', which whole can read
    // and quote in its message.
    Line frameLine = line;
    frameLine.words[1].pop_back();
    KeyDescription key;
    key.line = line.number;
    key.frame = static_cast<uint32_t>(frameLine.whole(1, 0, 65535));

    size_t i = 2;
    if (trackKind == TrackKind::rotation) {
        // A rotation is stored as the angle in radians at index 0 and the axis at 1 to 3, so 90
        // degrees becomes about 1.5708. The compiler takes the axis from index 1 on.
        key.value[0] = static_cast<float>(line.real(2) * std::numbers::pi / 180);
        line.expectWord(3, "axis");
        for (int c = 0; c < 3; ++c) {
            key.value[1 + c] = static_cast<float>(line.real(4 + c));
        }
        // Tested after the conversion to float, which catches an axis so small that it becomes 0
        // there.
        if (key.value[1] == 0 && key.value[2] == 0 && key.value[3] == 0) {
            failObject(scene, object, line.number, "a rotation axis must not be zero");
        }
        i = 7;
    } else {
        const int components =
            trackKind == TrackKind::position || trackKind == TrackKind::scale ? 3 : 1;
        for (int c = 0; c < components; ++c) {
            key.value[c] = static_cast<float>(line.real(2 + c));
        }
        i = 2 + components;
        if (trackKind == TrackKind::fov && (key.value[0] <= 0 || key.value[0] >= 180)) {
            failObject(scene, object, line.number, "a field of view lies between 0 and 180");
        }
    }
    // Easing is optional, but once the word is present both values are required.
    if (i < line.words.size() && line.words[i] == "ease") {
        key.easeTo = static_cast<float>(line.real(i + 1));
        key.easeFrom = static_cast<float>(line.real(i + 2));
        if (key.easeTo < 0 || key.easeTo > 1 || key.easeFrom < 0 || key.easeFrom > 1) {
            failObject(scene, object, line.number, "ease values lie between 0 and 1");
        }
        i += 3;
    }
    line.expectEnd(i);

    // The lookup creates the track together with its first key. A track that exists therefore has
    // at least one key, and the compiler relies on this when it reads keys[0].
    TrackDescription& track = object.tracks[trackKind];
    if (track.keys.empty()) {
        track.line = line.number;
    } else if (key.frame <= track.keys.back().frame) {
        // Equal frames are refused too. computeTangents divides by the distance between frames,
        // which strictly rising frames keep above 0.
        failObject(scene, object, line.number,
                   kind + " keys must come in rising frame order, one per frame");
    }
    track.keys.push_back(key);
}

void parseObjectLine(SceneDescription& scene, ObjectDescription& object, const Line& line) {
    const std::string& word = line.words[0];
    const bool movable = object.type == ObjectType::mesh || object.type == ObjectType::dummy;
    // Track words are taken first for all object types, so that parseKey can say which keys the
    // object does not take.
    if (trackKindNamed(word)) {
        parseKey(scene, object, line);
    } else if (word == "pivot" && movable) {
        for (int c = 0; c < 3; ++c) {
            object.pivot[c] = static_cast<float>(line.real(1 + c));
        }
        line.expectEnd(4);
    } else if (word == "divisor" && object.type == ObjectType::mesh) {
        // A larger divisor gives finer steps but less room in the stored 16 bits: at 32 a
        // coordinate can reach 32767 / 32, just under 1024.
        object.divisor = static_cast<int32_t>(line.whole(1, 1, 32767));
        line.expectEnd(2);
    } else if (word == "vertex" && object.type == ObjectType::mesh) {
        // An explicit vertex, as an importer writes them: X Y Z U V.
        Vertex vertex{};
        float* fields[5] = {&vertex.x, &vertex.y, &vertex.z, &vertex.u, &vertex.v};
        for (int c = 0; c < 5; ++c) {
            *fields[c] = static_cast<float>(line.real(1 + c));
        }
        line.expectEnd(6);
        object.geometry.vertices.push_back(vertex);
    } else if (word == "face" && object.type == ObjectType::mesh) {
        // A triangle of the object's vertices, counted from 0 in the order they were made.
        const int64_t count = static_cast<int64_t>(object.geometry.vertices.size());
        // Without vertices the allowed range would be 0 to -1, so this case gets a message of its
        // own.
        if (count == 0) {
            failObject(scene, object, line.number, "a face before any vertex");
        }
        Triangle face{};
        // The limit counts the vertices made so far, those of primitives included, so a face
        // cannot refer to a vertex that comes later.
        face.a = static_cast<int>(line.whole(1, 0, count - 1));
        face.b = static_cast<int>(line.whole(2, 0, count - 1));
        face.c = static_cast<int>(line.whole(3, 0, count - 1));
        line.expectWord(4, "material");
        face.material = static_cast<int>(line.whole(5, 1, 5));
        line.expectEnd(6);
        object.geometry.faces.push_back(face);
    } else if (isPrimitive(word) && object.type == ObjectType::mesh) {
        // The geometry code knows neither object nor line, so its message is caught here and both
        // are added.
        try {
            addGeometryLine(object.geometry, line.words);
        } catch (const std::invalid_argument& error) {
            failObject(scene, object, line.number, error.what());
        }
    } else {
        // Also reached by a known statement in the wrong kind of object, such as 'divisor' in a
        // dummy.
        failObject(scene, object, line.number, "unknown statement '" + word + "'");
    }
}

}  // namespace

// Accepts a word only if all of it is a number: for '12abc' the conversion stops after 2
// characters and the result is false. In that case value has already been overwritten, so use it
// only after a true result.
bool parseReal(const std::string& word, double& value) {
    size_t used = 0;
    try {
        value = std::stod(word, &used);
    } catch (const std::exception&) {
        return false;
    }
    // The limit also refuses 'inf' and 'nan', which std::stod reads without complaint; a NaN fails
    // the comparison.
    return used == word.size() && std::fabs(value) <= largestValue;
}

void failObject(const SceneDescription& scene, const ObjectDescription& object, int line,
                const std::string& what) {
    tools::failAt(scene.fileName, line,
                  "object " + object.name + " (" + std::to_string(object.number) + "): " + what);
}

SceneDescription parseScene(const std::string& text, const std::string& fileName) {
    SceneDescription scene;
    scene.fileName = fileName;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const size_t comment = raw.find('#');
        // Without a '#' the position is npos, and substr then returns the whole line.
        std::istringstream in(raw.substr(0, comment));
        Line line{scene, number, {}};
        for (std::string word; in >> word;) {
            line.words.push_back(word);
        }
        if (line.words.empty()) {
            continue;
        }
        const std::string& word = line.words[0];
        if (word == "frames") {
            // The start stops one short of the largest end, so that a later end frame always
            // remains possible.
            scene.startFrame = static_cast<uint32_t>(line.whole(1, 0, 65534));
            scene.endFrame = static_cast<uint32_t>(line.whole(2, 0, 65535));
            line.expectEnd(3);
            if (scene.endFrame <= scene.startFrame) {
                line.fail("the last frame must come after the first");
            }
            // Line numbers start at 1, so the 0 that validate looks for means that no such
            // statement was read. 'frames' and 'master' may also stand among an object's lines
            // without ending the object, and a later one replaces an earlier one.
            scene.framesLine = number;
        } else if (word == "master") {
            scene.master = static_cast<int32_t>(line.whole(1, 0, largestNumber));
            line.expectEnd(2);
            scene.masterLine = number;
        } else if (word == "camera" || word == "target" || word == "dummy" || word == "mesh") {
            parseObjectHeader(scene, line);
        } else if (scene.objects.empty()) {
            line.fail("unknown statement '" + word + "' outside an object");
        } else {
            parseObjectLine(scene, scene.objects.back(), line);
        }
    }
    return scene;
}

}  // namespace scenec
