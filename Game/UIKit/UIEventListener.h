#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// Turns the event camera's notifications on its game object into calls of
// multicast delegates that any code attaches at run time, so that code can
// react to presses and drags of objects it does not own without a receiving
// component of its own. Each handler gets the listener's own game object
// first, then the notification's argument; handlers run in attach order.
struct UIEventListener : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIEventListener";

    // The callback types (delegates of the game's scripts).
    struct VoidHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIEventListener/VoidHandler";
        static constexpr int32_t kParameterCount = 1;
    };
    struct BoolHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIEventListener/BoolHandler";
        static constexpr int32_t kParameterCount = 2;
    };
    struct FloatHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIEventListener/FloatHandler";
        static constexpr int32_t kParameterCount = 2;
    };
    struct VectorHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIEventListener/VectorHandler";
        static constexpr int32_t kParameterCount = 2;
    };
    struct ObjectHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIEventListener/ObjectHandler";
        static constexpr int32_t kParameterCount = 2;
    };
    struct StringHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIEventListener/StringHandler";
        static constexpr int32_t kParameterCount = 2;
    };

    // A free value for the attaching code.
    covane::Object* parameter;
    VoidHandler* onSubmit;
    VoidHandler* onClick;
    VoidHandler* onExtraClick;
    BoolHandler* onHover;
    BoolHandler* onPress;
    BoolHandler* onSelect;
    FloatHandler* onScroll;
    VectorHandler* onDrag;
    ObjectHandler* onDrop;
    StringHandler* onInput;

    // The object's listener, added when it has none. A null or destroyed
    // object raises NullReferenceException.
    static UIEventListener* Get(KemraEngine::GameObject* go);

    // A handler calling the instance method `method` of `target`'s script
    // class (its bases searched) with the handler's parameters; raises
    // MissingMethodException when the class has none.
    template<class H>
    static H* Handler(covane::Object* target, const char* method)
    {
        return static_cast<H*>(NewHandler(H::kScriptTypeName, target, method, H::kParameterCount));
    }
    // `chain` with `handler` attached last (delegates are immutable: a new chain).
    template<class H>
    static H* Add(H* chain, H* handler)
    {
        return static_cast<H*>(covane::DelegateCombine(chain, handler));
    }
    // `chain` without its last handler of the same target and method.
    template<class H>
    static H* Remove(H* chain, H* handler)
    {
        return static_cast<H*>(covane::DelegateRemove(chain, handler));
    }

    // The notifications; what a handler raises reaches the sender.
    void OnSubmit();
    void OnClick();
    void OnExtraClick();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnSelect(bool selected);
    void OnScroll(float delta);
    void OnDrag(KemraEngine::Vector2 delta);
    void OnDrop(KemraEngine::GameObject* go);
    void OnInput(covane::String* text);

    // Runs a callback chain, oldest first; the first exception stops it and
    // goes on to the caller. Nothing for a null chain.
    static void FireChain(covane::Delegate* handlers, void** args, int32_t count);
    // The "Invoke" row of a callback class of N parameters.
    template<int32_t N>
    static covane::Object* InvokeChain(const covane::Method*, covane::Object* target, void** args)
    {
        FireChain(static_cast<covane::Delegate*>(target), args, N);
        return nullptr;
    }

private:
    static covane::Delegate* NewHandler(const char* handlerClass, covane::Object* target, const char* method,
        int32_t parameterCount);
};
