/*
 * Dispatches the overridable slots of a screen element through the script runtime and plays its
 * show animation as an enumerator. The Call methods look up the base declaration and dispatch on
 * the object, so the body supplied by its own class runs. ShowRoutine keeps its place in step
 * between MoveNext calls and leaves in current the wait that should pass before the next call.
 * GetEnumerator has to come before MoveNext, as a new routine does not run until it has been asked
 * for. The tables at the end declare both classes to the runtime.
 */
#include "Game/UIKit/UIFlagHolder.h"

#include <atomic>

#include "Game/ScriptCalls.h"
#include "Game/Screens/UiPrefabLoader.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UIWidget.h"
#include "Platform/ScriptRuntime/ScriptException.h"

using KemraEngine::Color;
using KemraEngine::Vector3;

namespace
{
// Finds the base declaration by name and parameter count. The callers keep the answer in a
// function-local static, so the search runs once per slot, on its first call.
const covane::Method* Slot(const char* name, int32_t count)
{
    return Game::FindScriptMethod(UIFlagHolder::kScriptTypeName, name, count);
}
}

void UIFlagHolder::CallLoad(UiPrefabLoader* loader)
{
    // The count given to Slot, the length of args and the parameter count in kMethods have to
    // agree.
    static const covane::Method* declared = Slot("Load", 1);
    void* args[] = {loader};
    Game::CallVirtual(this, declared, args);
}

void UIFlagHolder::CallClear()
{
    static const covane::Method* declared = Slot("Clear", 0);
    Game::CallVirtual(this, declared, nullptr);
}

void UIFlagHolder::CallReset()
{
    static const covane::Method* declared = Slot("Reset", 0);
    Game::CallVirtual(this, declared, nullptr);
}

bool UIFlagHolder::CallHasContent()
{
    static const covane::Method* declared = Slot("HasContent", 0);
    // The template argument has to match the System.Boolean that kMethods declares as the slot's
    // return type.
    return Game::CallVirtualValue<bool>(this, declared, nullptr);
}

covane::Object* UIFlagHolder::CallShowRoutine(UiPrefabLoader* loader)
{
    static const covane::Method* declared = Slot("ShowRoutine", 1);
    void* args[] = {loader};
    return Game::CallVirtual(this, declared, args);
}

// Leaves color and current unset, since the first step of MoveNext writes them. The routine starts
// as kNotEnumerated, a state in which MoveNext does nothing and returns false.
UIFlagHolder::ShowRoutine* UIFlagHolder::ShowRoutine::New(UIFlagHolder* owner, UiPrefabLoader* loader,
    UIWidget* widget, Vector3 initialScale, Color initialColor)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* routine = static_cast<ShowRoutine*>(covane::NewObject(klass));
    routine->owner = owner;
    routine->loader = loader;
    routine->widget = widget;
    routine->initialScale = initialScale;
    routine->initialColor = initialColor;
    routine->step = kNotEnumerated;
    return routine;
}

UIFlagHolder::ShowRoutine* UIFlagHolder::ShowRoutine::GetEnumerator()
{
    // The exchange from -2 to 0 is atomic, so of two callers asking at once just one gets this
    // object and the other a copy with a step of its own.
    std::atomic_ref<int32_t> state(step);
    int32_t expected = kNotEnumerated;
    if (state.compare_exchange_strong(expected, 0))
        return this;
    // The copy takes the initial scale and colour stored at creation, so it starts from the same
    // look however far the first run has come.
    ShowRoutine* copy = New(owner.Get(), loader.Get(), widget.Get(), initialScale, initialColor);
    copy->step = 0;
    return copy;
}

void UIFlagHolder::ShowRoutine::Reset()
{
    covane::RaiseNew("System", "NotSupportedException", "The show routine cannot be reset");
}

bool UIFlagHolder::ShowRoutine::MoveNext()
{
    // Both stay null when the owner is gone; the steps below test the owner before they use them.
    auto* go = Game::IsLive(owner) ? owner->get_gameObject() : nullptr;
    auto* transform = go != nullptr ? static_cast<KemraEngine::Transform*>(go->get_transform()) : nullptr;
    switch (step)
    {
    case 0:
    {
        if (!Game::IsLive(owner) || !Game::IsLive(widget))
            Game::RaiseNullReference();
        // Loading comes before the tweens are started.
        owner->CallLoad(loader.Get());
        color = Game::MakeColor(1.0f, 1.0f, 0.0f, 1.0f);
        // The start colour differs from the goal in alpha alone, so the first tween is a fade-in.
        widget->SetColor(Game::MakeColor(1.0f, 1.0f, 0.0f, 0.0f));
        // With an initial scale of 2 the element starts at 1, grows to 2.3 and settles back at 2.
        transform->set_localScale(initialScale * 0.5f);
        TweenColor::Begin(go, 1.0f, color)->easing = UITweener::kEaseOut;
        TweenScale::Begin(go, 1.0f, initialScale * 1.15f)->easing = UITweener::kEaseOut;
        // The wait outlasts the 1.0 s tweens by 0.1 s, so the way back does not cut into the
        // growth.
        current = Game::WaitSeconds(1.1f);
        step = 1;
        return true;
    }
    case 1:
        // The owner may have been destroyed during the wait, so it is tested again.
        if (!Game::IsLive(owner))
            Game::RaiseNullReference();
        TweenColor::Begin(go, 0.5f, initialColor)->easing = UITweener::kEaseIn;
        TweenScale::Begin(go, 0.5f, initialScale)->easing = UITweener::kEaseOut;
        current = Game::WaitSeconds(1.0f);
        step = 2;
        return true;
    case 2:
        step = kFinished;
        return false;
    // Reached before GetEnumerator has been called and after the end or Dispose, as -2 and -1 have
    // no case.
    default:
        return false;
    }
}

namespace
{
using namespace covane;

// The slots are abstract: their entries carry null in place of code, and a concrete subclass has
// to supply the bodies.
constexpr uint32_t kSlot = kMethodPublic | kMethodVirtual | kMethodAbstract;
const char* const kLoaderParam[] = {"UiPrefabLoader"};
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIFlagHolder, index, kFieldPublic),
    COVANE_FIELD(UIFlagHolder, flag, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    MethodDef{"Load", "System.Void", kLoaderParam, 1, kSlot, nullptr, nullptr},
    MethodDef{"Clear", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"Reset", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"HasContent", "System.Boolean", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"ShowRoutine", "System.Object", kLoaderParam, 1, kSlot, nullptr, nullptr},
    COVANE_METHOD(UIFlagHolder, SetFlag, kMethodPublic),
};
KEMRA_GAME_CLASS(UIFlagHolderClass, With(Game::DeclareGameClass("UIFlagHolder", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable | kTypeAbstract, sizeof(UIFlagHolder)), kFields, kMethods))

using Routine = UIFlagHolder::ShowRoutine;
constexpr FieldDef kRoutineFields[] = {
    COVANE_FIELD(Routine, owner, kFieldPrivate),
    COVANE_FIELD(Routine, loader, kFieldPrivate),
    COVANE_FIELD(Routine, widget, kFieldPrivate),
    COVANE_FIELD(Routine, initialScale, kFieldPrivate),
    COVANE_FIELD(Routine, initialColor, kFieldPrivate),
    COVANE_FIELD(Routine, color, kFieldPrivate),
    COVANE_FIELD(Routine, step, kFieldPrivate),
    COVANE_FIELD(Routine, current, kFieldPrivate),
};
constexpr MethodDef kRoutineMethods[] = {
    COVANE_METHOD(Routine, GetEnumerator, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Routine, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Routine, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Routine, Dispose, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Routine, Reset, kMethodPublic | kMethodVirtual),
};
// The name has to equal ShowRoutine::kScriptTypeName, by which New finds the class it allocates.
KEMRA_GAME_CLASS(UIFlagHolderShowRoutineClass, WithInterfaces(With(Game::DeclareGameClass("UIFlagHolder/ShowRoutine",
    "System.Object", kTypeSealed, sizeof(Routine)), kRoutineFields, kRoutineMethods),
    "System.Collections.IEnumerable,System.Collections.IEnumerator,System.IDisposable"))
}
