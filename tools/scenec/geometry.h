// Parametric primitives and the operations applied to them, for mesh descriptions.
#pragma once

#include <string>
#include <vector>

#include "tools/scenec/scene_description.h"

namespace scenec {

// Builds the part that one geometry line describes ("box 10 20 30 material 2 move 0 0 5") and
// appends it to geometry. Throws std::invalid_argument with a message on a bad line.
void addGeometryLine(Geometry& geometry, const std::vector<std::string>& words);

// Whether words[0] starts a geometry line.
bool isPrimitive(const std::string& word);

}  // namespace scenec
