/*
 * Keeps a particle renderer's settings valid, its mesh caches current and its bounds and scene
 * state in step with the particle system on the same game object. Serialized mesh slots are
 * resolved into a packed cache with triangle lists, rebuilt after loading, on reset and when a
 * linked mesh reports a change. Joining a mesh's user list is what brings those change and
 * deletion messages here, so cache and links are updated together. Bounds flow the other way: the
 * system supplies a world box, which marks the renderer dirty, and the later transform update
 * derives the local box from it.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>

#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
void MarkParticleSystemRenderer(Object& object, GenericSlowGarbageCollector& collector)
{
    const ParticleSystemRenderer& renderer = static_cast<const ParticleSystemRenderer&>(object);
    for (const PPtr<Material>& material : renderer.m_Materials)
        collector.MarkInstanceID(material.GetInstanceID());
    for (const PPtr<Mesh>& mesh : renderer.m_Meshes)
        collector.MarkInstanceID(mesh.GetInstanceID());
}

// The message data carries the mesh's address, which is only compared with the cached pointers and
// never dereferenced here.
void HandleMeshDeleted(void* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->ClearCachedMesh(reinterpret_cast<const Mesh*>(data.data));
}

// Changed indices or vertices would leave the triangle copies naming
// vertices the mesh no longer has.
void HandleMeshModified(void* receiver, int, MessageData&)
{
    static_cast<ParticleSystemRenderer*>(receiver)->UpdateCachedMeshes();
}
}

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label) : Renderer(kRendererType, label)
{
    SetDefaults();
    // Each node names this renderer as its data, so a mesh walking its user list can reach the
    // receiver.
    for (ListNode<Object>& node : m_MeshUserNodes)
        node.SetData(this);
    for (dynamic_array<uint16_t>& indices : m_CachedMeshIndices)
        indices.set_memory_label(kMemDynamicArray);
    m_WorldMatrix.SetIdentity();
    m_PreparedWorldToClip.SetIdentity();
    // Only a game object with a particle system brings the renderer into the scene.
    m_SceneEligible = 0;
}

void ParticleSystemRenderer::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkParticleSystemRenderer);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidDeleteMesh, &HandleMeshDeleted, Mesh::kClassID);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidModifyMesh, &HandleMeshModified, 0);
}

void ParticleSystemRenderer::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
}

void ParticleSystemRenderer::SetDefaults()
{
    m_RenderMode = kParticleRenderBillboard;
    m_SortMode = kParticleSortNone;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = kParticleAlignView;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    m_MaxMeshExtent = 0.0f;
    m_Bounds = AABB::zero;
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated test also catches NaN, which fails every comparison and so becomes 0, as
    // negative values do.
    if (!(m_MinParticleSize > 0.0f))
        m_MinParticleSize = 0.0f;
    // Runs after the minimum is settled, so the range can't be inverted: a minimum of 0.7 with a
    // maximum of 0.5 gives 0.7 for both.
    if (m_MaxParticleSize < m_MinParticleSize)
        m_MaxParticleSize = m_MinParticleSize;
    m_NormalDirection = m_NormalDirection > 0.0f ? std::min(m_NormalDirection, 1.0f) : 0.0f;
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    SetDefaults();
    // The defaults have just emptied the mesh slots, so this rebuild drops the old cached
    // pointers, index lists and user links.
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMeshes();
}

// Leaves the meshes' user lists before the base cleanup, so no mesh keeps a node pointing to a
// renderer that is going away.
void ParticleSystemRenderer::MainThreadCleanup()
{
    for (int i = 0; i < kMaxMeshes; ++i)
    {
        m_MeshUserNodes[i].RemoveFromList();
        m_LinkedMeshes[i] = nullptr;
        m_CachedMeshes[i] = nullptr;
    }
    Super::MainThreadCleanup();
}

// Works in two passes: pack the usable meshes to the front, then link and build each packed entry.
// With slots A, empty, B (two sub-meshes), A, the packed result is A, A, null, null. Both A
// entries get an index list, but only the first joins A's user list, so one change sends one
// message.
void ParticleSystemRenderer::UpdateCachedMeshes()
{
    m_MaxMeshExtent = 0.0f;
    Mesh* packed[kMaxMeshes] = {};
    int next = 0;
    for (int slot = 0; slot < kMaxMeshes; ++slot)
    {
        Mesh* mesh = m_Meshes[slot];
        // Cleared for every slot, since a list filled last time may have no packed mesh now.
        m_CachedMeshIndices[slot].clear();
        if (mesh != nullptr && mesh->GetSubMeshCount() == 1)
            packed[next++] = mesh;
    }
    for (int i = 0; i < kMaxMeshes; ++i)
    {
        Mesh* mesh = packed[i];
        m_CachedMeshes[i] = mesh;
        bool earlier = false;
        for (int j = 0; j < i; ++j)
            earlier = earlier || packed[j] == mesh;
        // A node stays where it is when it already names this mesh: this
        // also runs from the mesh's own message, while it walks its users.
        Mesh* linked = mesh != nullptr && !earlier ? mesh : nullptr;
        if (m_LinkedMeshes[i] != linked || !m_MeshUserNodes[i].IsInList())
        {
            m_MeshUserNodes[i].RemoveFromList();
            m_LinkedMeshes[i] = nullptr;
            if (linked != nullptr)
            {
                linked->AddMessageUser(m_MeshUserNodes[i]);
                m_LinkedMeshes[i] = linked;
            }
        }
        if (mesh == nullptr)
            continue;
        dynamic_array<uint16_t>& list = m_CachedMeshIndices[i];
        int topology = 0;
        uint32_t indexCount = 0;
        const uint16_t* indices = mesh->GetSubMeshIndexPointer(0, topology, indexCount);
        // Rounds down to whole triangles: 8 indices copy as 6.
        if (indices != nullptr && topology == kSubMeshTriangles)
            list.assign(indices, indices + (indexCount / 3) * 3);
        else if (indices != nullptr && topology == kSubMeshTriangleStrip)
        {
            // The strip is expanded into separate triangles, three indices each, so the list must
            // be sized before it is written through its raw pointer.
            list.resize_uninitialized(size_t(CountStripTriangles(indices, indexCount)) * 3);
            DestripifyIndices(indices, indexCount, list.data());
        }
        m_MaxMeshExtent = std::max(m_MaxMeshExtent, Magnitude(mesh->GetLocalAABB().m_Extent));
    }
}

// Entries are cleared in place without repacking, so A, B becomes null, B until the next rebuild;
// readers must accept a null before a valid mesh. Links are searched separately because a
// duplicated mesh is cached several times but linked once.
void ParticleSystemRenderer::ClearCachedMesh(const Mesh* mesh)
{
    for (int i = 0; i < kMaxMeshes; ++i)
    {
        if (m_CachedMeshes[i] != mesh)
            continue;
        m_CachedMeshes[i] = nullptr;
        m_CachedMeshIndices[i].clear();
    }
    for (int i = 0; i < kMaxMeshes; ++i)
        if (m_LinkedMeshes[i] == mesh)
        {
            m_MeshUserNodes[i].RemoveFromList();
            m_LinkedMeshes[i] = nullptr;
        }
}

void ParticleSystemRenderer::SetWorldAABB(const AABB& bounds)
{
    m_Bounds = bounds;
    SetTransformDirty();
    SetBoundsDirty();
    SetInUpdateList(true);
}

// The matrix and local box are recomputed only when their dirty flags are set, while the world box
// is copied on each call.
void ParticleSystemRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
        if (const Transform* transform = GetTransformForRendering())
            m_TransformInfo.transformType = transform->CalculateLocalToWorldMatrix(m_TransformInfo.worldMatrix);
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // The particles' box is already in world space: it is the answer, not a
    // box placed by the matrix.
    m_TransformInfo.worldAABB = m_Bounds;
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    // Without a transform, the local box stays equal to the world box.
    AABB local = m_Bounds;
    if (const Transform* transform = GetTransformForRendering())
        TransformAABB(m_Bounds, transform->GetWorldToLocalMatrix(), local);
    m_TransformInfo.localAABB = local;
}

void ParticleSystemRenderer::UpdateSceneMembership()
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    const bool hasSystem = gameObject != nullptr && gameObject->QueryComponentByExactClassID(ParticleSystem::kClassID) != nullptr;
    // Set before the base call below, so that call already sees the current eligibility.
    m_SceneEligible = hasSystem ? 1 : 0;
    if (hasSystem)
        MarkSceneNodeDirty();
    Super::UpdateSceneMembership();
}

void ParticleSystemRenderer::BecameVisible()
{
    Super::BecameVisible();
    // The lookup is by exact class ID, which is what makes the static cast valid; without a game
    // object or system, only the base handling runs.
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (auto* system = static_cast<ParticleSystem*>(gameObject->QueryComponentByExactClassID(ParticleSystem::kClassID)))
            system->OnBecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (auto* system = static_cast<ParticleSystem*>(gameObject->QueryComponentByExactClassID(ParticleSystem::kClassID)))
            system->OnBecameInvisible();
}
