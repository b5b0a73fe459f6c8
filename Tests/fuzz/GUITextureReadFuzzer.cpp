// Reads arbitrary bytes as a stored GUI texture with the reader the first
// byte picks, lets CheckConsistency look at it, then builds its nine-slice
// over a 1024 x 768 screen: whatever the borders and inset read, the mesh
// stays within its 16 vertices and 54 indices and every index names one of
// its vertices; and a stored form that reads back to itself.
#include <cstddef>
#include <cstdint>

#include "Tests/fuzz/GUITextureFuzzSupport.h"

using namespace objectfuzz;

namespace
{
void Check(Object& object, int)
{
    GUITexture& texture = static_cast<GUITexture&>(object);
    texture.CheckConsistency();
    const Rectf rect = texture.GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f));
    GUIMesh mesh;
    BuildGUITextureMesh(rect, texture.GetLeftBorder(), texture.GetRightBorder(), texture.GetTopBorder(),
        texture.GetBottomBorder(), 32, 32, ToColorRGBA32(texture.GetColor()), mesh);
    if (mesh.vertexCount < 0 || mesh.vertexCount > GUIMesh::kMaxVertices || mesh.indexCount < 0 ||
        mesh.indexCount > GUIMesh::kMaxIndices)
        __builtin_trap();
    for (int i = 0; i < mesh.indexCount; ++i)
        if (mesh.indices[i] >= mesh.vertexCount)
            __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzObjectRead<int>(data, size, 1, kSwapped | kTypeTree, [](int) { return guitexturefuzz::Make(); }, Check);
}
