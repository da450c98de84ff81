// Primitives: boxes, planes, cones and cylinders, tubes, spheres, tori and extruded outlines, each
// with texture coordinates that wrap the texture once around or across it; then the operations of
// the line in order: material, uv, uvmove, scale, turn, move, twist, and repeat for instancing.
#include "tools/scenec/geometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace scenec {

namespace {

// Turns the words of one geometry line into vertices and triangles and appends them to a mesh. A
// primitive builder fills a local Part and returns how many words it used; the words after that
// are parsed into closures, which then run on the Part in the order written. Operations after a
// 'repeat' are kept in a list of their own and run between copies, so each copy starts from the
// state of the one before. Bad input is reported by throwing std::invalid_argument, which the
// scene parser turns into a message with the object and line.
constexpr double pi = std::numbers::pi;

// A coordinate as a 32-bit float; one that outgrows floats is an error of the description.
float narrow(double value) {
    // The comparison is negated so that a NaN fails as well: it compares false with everything,
    // and a plain 'greater than' test would let it through.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
        throw std::invalid_argument("the geometry grows past the range of 32-bit floats");
    }
    return static_cast<float>(value);
}

// One primitive under construction. Its faces count vertices from 0 within this Part, and
// addGeometryLine shifts them when it copies them into the mesh. The material holds for the whole
// Part.
struct Part {
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;
    int material = 1;
};

// A grid of (n + 1) x (m + 1) vertices from at(i, j), two triangles per cell.
void addGrid(Part& part, int n, int m, const std::function<Vertex(int, int)>& at) {
    // Taken before the first push, so that several grids can share one Part, as the six sides of a
    // box do.
    const int base = static_cast<int>(part.vertices.size());
    for (int j = 0; j <= m; ++j) {
        for (int i = 0; i <= n; ++i) {
            part.vertices.push_back(at(i, j));
        }
    }
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i) {
            // Vertices lie row by row with i running fastest, so c is the vertex one row above a.
            // With base 0 and n = 2, the cell i = 1, j = 1 gives a = 1 * 3 + 1 = 4 and c = 7,
            // hence the triangles 4 5 8 and 4 8 7.
            const int a = base + j * (n + 1) + i;
            const int c = a + n + 1;
            // Both triangles run the same way round, from the i direction towards the j direction.
            // A caller picks the side they face by the order of its two directions.
            part.faces.push_back({a, a + 1, c + 1});
            part.faces.push_back({a, c + 1, c});
        }
    }
}

// A flat fan from a centre to a closed ring of points.
void addFan(Part& part, const Vertex& centre, const std::vector<Vertex>& ring) {
    const int base = static_cast<int>(part.vertices.size());
    part.vertices.push_back(centre);
    part.vertices.insert(part.vertices.end(), ring.begin(), ring.end());
    const int k = static_cast<int>(ring.size());
    for (int i = 0; i < k; ++i) {
        // The remainder closes the ring: with 4 points the last triangle joins point 3 to point 0.
        // A ring therefore must not repeat its first point at the end.
        part.faces.push_back({base, base + 1 + i, base + 1 + (i + 1) % k});
    }
}

// A disc of n segments at height z, texture mapped as seen from above.
void addDisc(Part& part, double radius, double z, int n) {
    std::vector<Vertex> ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        // The texture coordinates leave out the radius, so a disc of whatever size touches the
        // four edges of the texture.
        ring.push_back({narrow(radius * std::cos(a)), narrow(radius * std::sin(a)), narrow(z),
                        narrow(0.5 + 0.5 * std::cos(a)), narrow(0.5 + 0.5 * std::sin(a))});
    }
    addFan(part, {0, 0, narrow(z), 0.5f, 0.5f}, ring);
}

// A surface of revolution about z: radius and height along a profile of m + 1 points.
void addRevolution(Part& part, int n, int m, const std::function<double(int)>& radius,
                   const std::function<double(int)>& height) {
    // Column n lies where column 0 does but carries a texture coordinate of 1 instead of 0. If the
    // two were shared, the last segment would run back through the whole texture. Where the radius
    // is 0 a row shrinks to one point, and addGeometryLine drops the triangles that collapse
    // there.
    addGrid(part, n, m, [&](int i, int j) {
        const double a = 2 * pi * i / n;
        return Vertex{narrow(radius(j) * std::cos(a)), narrow(radius(j) * std::sin(a)),
                      narrow(height(j)), narrow(i) / n, narrow(j) / m};
    });
}

// Reads the number at index or throws. The message about a missing one quotes words[0], the
// primitive, even when an operation further along the line lacks it.
double number(const std::vector<std::string>& words, size_t index) {
    if (index >= words.size()) {
        throw std::invalid_argument("'" + words[0] + "' needs more numbers");
    }
    double value = 0;
    if (!parseReal(words[index], value)) {
        throw std::invalid_argument("'" + words[index] + "' is not a number");
    }
    return value;
}

double positive(const std::vector<std::string>& words, size_t index) {
    const double value = number(words, index);
    if (value <= 0) {
        throw std::invalid_argument("'" + words[index] + "' must be above 0");
    }
    return value;
}

// The range is checked on the double before the cast, so the cast cannot overflow. Whole numbers
// in other spellings pass too: '1e1' is 10.
int count(const std::vector<std::string>& words, size_t index, int least, int most) {
    const double value = number(words, index);
    if (value != std::floor(value) || value < least || value > most) {
        throw std::invalid_argument("'" + words[index] + "' must be a whole number from " +
                                    std::to_string(least) + " to " + std::to_string(most));
    }
    return static_cast<int>(value);
}

// The primitive named by words[0]; returns how many words it used.
size_t buildPrimitive(Part& part, const std::vector<std::string>& words) {
    const std::string& kind = words[0];
    if (kind == "box") {
        // Halved because primitives are centred on the origin: 'box 10 20 30' reaches from -5 to 5
        // in x, -10 to 10 in y and -15 to 15 in z.
        const double sx = positive(words, 1) / 2, sy = positive(words, 2) / 2,
                     sz = positive(words, 3) / 2;
        // Six faces, each with the whole texture: (origin corner, edge u, edge v).
        const double faces[6][9] = {
            {-sx, -sy, -sz, 2 * sx, 0, 0, 0, 0, 2 * sz},
            {sx, sy, -sz, -2 * sx, 0, 0, 0, 0, 2 * sz},
            {sx, -sy, -sz, 0, 2 * sy, 0, 0, 0, 2 * sz},
            {-sx, sy, -sz, 0, -2 * sy, 0, 0, 0, 2 * sz},
            {-sx, -sy, sz, 2 * sx, 0, 0, 0, 2 * sy, 0},
            {-sx, sy, -sz, 2 * sx, 0, 0, 0, -2 * sy, 0},
        };
        // Each side gets four vertices of its own, 24 in all, because a corner needs different
        // texture coordinates on each of the three sides that meet there. The edges in the table
        // are ordered so that u cross v points out of the box, which makes the triangles from
        // addGrid face outwards.
        for (const auto& f : faces) {
            addGrid(part, 1, 1, [&](int i, int j) {
                return Vertex{narrow(f[0] + i * f[3] + j * f[6]),
                              narrow(f[1] + i * f[4] + j * f[7]),
                              narrow(f[2] + i * f[5] + j * f[8]), narrow(i), narrow(j)};
            });
        }
        return 4;
    }
    if (kind == "plane") {
        // plane WIDTH DEPTH N M: a floor in the xy plane cut into N x M cells, so that affine
        // texture mapping stays close to the truth on large surfaces; the texture spans it once.
        const double w = positive(words, 1), d = positive(words, 2);
        const int n = count(words, 3, 1, 64), m = count(words, 4, 1, 64);
        addGrid(part, n, m, [&](int i, int j) {
            return Vertex{narrow(w * (double(i) / n - 0.5)), narrow(d * (double(j) / m - 0.5)), 0,
                          narrow(i) / n, narrow(j) / m};
        });
        return 5;
    }
    if (kind == "cylinder" || kind == "cone") {
        const bool cone = kind == "cone";
        // A cone's radii are read without the test for being above 0, since one of them may be 0
        // for a tip; the check further down refuses the rest.
        const double r0 = cone ? number(words, 1) : positive(words, 1);
        const double r1 = cone ? number(words, 2) : r0;
        // The index of the height word. A cone has two radii before it and a cylinder one, so the
        // segment count is at h + 1 and the words used come to h + 2: 5 for a cone, 4 for a
        // cylinder.
        const size_t h = cone ? 3 : 2;
        const double height = positive(words, h);
        const int n = count(words, h + 1, 3, 256);
        if (r0 < 0 || r1 < 0 || (r0 == 0 && r1 == 0)) {
            throw std::invalid_argument("a cone needs radii of 0 or more, not both 0");
        }
        addRevolution(
            part, n, 1, [&](int j) { return j == 0 ? r0 : r1; },
            [&](int j) { return (j - 0.5) * height; });
        // The cap brings its own rim vertices, as the texture lies differently on it than on the
        // wall. A tip gets none: its triangles would be dropped later, but its n + 1 vertices
        // would stay in the mesh.
        if (r0 > 0) {
            addDisc(part, r0, -height / 2, n);
        }
        if (r1 > 0) {
            addDisc(part, r1, height / 2, n);
        }
        return h + 2;
    }
    if (kind == "tube") {
        const double outer = positive(words, 1), inner = positive(words, 2);
        const double height = positive(words, 3);
        const int n = count(words, 4, 3, 256);
        if (inner >= outer) {
            throw std::invalid_argument("a tube's inner radius must be below its outer radius");
        }
        // Outer wall, top ring, inner wall, bottom ring: one closed profile.
        const double radii[5] = {outer, outer, inner, inner, outer};
        // Read together with radii, point by point. The fifth point repeats the first to close the
        // profile, so the four bands each take a quarter of the texture's height.
        const double heights[5] = {-height / 2, height / 2, height / 2, -height / 2, -height / 2};
        addRevolution(
            part, n, 4, [&](int j) { return radii[j]; }, [&](int j) { return heights[j]; });
        return 5;
    }
    if (kind == "sphere") {
        const double r = positive(words, 1);
        const int n = count(words, 2, 3, 256), m = count(words, 3, 2, 128);
        // The radius at the poles is written as an exact 0 because the computed sine of pi is a
        // tiny number above 0. The pole vertices would then differ slightly, and addGeometryLine,
        // which compares exactly, would keep the slivers between them.
        addRevolution(
            part, n, m, [&](int j) { return j == 0 || j == m ? 0.0 : r * std::sin(pi * j / m); },
            [&](int j) { return -r * std::cos(pi * j / m); });
        return 4;
    }
    if (kind == "torus") {
        const double major = positive(words, 1), minor = positive(words, 2);
        const int n = count(words, 3, 3, 256), m = count(words, 4, 3, 128);
        // Here j runs round the tube itself, and row m meets row 0 again with the other end of the
        // texture.
        addRevolution(
            part, n, m, [&](int j) { return major + minor * std::cos(2 * pi * j / m); },
            [&](int j) { return minor * std::sin(2 * pi * j / m); });
        return 5;
    }
    if (kind == "extrude") {
        // extrude HEIGHT LEVELS x y x y ... : a closed outline, star-shaped about its centroid,
        // its walls cut into LEVELS bands (for twisting).
        const double height = positive(words, 1);
        const int levels = count(words, 2, 1, 64);
        std::vector<std::array<double, 2>> outline;
        size_t i = 3;
        // The outline ends at the first word with a character that no number has; each operation
        // name contains one. Only the first word of a pair is tested, so in an odd list followed
        // by 'move' the name is read as a y and refused as not a number.
        for (; i + 1 < words.size() &&
               words[i].find_first_not_of("-+.0123456789eE") == std::string::npos;
             i += 2) {
            outline.push_back({number(words, i), number(words, i + 1)});
        }
        if (outline.size() < 3) {
            throw std::invalid_argument("an extrusion needs an outline of 3 or more points");
        }
        const int n = static_cast<int>(outline.size());
        // along[k] is the length of the outline from its first point to point k, and along[n] is
        // the whole perimeter. Dividing by it spreads the texture by length, not by point: a 30 by
        // 10 rectangle has lengths 0, 30, 40, 70, 80 and texture coordinates 0, 0.375, 0.5, 0.875,
        // 1.
        std::vector<double> along(n + 1, 0);
        double cx = 0, cy = 0, minX = outline[0][0], maxX = minX, minY = outline[0][1], maxY = minY;
        for (int k = 0; k < n; ++k) {
            const auto& p = outline[k];
            const auto& q = outline[(k + 1) % n];
            along[k + 1] = along[k] + std::hypot(q[0] - p[0], q[1] - p[1]);
            // The centre of the caps is the mean of the corner points, not of the area, so points
            // crowded on one side pull it that way. The fan stays within the outline only if the
            // whole outline can be seen from this point.
            cx += p[0] / n;
            cy += p[1] / n;
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
        }
        addGrid(part, n, levels, [&](int k, int j) {
            const auto& p = outline[k % n];
            const double v = double(j) / levels;
            return Vertex{narrow(p[0]), narrow(p[1]), narrow((v - 0.5) * height),
                          narrow(along[k] / along[n]), narrow(v)};
        });
        // The caps map the outline's bounding box onto the texture. The lower limit avoids a
        // division by 0 for an outline without width or depth.
        const double w = std::max(maxX - minX, 1e-9), d = std::max(maxY - minY, 1e-9);
        for (const double z : {-height / 2, height / 2}) {
            std::vector<Vertex> ring;
            for (const auto& p : outline) {
                ring.push_back({narrow(p[0]), narrow(p[1]), narrow(z), narrow((p[0] - minX) / w),
                                narrow((p[1] - minY) / d)});
            }
            addFan(part,
                   {narrow(cx), narrow(cy), narrow(z), narrow((cx - minX) / w),
                    narrow((cy - minY) / d)},
                   ring);
        }
        // Unlike the other primitives, the number of words varies; i is the index of the first one
        // that is not part of the outline.
        return i;
    }
    throw std::invalid_argument("unknown primitive '" + kind + "'");
}

using Operation = std::function<void(Part&)>;

void transform(Part& part, const std::function<void(Vertex&)>& f) {
    std::for_each(part.vertices.begin(), part.vertices.end(), f);
}

// The operation at words[index]; advances index past it.
Operation parseOperation(const std::vector<std::string>& words, size_t& index) {
    // Arguments are read now and captured by value, because the closure runs after this call has
    // returned and, after a 'repeat', more than once.
    const std::string& op = words[index];
    const size_t at = index;
    if (op == "material") {
        const int material = count(words, at + 1, 1, 5);
        index += 2;
        return [material](Part& p) { p.material = material; };
    }
    if (op == "uv") {
        const double su = number(words, at + 1), sv = number(words, at + 2);
        index += 3;
        return [su, sv](Part& p) {
            transform(p, [&](Vertex& v) {
                v.u = narrow(v.u * su);
                v.v = narrow(v.v * sv);
            });
        };
    }
    // For example, 'uv 8 1' stretches 0..1 to 0..8, and 'uvmove -4 0' then brings it to -4..4.
    if (op == "uvmove") {
        // Texture coordinates are stored in -4..4: a texture repeated more than four times
        // across a part is shifted to start below 0.
        const double du = number(words, at + 1), dv = number(words, at + 2);
        index += 3;
        return [du, dv](Part& p) {
            transform(p, [&](Vertex& v) {
                v.u = narrow(v.u + du);
                v.v = narrow(v.v + dv);
            });
        };
    }
    if (op == "scale") {
        const double sx = number(words, at + 1), sy = number(words, at + 2),
                     sz = number(words, at + 3);
        index += 4;
        return [sx, sy, sz](Part& p) {
            // Scaling works about the origin, not the middle of the part, so order counts: 'move
            // 10 0 0 scale 2 2 2' leaves a part centred at x = 20, the reverse order at x = 10.
            transform(p, [&](Vertex& v) {
                v.x = narrow(v.x * sx);
                v.y = narrow(v.y * sy);
                v.z = narrow(v.z * sz);
            });
        };
    }
    if (op == "move") {
        const double dx = number(words, at + 1), dy = number(words, at + 2),
                     dz = number(words, at + 3);
        index += 4;
        return [dx, dy, dz](Part& p) {
            transform(p, [&](Vertex& v) {
                v.x = narrow(v.x + dx);
                v.y = narrow(v.y + dy);
                v.z = narrow(v.z + dz);
            });
        };
    }
    if (op == "turn") {
        // turn x|y|z DEGREES: counter-clockwise as seen from the tip of the axis.
        if (at + 1 >= words.size() || words[at + 1].size() != 1 ||
            std::string("xyz").find(words[at + 1]) == std::string::npos) {
            throw std::invalid_argument("'turn' needs an axis x, y or z, then degrees");
        }
        // Gives 0, 1 or 2. The length test above is needed because find would also accept 'xy' or
        // 'yz'.
        const int axis = static_cast<int>(std::string("xyz").find(words[at + 1]));
        const double a = number(words, at + 2) * pi / 180;
        index += 3;
        return [axis, a](Part& p) {
            const double c = std::cos(a), s = std::sin(a);
            transform(p, [&](Vertex& v) {
                float* q[3] = {&v.x, &v.y, &v.z};
                // The two other axes are taken in cyclic order: y and z for x, z and x for y, x
                // and y for z. This keeps the sense of rotation the same for all three; 'turn z
                // 90' takes (1, 0) to (0, 1).
                float& first = *q[(axis + 1) % 3];
                float& second = *q[(axis + 2) % 3];
                // Both old values are copied first, since first and second refer into the vertex
                // and the second formula still needs the unturned first.
                const double f = first, g = second;
                first = narrow(f * c - g * s);
                second = narrow(f * s + g * c);
            });
        };
    }
    if (op == "twist") {
        // twist DEGREES: turns about z by a share of the angle growing from the part's lowest
        // point to its highest.
        const double a = number(words, at + 1) * pi / 180;
        index += 2;
        return [a](Part& p) {
            // The extent is measured when the operation runs, so earlier operations count, and in
            // a step it is measured anew each time.
            float low = INFINITY, high = -INFINITY;
            for (const Vertex& v : p.vertices) {
                low = std::min(low, v.z);
                high = std::max(high, v.z);
            }
            // A flat part has no extent; the lower limit turns 0 / 0 into 0, and the part stays as
            // it is.
            const double span = std::max(double(high) - low, 1e-9);
            transform(p, [&](Vertex& v) {
                // With 'twist 90' and z from -10 to 10, a vertex at z = 0 turns by 90 * 10 / 20 =
                // 45 degrees. Only vertices move, so a smooth twist needs an extrusion with many
                // levels.
                const double t = a * (v.z - low) / span, c = std::cos(t), s = std::sin(t);
                const double x = v.x, y = v.y;
                v.x = narrow(x * c - y * s);
                v.y = narrow(x * s + y * c);
            });
        };
    }
    throw std::invalid_argument("unknown operation '" + op + "'");
}

}  // namespace

// Keep this list in step with the kinds in buildPrimitive: the parser asks here first and reports
// a name not listed as an unknown statement.
bool isPrimitive(const std::string& word) {
    return word == "box" || word == "plane" || word == "cylinder" || word == "cone" ||
           word == "tube" || word == "sphere" || word == "torus" || word == "extrude";
}

// In 'box 2 2 2 move 5 0 0 repeat 3 move 10 0 0' the first move runs once and the second between
// copies, which puts the boxes at x = 5, 15 and 25.
void addGeometryLine(Geometry& geometry, const std::vector<std::string>& words) {
    Part part;
    size_t index = buildPrimitive(part, words);
    std::vector<Operation> operations;
    int copies = 1;
    std::vector<Operation> step;  // applied once more to every further copy
    while (index < words.size()) {
        if (words[index] == "repeat") {
            // The count after 'repeat' is at least 2, so a value other than 1 means that one was
            // already read. The choice of list below relies on the same fact.
            if (copies != 1) {
                throw std::invalid_argument("a line takes one 'repeat'");
            }
            copies = count(words, index + 1, 2, 256);
            index += 2;
            continue;
        }
        (copies == 1 ? operations : step).push_back(parseOperation(words, index));
    }
    for (const Operation& operation : operations) {
        operation(part);
    }
    // Checked before the mesh is touched. The sum includes triangles that are dropped as collapsed
    // below, so it can exceed what is really added: 'sphere 10 16 8' counts 256 faces and keeps
    // 224.
    if (geometry.vertices.size() + part.vertices.size() * copies > maxMeshVertices ||
        geometry.faces.size() + part.faces.size() * copies > maxMeshFaces) {
        throw std::invalid_argument("the mesh passes " + std::to_string(maxMeshVertices) +
                                    " vertices or " + std::to_string(maxMeshFaces) + " faces");
    }
    for (int copy = 0; copy < copies; ++copy) {
        const int base = static_cast<int>(geometry.vertices.size());
        geometry.vertices.insert(geometry.vertices.end(), part.vertices.begin(),
                                 part.vertices.end());
        for (const auto& f : part.faces) {
            const Vertex &a = part.vertices[f[0]], &b = part.vertices[f[1]],
                         &c = part.vertices[f[2]];
            // Compares positions only, because the vertices that meet at a pole still differ in
            // their texture coordinates.
            auto same = [](const Vertex& p, const Vertex& q) {
                return p.x == q.x && p.y == q.y && p.z == q.z;
            };
            if (same(a, b) || same(b, c) || same(c, a)) {
                continue;  // the collapsed triangles at a sphere's poles or a cone's tip
            }
            geometry.faces.push_back({base + f[0], base + f[1], base + f[2], part.material});
        }
        // The changes add up: 'repeat 4 turn z 90' places copies at 0, 90, 180 and 270 degrees.
        // The run after the last copy alters just the local part, though its values must still
        // pass narrow.
        for (const Operation& operation : step) {
            operation(part);
        }
    }
}

}  // namespace scenec
