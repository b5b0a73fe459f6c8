// Reads arbitrary bytes as a stored mesh through the three readers; the
// seeds are compressed meshes, so the input decides the compression level
// and every packed vector of the record. Then walks what the decode left:
// every channel over every vertex, the reduced bone influences and the bone
// bounds. None may touch memory outside the mesh's blocks, and a record that
// asks for more vertices than its bytes describe must be refused before any
// allocation (run with -malloc_limit_mb=256).
#include "Tests/fuzz/MeshReadFuzzSupport.h"

using namespace meshfuzz;

namespace
{
volatile uint8_t s_Sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    Mesh* mesh = Make();
    ReadSelected(*mesh, data[0], data + 1, size - 1);
    WalkChannels(mesh->GetVertexData(), s_Sink);
    for (int bones : {1, 2, 4})
        if (const void* influences = mesh->GetSkinInfluence(bones))
            s_Sink = *static_cast<const uint8_t*>(influences);
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
    for (const MinMaxAABB& box : bounds)
        s_Sink = box.IsValid() ? 1 : 0;
    mesh->MainThreadCleanup();
    delete mesh;
    return 0;
}
