/*
 * Passes each notification a game object receives to the delegate chain stored for it. Every On...
 * method packs the listener's game object and its own argument into an array and hands it to
 * FireChain, which invokes the chain and raises again whatever a handler threw. Script code
 * calling Invoke on one of the handler types goes through the same FireChain. The handler classes
 * themselves are declared at the end, and NewHandler finds them there by name when C++ code binds
 * a method.
 */
#include "Game/UIKit/UIEventListener.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"

void UIEventListener::FireChain(covane::Delegate* handlers, void** args, int32_t count)
{
    if (handlers == nullptr)
        return;
    // DelegateInvoke reports a handler's exception through this pointer instead of throwing. It
    // has to be raised again here, or the sender would carry on as if the handlers had succeeded.
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(handlers, args, count, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

namespace
{
void Fire(covane::Delegate* handlers, void** args, int32_t count)
{
    UIEventListener::FireChain(handlers, args, count);
}
}

// Liveness is tested before the component lookup, so a dead object raises here and never reaches
// it. Callers asking for the same object share one listener, so they should add to its chains
// rather than assign over them.
UIEventListener* UIEventListener::Get(KemraEngine::GameObject* go)
{
    if (!Game::IsLive(go))
        Game::RaiseNullReference();
    return UiTools::GetOrAddComponent<UIEventListener>(go);
}

// The search starts at the target's run-time class, so the target is checked for null first. A
// method is matched by name and parameter count, not by parameter types; the caller must name one
// whose types fit the handler. Static methods are not considered.
covane::Delegate* UIEventListener::NewHandler(const char* handlerClass, covane::Object* target, const char* method,
    int32_t parameterCount)
{
    if (target == nullptr)
        Game::RaiseNullReference();
    const covane::Method* called =
        covane::ClassGetMethod(covane::ObjectGetClass(target), method, parameterCount, covane::kLookupInstanceOnly);
    // Raising at binding time reports a misspelled name where the handler is made, not at the
    // first notification.
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return covane::DelegateNew(covane::ClassFromFullName(handlerClass), target, called);
}

void UIEventListener::OnSubmit()
{
    void* args[] = {get_gameObject()};
    Fire(onSubmit, args, 1);
}

void UIEventListener::OnClick()
{
    void* args[] = {get_gameObject()};
    Fire(onClick, args, 1);
}

void UIEventListener::OnExtraClick()
{
    void* args[] = {get_gameObject()};
    Fire(onExtraClick, args, 1);
}

void UIEventListener::OnHover(bool isOver)
{
    // A value argument is passed by its address, an object by its own pointer. The address is that
    // of the parameter, so it holds only while this call runs.
    void* args[] = {get_gameObject(), &isOver};
    Fire(onHover, args, 2);
}

void UIEventListener::OnPress(bool isPressed)
{
    void* args[] = {get_gameObject(), &isPressed};
    Fire(onPress, args, 2);
}

void UIEventListener::OnSelect(bool selected)
{
    void* args[] = {get_gameObject(), &selected};
    Fire(onSelect, args, 2);
}

void UIEventListener::OnScroll(float delta)
{
    void* args[] = {get_gameObject(), &delta};
    Fire(onScroll, args, 2);
}

void UIEventListener::OnDrag(KemraEngine::Vector2 delta)
{
    void* args[] = {get_gameObject(), &delta};
    Fire(onDrag, args, 2);
}

void UIEventListener::OnDrop(KemraEngine::GameObject* go)
{
    // The second argument is an object reference, so the pointer goes in directly, without an
    // address operator.
    void* args[] = {get_gameObject(), go};
    Fire(onDrop, args, 2);
}

void UIEventListener::OnInput(covane::String* text)
{
    // A string is an object too and is passed like one.
    void* args[] = {get_gameObject(), text};
    Fire(onInput, args, 2);
}

namespace
{
using namespace covane;

// Declares one handler class: its parameter type names, an Invoke method running InvokeChain, and
// a sealed class derived from System.MulticastDelegate. The type names listed must be as many as
// the handler's kParameterCount, because InvokeChain passes that number on. VoidHandler has one
// name and a count of 1; the others have two.
#define KEMRA_LISTENER_HANDLER(Name, ...)                                                                    \
    const char* const k##Name##Params[] = {__VA_ARGS__};                                                    \
    constexpr MethodDef k##Name##Methods[] = {                                                              \
        COVANE_METHOD_RAW("Invoke", UIEventListener::InvokeChain<UIEventListener::Name::kParameterCount>, "System.Void", \
            k##Name##Params, kMethodPublic | kMethodVirtual),                                               \
    };                                                                                                      \
    KEMRA_GAME_CLASS(Name##Class, WithMethods(Game::DeclareGameClass(UIEventListener::Name::kScriptTypeName,   \
        "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(UIEventListener::Name)), k##Name##Methods))

// The second type must match what the notification puts in its array: System.Boolean for the
// address of a bool, System.Single for a float's, a class name for an object pointer.
KEMRA_LISTENER_HANDLER(VoidHandler, "KemraEngine.GameObject")
KEMRA_LISTENER_HANDLER(BoolHandler, "KemraEngine.GameObject", "System.Boolean")
KEMRA_LISTENER_HANDLER(FloatHandler, "KemraEngine.GameObject", "System.Single")
KEMRA_LISTENER_HANDLER(VectorHandler, "KemraEngine.GameObject", "KemraEngine.Vector2")
KEMRA_LISTENER_HANDLER(ObjectHandler, "KemraEngine.GameObject", "KemraEngine.GameObject")
KEMRA_LISTENER_HANDLER(StringHandler, "KemraEngine.GameObject", "System.String")
#undef KEMRA_LISTENER_HANDLER

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIEventListener, parameter, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onSubmit, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onClick, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onExtraClick, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onHover, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onPress, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onSelect, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onScroll, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onDrag, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onDrop, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIEventListener, onInput, kFieldPublic | kFieldNotSerialized),
};
// The notifications are private to scripts but must stay listed under these names to be found as
// messages. The templates that make, add and remove handlers are for C++ callers and are not
// registered.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UIEventListener, Get, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIEventListener, OnSubmit, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnClick, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnExtraClick, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnHover, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnPress, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnSelect, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnScroll, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnDrag, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnDrop, kMethodPrivate),
    COVANE_METHOD(UIEventListener, OnInput, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIEventListenerClass, With(Game::DeclareGameClass("UIEventListener", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIEventListener)), kFields, kMethods))
}
