// Object transformation, projection and the per-object pipeline.
#include "render/transform.h"

#include "render/clipper.h"
#include "render/rasterizer.h"
#include "render/view.h"
#include "render/working_set.h"
#include "scene/hierarchy.h"
#include "scene/scene_state.h"

void transformObject(const SceneObject& object) {
    RenderWorkingSet& work = renderWork();
    work.ancestorViewMatrix = ancestorMatrix(object.objectNumber) * viewMatrix;
    work.modelViewMatrix = object.localMatrix * work.ancestorViewMatrix;
    const Matrix4& m = work.modelViewMatrix;

    const MeshVertex* in = meshVertices(object);
    ViewVertex* out = viewVertices();
    for (uint32_t i = 0; i < object.vertexCount; ++i) {
        const MeshVertex& p = in[i];
        ViewVertex& q = out[i];
        q.c0 = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        q.c1 = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        q.depth = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
        q.u = p.u;
        q.v = p.v;
    }
}

void clipTriangles(const SceneObject& object) {
    clipFaceRecords(meshFaces(object), object.faceCount, object.vertexCount);
}

void renderObjects() {
    const SceneObject* object = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i, ++object) {
        if (object->type != ObjectType::mesh) {
            continue;
        }
        transformObject(*object);
        clipTriangles(*object);
        drawFaces();
    }
}
