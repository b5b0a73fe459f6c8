/*
 * Keeps the GUI's materials, clip texture, skin and fonts as file-level instance IDs instead of
 * pointers. The material, skin and built-in font getters first turn the stored ID back into an
 * object, and go to the built-in resources only when that gives nothing, so an object destroyed
 * elsewhere is replaced on the next request. Making a material also makes the clip texture and
 * publishes it in the shared shader pass context. DestroyGUIMaterials clears all of this state,
 * after which the getters start from nothing again.
 */
#include "Runtime/IMGUI/GUIMaterials.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int kClipTextureSize = 16;
constexpr int kPointFilter = 0;
constexpr int kClampWrap = 1;
// Class IDs of the built-in resources the GUI loads.
constexpr int kMonoBehaviourClassID = 114;
constexpr int kMonoScriptClassID = 115;
constexpr int kFontClassID = 128;

// Fonts belong to the text module: the GUI only passes them on.
Font* AsFont(Object* object)
{
    // The class ID is checked before the cast because reinterpret_cast verifies nothing; null and
    // objects of another class both come out as null.
    return object != nullptr && object->GetClassID() == kFontClassID ? reinterpret_cast<Font*>(object) : nullptr;
}

// Pairs a built-in shader's resource name with the instance ID of the material made from it; 0
// means no material has been made yet.
struct GUIMaterialSlot
{
    const char* shader;
    int32_t instanceID;
};
GUIMaterialSlot s_Blit = {"Internal-GUITextureBlit.shader", 0};
GUIMaterialSlot s_Blend = {"Internal-GUITextureClip.shader", 0};
GUIMaterialSlot s_Text = {"Internal-GUITextureClipText.shader", 0};
int32_t s_ClipTexture = 0;
int32_t s_Skin = 0;
// The built-in skin was listed but could not be loaded: asked once, not every pass.
bool s_SkinUnloadable = false;
int32_t s_DefaultFont = 0;
int32_t s_BuiltinFont = 0;

// Returns the slot's live material or builds one from its shader. Each failure leaves the ID at 0,
// so the next call tries again.
Material* GetMaterial(GUIMaterialSlot& slot)
{
    if (Object* existing = Object::IDToPointer(slot.instanceID))
        return static_cast<Material*>(existing);
    slot.instanceID = 0;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (resources.FindResource(Shader::kClassID, slot.shader) == 0)
        return nullptr;
    Object* found = resources.GetResource(Shader::kClassID, slot.shader);
    if (found == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(static_cast<Shader*>(found), kGUIHideFlags);
    if (material == nullptr)
        return nullptr;
    slot.instanceID = material->GetInstanceID();
    // Runs only when a material was really created, and does nothing if the clip texture already
    // exists.
    EnsureGUIClipTexture();
    return material;
}

void DestroyByID(int32_t& instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        DestroyObjectImmediate(object, true);
    instanceID = 0;
}
}

Material* GetGUIBlitMaterial()
{
    return GetMaterial(s_Blit);
}

Material* GetGUIBlendMaterial()
{
    return GetMaterial(s_Blend);
}

Material* GetGUITextMaterial()
{
    return GetMaterial(s_Text);
}

Texture2D* GetGUIClipTexture()
{
    return static_cast<Texture2D*>(Object::IDToPointer(s_ClipTexture));
}

void EnsureGUIClipTexture()
{
    if (GetGUIClipTexture() != nullptr)
        return;
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemEditorGui);
    if (texture == nullptr)
        return;
    texture->SetHideFlags(kGUIHideFlags);
    texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0, 1, -1, nullptr);
    texture->SetName("KemraGUIClip");
    texture->SetFilterMode(kPointFilter);
    texture->SetWrapMode(kClampWrap);
    texture->ApplySettings();
    texture->UnshareTextureData();
    uint8_t* bytes = texture->GetRawImageData();
    for (int y = 0; y < kClipTextureSize; ++y)
    {
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            // The outermost texels are 0 and the rest 255. With clamped wrapping, coordinates
            // beyond the texture repeat that zero edge. At x = 1, y = 1 the index is 1 * 16 + 1 =
            // 17 and the value 255.
            const bool border = x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
            bytes[y * kClipTextureSize + x] = border ? 0 : 255;
        }
    }
    // The loop wrote only to the CPU copy, so it has to be pushed to the texture afterwards.
    texture->UpdateImageDataDontTouchMipmap();
    s_ClipTexture = texture->GetInstanceID();
    static const int s_ClipTextureName = FastPropertyName::IDFromName("_GUIClipTexture");
    GetShaderPassContext().properties.SetTexture(s_ClipTextureName, texture);
}

Object* GetDefaultGUISkin(int skinMode)
{
    (void)skinMode;
    if (Object* skin = Object::IDToPointer(s_Skin))
        return skin;
    s_Skin = 0;
    if (s_SkinUnloadable)
        return nullptr;
    const int32_t id = GetBuiltinResourceManager().FindResource(kMonoBehaviourClassID, "GameSkin/GameSkin.guiskin");
    // A skin that is already in memory is taken as it is, without the script being loaded first.
    Object* skin = id != 0 ? Object::IDToPointer(id) : nullptr;
    if (skin == nullptr && id != 0)
    {
        // A behaviour being read cannot load its script: the skin's script
        // asset and the skin's pictures come in first.
        GetBuiltinResourceManager().GetResource(kMonoScriptClassID, "GUISkin");
        skin = GetBuiltinResourceManager().GetResource(kMonoBehaviourClassID, "GameSkin/GameSkin.guiskin");
        // Set only when the skin is listed but fails to load. An unlisted skin (ID 0) leaves the
        // flag alone and is looked up again next time.
        s_SkinUnloadable = skin == nullptr;
    }
    if (skin != nullptr)
        s_Skin = skin->GetInstanceID();
    return skin;
}

void SetDefaultGUIFont(Font* font)
{
    s_DefaultFont = font != nullptr ? reinterpret_cast<Object*>(font)->GetInstanceID() : 0;
}

Font* GetDefaultGUIFont()
{
    return AsFont(Object::IDToPointer(s_DefaultFont));
}

Font* LoadDefaultGUIFont()
{
    if (Font* font = AsFont(Object::IDToPointer(s_BuiltinFont)))
        return font;
    s_BuiltinFont = 0;
    Object* found = nullptr;
    if (GetBuiltinResourceManager().FindResource(kFontClassID, "Arial.ttf") != 0)
        found = GetBuiltinResourceManager().GetResource(kFontClassID, "Arial.ttf");
    // Covers both a font that is not listed and a resource of the wrong class.
    if (AsFont(found) == nullptr)
    {
        LogMessage("Couldn't load default font or font material!");
        return nullptr;
    }
    s_BuiltinFont = found->GetInstanceID();
    return AsFont(found);
}

// Destroys only what was created here, the three materials and the clip texture. The skin and
// fonts are merely forgotten, and clearing the unloadable flag lets the skin be tried again.
void DestroyGUIMaterials()
{
    DestroyByID(s_Blit.instanceID);
    DestroyByID(s_Blend.instanceID);
    DestroyByID(s_Text.instanceID);
    DestroyByID(s_ClipTexture);
    s_Skin = 0;
    s_SkinUnloadable = false;
    s_DefaultFont = 0;
    s_BuiltinFont = 0;
}
