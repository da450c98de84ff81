// The object hierarchy: local matrices and the ancestor chain.
#pragma once

#include <cstdint>

#include "scene/matrix.h"

// Rebuilds the localMatrix of every object.
void buildLocalMatrices();

// Product of the local matrices of the object's parent, grandparent, ... root (the identity for
// a root). The result is overwritten by the next call. Ends the show on a broken chain.
const Matrix4& ancestorMatrix(int32_t objectNumber);
