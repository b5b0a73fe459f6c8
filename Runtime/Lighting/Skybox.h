#pragma once

#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;

// A camera's own sky: while enabled, a skybox camera on its game object
// draws this material instead of the render settings' one.
// Thread safety: main thread only.
class Skybox : public Behaviour
{
public:
    static constexpr int kClassID = 45;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "Skybox"; }

    explicit Skybox(MemoryLabel label) : Behaviour(label) {}
    ~Skybox() override {}
    int GetClassID() const override { return kClassID; }

    // Nothing to join: the camera asks its game object for the component.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Stored form: the Behaviour fields, then "m_CustomSkybox".
    DECLARE_OBJECT_SERIALIZE()

    Material* GetMaterial() const { return m_CustomSkybox.Dereference(); }
    void SetMaterial(Material* material) { m_CustomSkybox = PPtr<Material>(material); }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

private:
    PPtr<Material> m_CustomSkybox;
};

// The enabled Skybox component's material on the camera's game object, else
// the render settings' skybox material; null for none.
Material* GetCameraSkyboxMaterial(const Camera& camera);
