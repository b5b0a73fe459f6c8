/*
 * Binds the screen element classes to the engine and declares them to the script runtime. The
 * methods look up a native function by its full script signature and call it with the object as
 * first argument. Structs cross that border by address, so the public forms take a value and pass
 * a pointer to their own copy. The tables at the end list the methods under which scripts find
 * them, and must change together with the methods.
 */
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
    // The signature string names the native function, while the type beside it gives the C++ call
    // shape. The two have to describe the same parameters.
    KEMRA_GUI_NATIVE("KemraEngine.GUITexture::set_texture(KemraEngine.Texture)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

void GUITexture::INTERNAL_set_pixelInset(Rect* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUITexture::INTERNAL_set_pixelInset(KemraEngine.Rect&)",
        void(ScriptingObjectPtr, Rectf*))(this, NativeRect(value));
}

void GUITexture::set_pixelInset(Rect value)
{
    // The address is that of this call's parameter, so it is valid only until the call returns.
    INTERNAL_set_pixelInset(&value);
}

// Static, so the layer travels as an explicit argument. The cast of the point relies on Vector3
// and Vector3f having the same layout.
GUIElement* GUILayer::INTERNAL_CALL_HitTest(GUILayer* self, Vector3* screenPosition)
{
    return static_cast<GUIElement*>(
        KEMRA_GUI_NATIVE("KemraEngine.GUILayer::INTERNAL_CALL_HitTest(KemraEngine.GUILayer,KemraEngine.Vector3&)",
            ScriptingObjectPtr(ScriptingObjectPtr, Vector3f*))(self, reinterpret_cast<Vector3f*>(screenPosition)));
}

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    return INTERNAL_CALL_HitTest(this, &screenPosition);
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;

// Abstract and declared without a method table, it serves as the base that GUITexture names by
// string below.
KEMRA_ENGINE_CLASS(GUIElement, DeclareEngineClass("KemraEngine", "GUIElement", "KemraEngine.Behaviour",
    kTypePublic | kTypeAbstract, sizeof(GUIElement)))

constexpr MethodDef kTextureMethods[] = {
    COVANE_METHOD(GUITexture, get_texture, kPublic),
    COVANE_METHOD(GUITexture, set_texture, kPublic),
    COVANE_METHOD(GUITexture, set_pixelInset, kPublic),
    COVANE_METHOD(GUITexture, INTERNAL_set_pixelInset, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(GUITexture, WithMethods(DeclareEngineClass("KemraEngine", "GUITexture", "KemraEngine.GUIElement",
    kTypePublic | kTypeSealed, sizeof(GUITexture)), kTextureMethods))

constexpr MethodDef kLayerMethods[] = {
    COVANE_METHOD(GUILayer, HitTest, kPublic),
    COVANE_METHOD(GUILayer, INTERNAL_CALL_HitTest, kMethodPrivate | kMethodStatic),
};
// HitTest is exposed as public and its internal call as private and static, matching the explicit
// self parameter.
KEMRA_ENGINE_CLASS(GUILayer, WithMethods(DeclareEngineClass("KemraEngine", "GUILayer", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(GUILayer)), kLayerMethods))
}
}
