/*
 * Builds delegates for script methods without parameters and runs them on request. The two
 * factories look the method up by name and raise MissingMethodException when it isn't found, so a
 * wrong name shows when the action is made, not when it is run. Run passes on whatever the called
 * method raised.
 */
#include "Game/Screens/ScreenAction.h"

#include "Game/ScriptCalls.h"

void ScreenAction::Run(ScreenAction* action)
{
    if (action == nullptr)
        return;
    // The invoke hands a raised exception back through this pointer instead of throwing, so it has
    // to be raised again here to reach the caller.
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(action, nullptr, 0, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

ScreenAction* ScreenAction::New(covane::Object* target, const char* method)
{
    static covane::Class* actionClass = covane::ClassFromFullName(kScriptTypeName);
    if (target == nullptr)
        Game::RaiseNullReference();
    // Looked up on the target's runtime class, so `method` may belong to a class derived from the
    // caller's pointer type.
    const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(target), method, 0);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return static_cast<ScreenAction*>(covane::DelegateNew(actionClass, target, called));
}

ScreenAction* ScreenAction::NewStatic(const char* classFullName, const char* method)
{
    static covane::Class* actionClass = covane::ClassFromFullName(kScriptTypeName);
    const covane::Method* called = covane::ClassGetMethod(covane::ClassFromFullName(classFullName), method, 0);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return static_cast<ScreenAction*>(covane::DelegateNew(actionClass, nullptr, called));
}

namespace
{
using namespace covane;

KEMRA_GAME_CLASS(ScreenActionClass, Game::DeclareGameClass("ScreenAction", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(ScreenAction)))
}
