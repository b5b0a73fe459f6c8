// Reads arbitrary bytes as a stored material or a stored mesh renderer with
// the reader the first byte picks. A material must write and read back to
// itself and then build its runtime properties over whatever shader the
// bytes named; a renderer's subsets, whatever they say, must give finite
// local bounds against the filter's two-sub-mesh mesh, and a render node of
// it must clean up.
#include <cmath>

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Tests/fuzz/MaterialReadFuzzSupport.h"

using namespace materialfuzz;

namespace
{
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void RunMaterial(const uint8_t* data, size_t size, uint8_t selector)
{
    Material* material = MakeMaterial();
    ReadSelected(*material, selector, data, size);
    TrapUnlessWriteReadsBackRegistered(*material, MakeMaterial());
    material->AwakeFromLoad(kDidLoadFromDisk);
    material->BuildProperties();
    (void)material->GetFloat(FastPropertyName::IDFromName("_Gloss"));
    (void)material->GetColor(FastPropertyName::IDFromName("_Color"));
    (void)material->GetCustomRenderQueue();
    DeleteObject(material);
}

void RunRenderer(Engine& engine, const uint8_t* data, size_t size, uint8_t selector)
{
    MeshRenderer* renderer = MakeRenderer(engine);
    Kemra::GameObject& owner = renderer->GetGameObject();
    ReadSelected(*renderer, selector, data, size);
    // The owner link is the loader's, not the stored bytes'.
    renderer->SetGameObjectInternal(&owner);
    renderer->CheckConsistency();
    renderer->AwakeFromLoad(kDidLoadFromDisk);
    renderer->SetSharedMesh(engine.mesh);
    renderer->UpdateLocalAABB();
    const AABB& local = renderer->GetLocalAABB();
    if (!Finite(local.m_Center) || !Finite(local.m_Extent))
        __builtin_trap();
    (void)renderer->GetWorldAABB();
    RenderNodeQueue queue;
    if (renderer->AddAsRenderNode(queue, 0, 0, -1) < 0)
        __builtin_trap();
    queue.Cleanup();
    DestroyObjectImmediate(&owner, false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& engine = StartEngine();
    RunSelected(data, size, kKindCount, [&](uint8_t kind, uint8_t selector, const uint8_t* stored, size_t storedSize) {
        if (kind == kMaterialKind)
            RunMaterial(stored, storedSize, selector);
        else
            RunRenderer(engine, stored, storedSize, selector);
    });
    engine.device.calls.clear();
    return 0;
}
