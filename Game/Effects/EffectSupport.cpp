/*
 * Makes, reuses and destroys the materials and textures that effects hold, and hands out pooled
 * temporaries of at least one pixel a side. The Ref fields passed in are updated in place.
 */
#include "Game/Effects/EffectSupport.h"

namespace Game::Effects
{
covane::String* Property(const char* name) { return covane::StringNew(name); }

KemraEngine::RenderTexture* Temporary(int32_t width, int32_t height, int32_t depthBits,
    KemraEngine::RenderTextureFormat format)
{
    return KemraEngine::RenderTexture::GetTemporaryFormat(width > 0 ? width : 1, height > 0 ? height : 1, depthBits,
        format);
}

KemraEngine::Material* MakeMaterial(KemraEngine::Shader* shader, int32_t hideFlags)
{
    if (!KemraEngine::Object::op_Implicit(shader))
        return nullptr;
    KemraEngine::Material* material = KemraEngine::Material::New(shader);
    material->set_hideFlags(static_cast<KemraEngine::HideFlags>(hideFlags));
    return material;
}

KemraEngine::Material* EnsureMaterial(KemraEngine::Ref<KemraEngine::Material>& material, KemraEngine::Shader* shader,
    int32_t hideFlags)
{
    // An existing material is kept as it is, even when another shader or other flags are passed.
    // Without a usable shader the result is null.
    if (!material)
        material = MakeMaterial(shader, hideFlags);
    return material.Get();
}

void DestroyKept(KemraEngine::Ref<KemraEngine::Material>& material)
{
    if (material)
        KemraEngine::Object::DestroyImmediateNow(material.Get());
    material = nullptr;
}

void DestroyKept(KemraEngine::Ref<KemraEngine::RenderTexture>& texture)
{
    if (texture)
        KemraEngine::Object::DestroyImmediateNow(texture.Get());
    texture = nullptr;
}

bool Supported(KemraEngine::Shader* shader)
{
    // The existence test comes first, so a missing shader is never asked for its support.
    return KemraEngine::Object::op_Implicit(shader) && shader->get_isSupported();
}
}
