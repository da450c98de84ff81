// The plain clipper: every corner of every triangle loaded and tested in each of the five passes.
#include <cstring>

#include "render/clipper.h"
#include "render/transform.h"
#include "render/view.h"
#include "render/working_set.h"

namespace {

// One pass from `count` records 32 bytes apart into `output`; returns the triangles written.
uint32_t clipPass(const uint8_t* input, uint32_t count, ClipFace* output, const ClipPlane& plane,
                  bool nearPass) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i, input += sizeof(ClipFace)) {
        ClipFace face;
        std::memcpy(&face, input, clipFaceWords * sizeof(int32_t));
        uint32_t outcode = 0;
        for (int k = 0; k < 3; ++k) {
            const ViewVertex& corner = viewVertices()[face.index[k]];
            float value[viewComponents];
            std::memcpy(value, &corner, sizeof(value));
            if (outsidePlane(planeDistance(plane, value[plane.component]))) {
                outcode |= 1u << k;
            }
        }
        if (nearPass) {
            for (int k = 0; k < 3; ++k) {
                if (outcode & (1u << k)) {
                    projectFlags()[face.index[k]] = 0;
                }
            }
        }
        written += clipTriangle(face, outcode, plane, output + written);
    }
    return written;
}

}  // namespace

void clipFaceRecordsReference(const void* faces, uint32_t faceCount, uint32_t vertexCount) {
    RenderWorkingSet& work = renderWork();
    work.vertexTotal = vertexCount;
    std::memset(projectFlags(), 1, workCapacity);

    uint32_t count =
        clipPass(static_cast<const uint8_t*>(faces), faceCount, faceListA(), clipPlanes[0], true);
    projectVertices(work.vertexTotal);

    ClipFace* lists[2] = {faceListA(), faceListB()};
    for (int pass = 1; pass < 5; ++pass) {
        const ClipFace* from = lists[(pass + 1) % 2];
        ClipFace* to = lists[pass % 2];
        count =
            clipPass(reinterpret_cast<const uint8_t*>(from), count, to, clipPlanes[pass], false);
    }
    work.clippedFaceCount = count;
}
