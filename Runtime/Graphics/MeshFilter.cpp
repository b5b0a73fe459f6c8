/*
 * Keeps the renderer on the same game object showing the filter's mesh. m_Mesh is the source: it
 * is pushed to the MeshRenderer on load, when a component is added and when a caller sets another
 * mesh. Because either component can arrive first, these paths look the renderer up anew and do
 * nothing when there is none.
 */
#include "Runtime/Graphics/MeshFilter.h"

#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
void MarkMeshFilter(Object& object, GenericSlowGarbageCollector& collector)
{
    collector.MarkInstanceID(static_cast<const MeshFilter&>(object).m_Mesh.GetInstanceID());
}

void HandleDidAddComponent(void* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

MeshRenderer* FindMeshRenderer(const Kemra::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // A damaged file leaves an entry whose component did not load.
        Kemra::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // The class ID must match exactly, which is what makes the cast below valid; the first
        // match in component order wins.
        if (component != nullptr && component->GetClassID() == MeshRenderer::kClassID)
            return static_cast<MeshRenderer*>(component);
    }
    return nullptr;
}
}

void MeshFilter::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkMeshFilter);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidAddComponent, &HandleDidAddComponent,
        Kemra::Component::kClassID);
}

void MeshFilter::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::AssignMeshToRenderer()
{
    const Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*gameObject);
    // A renderer that already refers to this mesh is left alone, so a load followed by the
    // add-component message assigns it once.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (const Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (MeshRenderer* renderer = FindMeshRenderer(*gameObject))
            renderer->SetSharedMesh(m_Mesh);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* shared = m_Mesh;
    Mesh* instance = InstantiateMeshForOwner(shared, *this);
    // Storing the copy makes it the filter's own mesh, so the renderer draws it and the next call
    // starts from it.
    if (instance != nullptr && instance != shared)
        SetSharedMesh(instance);
    return instance;
}
