#pragma once

#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Holds the mesh its game object shows and hands it to the game object's
// MeshRenderer, whichever of the two was added first.
class MeshFilter : public Kemra::Component
{
public:
    static constexpr int kClassID = 33;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "MeshFilter"; }

    explicit MeshFilter(MemoryLabel label) : Component(label) {}
    ~MeshFilter() override {}
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_SERIALIZE()

    // Register and remove its marking for the unused-asset collector, and
    // its "OnDidAddComponent" handler and the old field name.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetSharedMesh(Mesh* mesh) { SetSharedMesh(PPtr<Mesh>(mesh)); }
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    Mesh* GetInstantiatedMesh();
    // Hands the mesh to the game object's mesh renderer when it holds another.
    void AssignMeshToRenderer();

    PPtr<Mesh> m_Mesh;
};

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
