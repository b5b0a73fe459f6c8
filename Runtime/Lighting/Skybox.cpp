/*
 * Stores a camera's own sky material with its component and decides which material a camera's sky
 * is drawn with.
 */
#include "Runtime/Lighting/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Skybox)

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

Material* GetCameraSkyboxMaterial(const Camera& camera)
{
    // No game object, no component, a disabled one or an empty material: each of these falls
    // through to the render settings.
    if (const GameObject* gameObject = camera.GetGameObjectPtr())
        if (const Skybox* skybox = gameObject->QueryComponent<Skybox>())
            if (skybox->GetEnabled() && skybox->GetMaterial() != nullptr)
                return skybox->GetMaterial();
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}
