#include "ScriptAPI/gui/GUIElements.h"

#include "Runtime/Core/Math/Vector3.h"
#include "ScriptAPI/gui/GUINative.h"
#include "ScriptAPI/rendering/Textures.h"

namespace KemraEngine
{
using namespace covane;

Texture* GUITexture::get_texture()
{
    return static_cast<Texture*>(
        KEMRA_GUI_NATIVE("KemraEngine.GUITexture::get_texture()", ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void GUITexture::set_texture(Texture* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUITexture::set_texture(KemraEngine.Texture)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

void GUITexture::set_pixelInset(Rect value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUITexture::INTERNAL_set_pixelInset(KemraEngine.Rect&)",
        void(ScriptingObjectPtr, Rectf*))(this, NativeRect(&value));
}

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    return static_cast<GUIElement*>(
        KEMRA_GUI_NATIVE("KemraEngine.GUILayer::INTERNAL_CALL_HitTest(KemraEngine.GUILayer,KemraEngine.Vector3&)",
            ScriptingObjectPtr(ScriptingObjectPtr, Vector3f*))(this, reinterpret_cast<Vector3f*>(&screenPosition)));
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;

KEMRA_ENGINE_CLASS(GUIElement, DeclareEngineClass("KemraEngine", "GUIElement", "KemraEngine.Behaviour",
    kTypePublic | kTypeAbstract, sizeof(GUIElement)))

constexpr MethodDef kTextureMethods[] = {
    COVANE_METHOD(GUITexture, get_texture, kPublic),
    COVANE_METHOD(GUITexture, set_texture, kPublic),
    COVANE_METHOD(GUITexture, set_pixelInset, kPublic),
};
KEMRA_ENGINE_CLASS(GUITexture, WithMethods(DeclareEngineClass("KemraEngine", "GUITexture", "KemraEngine.GUIElement",
    kTypePublic | kTypeSealed, sizeof(GUITexture)), kTextureMethods))

constexpr MethodDef kLayerMethods[] = {COVANE_METHOD(GUILayer, HitTest, kPublic)};
KEMRA_ENGINE_CLASS(GUILayer, WithMethods(DeclareEngineClass("KemraEngine", "GUILayer", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(GUILayer)), kLayerMethods))
}
}
