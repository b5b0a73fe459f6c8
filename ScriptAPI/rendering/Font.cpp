/*
 * Stores the handlers for rebuilt font textures, one static chain for all fonts and one chain in
 * each font, and runs them when the engine reports a rebuild. The add and remove methods swap the
 * stored delegate for a longer or shorter chain. Both the engine's entry point and the registered
 * Invoke methods go through RunHandlers, which treats a null chain as having no handlers and
 * raises a handler's exception again to its caller.
 */
#include "ScriptAPI/rendering/Font.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

namespace KemraEngine
{
using namespace covane;

// Shared by all fonts, so a handler learns from its argument which font was rebuilt.
Delegate* Font::textureRebuilt = nullptr;

void Font::add_textureRebuilt(Delegate* handler)
{
    // Combining gives back the resulting chain, as with .NET delegates, so it must be stored. On
    // the first subscription the old value is null.
    textureRebuilt = DelegateCombine(textureRebuilt, handler);
}

void Font::remove_textureRebuilt(Delegate* handler)
{
    textureRebuilt = DelegateRemove(textureRebuilt, handler);
}

void Font::add_textureRebuildCallback(Delegate* handler)
{
    textureRebuildCallback = DelegateCombine(textureRebuildCallback, handler);
}

void Font::remove_textureRebuildCallback(Delegate* handler)
{
    textureRebuildCallback = DelegateRemove(textureRebuildCallback, handler);
}

namespace
{
// `arguments` may be null when argumentCount is 0, as in the call for a font's own callback.
void RunHandlers(Delegate* handlers, void** arguments, int32_t argumentCount)
{
    if (handlers == nullptr)
        return;
    covane::Object* exception = nullptr;
    DelegateInvoke(handlers, arguments, argumentCount, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}
}

void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    // A font is a reference type, so the array holds the reference itself and not its address,
    // unlike a value-type argument.
    void* arguments[] = {font};
    // An exception raised here skips the font's own handlers below.
    RunHandlers(textureRebuilt, arguments, 1);
    if (font == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // The field is read only now, so a callback that a static handler has just added to this font
    // runs in the same notification.
    RunHandlers(font->textureRebuildCallback, nullptr, 0);
}

namespace
{
// Invoke of the handler types: the delegate chain, oldest first.
template<int32_t ArgumentCount>
covane::Object* InvokeHandler(const Method*, covane::Object* target, void** arguments)
{
    // The count is fixed by the delegate type: 1 for TextureRebuiltHandler, which takes the font,
    // and 0 for FontTextureRebuildCallback.
    RunHandlers(static_cast<Delegate*>(target), arguments, ArgumentCount);
    return nullptr;
}
const char* const kRebuiltParameters[] = {"KemraEngine.Font"};
constexpr MethodDef kRebuiltHandlerMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeHandler<1>, "System.Void", kRebuiltParameters, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(TextureRebuiltHandler, WithMethods(DeclareEngineClass("KemraEngine", "Font/TextureRebuiltHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(covane::Delegate)), kRebuiltHandlerMethods))

constexpr MethodDef kCallbackMethods[] = {
    COVANE_METHOD_RAW0("Invoke", InvokeHandler<0>, "System.Void", kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(FontTextureRebuildCallback, WithMethods(DeclareEngineClass("KemraEngine",
    "Font/FontTextureRebuildCallback", "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(covane::Delegate)),
    kCallbackMethods))

constexpr FieldDef kFontFields[] = {
    COVANE_STATIC_FIELD(Font, textureRebuilt, kFieldPrivate),
    COVANE_FIELD_TYPED(Font, textureRebuildCallback, "KemraEngine.Font/FontTextureRebuildCallback", kFieldPrivate),
};
constexpr MethodDef kFontMethods[] = {
    COVANE_METHOD(Font, add_textureRebuilt, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Font, remove_textureRebuilt, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Font, add_textureRebuildCallback, kMethodPublic),
    COVANE_METHOD(Font, remove_textureRebuildCallback, kMethodPublic),
    COVANE_METHOD(Font, InvokeTextureRebuilt_Internal, kMethodPrivate | kMethodStatic),
};
// The script base is KemraEngine.Object, matching the C++ base struct, so sizeof(Font) includes
// the base's fields.
KEMRA_ENGINE_CLASS(Font, With(DeclareEngineClass("KemraEngine", "Font", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(Font)), kFontFields, kFontMethods))
}
}
