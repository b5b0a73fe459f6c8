/*
 * Runs work as a graph of states. The machine holds a list of active states, updates them at each
 * Step and puts the states linked to the result in place of one that is done. The C++ methods here
 * are not virtual, so the machine goes through the Call* methods, which look up the row of the
 * object's runtime class and so reach overrides in subclasses. Finishing a state only records its
 * result; Step takes it out of the list once its update returns true. The rows registered at the
 * end are what these lookups by name find.
 */
#include "Game/Gameplay/StateMachine.h"

#include <string>
#include <type_traits>

#include "Game/ScriptCalls.h"
#include "Game/Services/RealtimeTimer.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
constexpr const char* kLogPrefix = "Fsm: ";
constexpr const char* kActiveSeparator = " | ";
constexpr float kTimerResolution = 0.001f;

// Looked up on the first call and kept for every list made after it.
covane::Class* StateListClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.Collections.Generic.List`1<FsmState>");
    return klass;
}

covane::ListObject* NewStateList() { return covane::ListNew(StateListClass()); }

// Uses the object's runtime class, so a subclass shows up in the log under its own name.
std::string TypeNameOf(covane::Object* object)
{
    return covane::ObjectGetClass(object)->name;
}

// A null delegate counts as nothing to do. An exception from the delegate comes back through the
// out parameter and is raised again here, so it reaches the caller instead of being lost.
void Invoke(covane::Delegate* d, void** args, int32_t count)
{
    if (d == nullptr)
        return;
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(d, args, count, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// A done callback calling the parameterless `method` of `target`.
FsmDoneCallback* CallbackInto(covane::Object* target, const char* method)
{
    static covane::Class* callbackClass = covane::ClassFromFullName(FsmDoneCallback::kScriptTypeName);
    // The method is found by its text name on the target's own class, so the name passed in must
    // match a registered row without parameters.
    const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(target), method, 0);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return static_cast<FsmDoneCallback*>(covane::DelegateNew(callbackClass, target, called));
}

void RunStateAction(FsmStateAction* action, bool entering, FsmDoneCallback* done)
{
    // The bool is passed by its address, the callback as the object itself.
    void* args[] = {&entering, done};
    Invoke(action, args, 2);
}

// The nearest override of the `declared` row of `self`'s class: the C++
// body when it is the declared one, else through the runtime.
template<class R, class Self>
R CallRow(Self* self, const char* typeName, const char* name, R (Self::*own)())
{
    // Looked up on each call, not kept in a static: OnEnter and OnExit of FsmState share one
    // instantiation of this template, so a static would hand the row of one to the other.
    const covane::Method* declared = Game::FindScriptMethod(typeName, name, 0);
    Game::VirtualCache cache;
    if (Game::ResolveVirtual(self, declared, cache) == declared)
        return (self->*own)();
    // Reached when a subclass overrides the row. A bool result comes back boxed and is unboxed
    // below; a void row has nothing to read.
    covane::Object* result = Game::CallVirtual(self, declared, nullptr);
    if constexpr (!std::is_void_v<R>)
        return *static_cast<R*>(covane::UnboxValue(result));
}
}

// ---- FsmState ----

void FsmState::Construct()
{
    successStates = NewStateList();
    failureStates = NewStateList();
}

// The cast is unchecked, so `typeName` must name FsmState or a class derived from it.
FsmState* FsmState::NewOf(const char* typeName)
{
    covane::Object* exception = nullptr;
    covane::Object* made = covane::NewObjectConstructed(covane::ClassFromFullName(typeName), &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
    return static_cast<FsmState*>(made);
}

// Gives for example "Fsm: entering FsmTimedState". The machine's loggingEnabled has no effect on
// these lines.
void FsmState::LogEvent(const char* event)
{
    KemraEngine::Debug::Log(covane::StringNew((std::string(kLogPrefix) + event + " " + TypeNameOf(this)).c_str()));
}

void FsmState::OnEnter()
{
    LogEvent("entering");
    // Success is the default, so a state whose update just returns true follows its success links,
    // and one entered again after a failure starts afresh.
    stateResult = kSucceeded;
}

void FsmState::OnExit()
{
    LogEvent("exiting");
}

// Calling OnEnter directly on an FsmState pointer would run the base body even for a subclass;
// these three pick the right one.
void FsmState::CallOnEnter() { CallRow(this, kScriptTypeName, "OnEnter", &FsmState::OnEnter); }
bool FsmState::CallUpdate() { return CallRow(this, kScriptTypeName, "Update", &FsmState::Update); }
void FsmState::CallOnExit() { CallRow(this, kScriptTypeName, "OnExit", &FsmState::OnExit); }

// Returns the added state, not this one, so calls chain: a->AddSuccessState(b)->AddSuccessState(c)
// links a to b and b to c. Duplicates are kept, and a state linked twice is entered twice. It must
// not be null, since Step enters each link without a check.
FsmState* FsmState::AddSuccessState(FsmState* state)
{
    // A subclass made without its base's constructor has no lists yet.
    if (successStates == nullptr)
        successStates = NewStateList();
    covane::ListAdd(successStates, &state);
    return state;
}

FsmState* FsmState::AddFailureState(FsmState* state)
{
    if (failureStates == nullptr)
        failureStates = NewStateList();
    covane::ListAdd(failureStates, &state);
    return state;
}

// Hands out the state's own list, not a copy.
covane::ListObject* FsmState::GetNextStates()
{
    return stateResult == kSucceeded ? successStates : stateResult == kFailed ? failureStates : nullptr;
}

// ---- FsmEmptyState ----

FsmEmptyState* FsmEmptyState::New() { return static_cast<FsmEmptyState*>(NewOf(kScriptTypeName)); }

void FsmEmptyState::OnEnter()
{
    FsmState::OnEnter();
    entered = false;
    finished = false;
}

// TryEnter is asked again at each update until it returns true, and Tick runs only after that. A
// Finish made while entering or inside TryEnter ends the state before any Tick; one made inside a
// Tick that returns false ends it at the next update. A Tick that returns true ends it with the
// result as it stands.
bool FsmEmptyState::Update()
{
    if (!entered)
        entered = CallTryEnter();
    if (finished)
        return true;
    return entered && CallTick();
}

// May be called more than once before the next update; the last call decides the result.
void FsmEmptyState::Finish(bool success)
{
    finished = true;
    stateResult = success ? kSucceeded : kFailed;
}

// Written out because CallRow takes only methods without parameters. The row can be a static here,
// as this function looks up just one.
void FsmEmptyState::CallFinish(bool success)
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Finish", 1);
    Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return Finish(success);
    void* args[] = {&success};
    Game::CallVirtual(this, declared, args);
}

bool FsmEmptyState::CallTryEnter() { return CallRow(this, kScriptTypeName, "TryEnter", &FsmEmptyState::TryEnter); }
bool FsmEmptyState::CallTick() { return CallRow(this, kScriptTypeName, "Tick", &FsmEmptyState::Tick); }

// ---- FsmActionState ----

FsmActionState* FsmActionState::New(FsmStateAction* action)
{
    auto* state = static_cast<FsmActionState*>(NewOf(kScriptTypeName));
    state->action = action;
    return state;
}

// With a null action nobody gets the callback, so the state stays active until something else
// finishes it.
void FsmActionState::RunAction(bool entering)
{
    RunStateAction(action, entering, CallbackInto(this, "OnActionDone"));
}

void FsmActionState::OnEnter()
{
    // The base must come first: it clears `finished`, and an action that calls back at once would
    // otherwise have its finish wiped out.
    FsmEmptyState::OnEnter();
    RunAction(true);
}

void FsmActionState::OnExit()
{
    FsmState::OnExit();
    // The action gets a working callback on leaving too, but Step has already picked the next
    // states by then, so calling it no longer changes where the machine goes.
    RunAction(false);
}

void FsmActionState::OnActionDone()
{
    LogEvent("succeeded");
    CallFinish(true);
}

// ---- FsmCallbackState ----

FsmCallbackState* FsmCallbackState::New(FsmStateAction* enter, FsmStateAction* update)
{
    auto* state = static_cast<FsmCallbackState*>(NewOf(kScriptTypeName));
    state->enterCallback = enter;
    state->updateCallback = update;
    return state;
}

// Both actions run on entering and again on leaving; despite its name, updateCallback is not run
// at each update. If both call back at once on entering, the second one's failure stands, as it
// comes last.
void FsmCallbackState::RunCallbacks(bool entering)
{
    RunStateAction(enterCallback, entering, CallbackInto(this, "OnSucceeded"));
    RunStateAction(updateCallback, entering, CallbackInto(this, "OnFailed"));
}

void FsmCallbackState::OnEnter()
{
    FsmEmptyState::OnEnter();
    RunCallbacks(true);
}

void FsmCallbackState::OnExit()
{
    FsmState::OnExit();
    RunCallbacks(false);
}

void FsmCallbackState::OnSucceeded()
{
    LogEvent("succeeded");
    CallFinish(true);
}

void FsmCallbackState::OnFailed()
{
    LogEvent("failed");
    CallFinish(false);
}

// ---- FsmSequenceState ----

bool FsmSequenceState::Update()
{
    // With retryEnter set, TryEnter is asked before every Tick, and an update where it refuses
    // does not tick. Without it, TryEnter is not asked again once it has agreed.
    if (retryEnter || !sequenceEntered)
    {
        sequenceEntered = CallTryEnter();
        if (!sequenceEntered)
            return false;
    }
    return CallTick();
}

bool FsmSequenceState::CallTryEnter()
{
    return CallRow(this, kScriptTypeName, "TryEnter", &FsmSequenceState::TryEnter);
}

bool FsmSequenceState::CallTick() { return CallRow(this, kScriptTypeName, "Tick", &FsmSequenceState::Tick); }

// Builds a loop of two links: with 2 seconds, a failed `state` leads to the wait, and the wait's
// success leads back to `state`. Failure links that `state` already has stay and are entered
// beside the wait. Each further call adds another wait, so call it once per state.
void FsmSequenceState::RetryAfter(FsmState* state, float seconds)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    FsmTimedState* wait = FsmTimedState::New(seconds);
    state->AddFailureState(wait);
    wait->AddSuccessState(state);
}

// ---- FsmTimedState ----

FsmTimedState* FsmTimedState::New(float seconds)
{
    auto* state = static_cast<FsmTimedState*>(NewOf(kScriptTypeName));
    state->stateTimer = RealtimeTimer::New(seconds);
    state->stateTimer->minimumStep = kTimerResolution;
    return state;
}

void FsmTimedState::OnEnter()
{
    FsmState::OnEnter();
    // Counts the interval from this entry rather than from New, so a wait made early, or entered
    // again in a retry loop, runs its full length.
    if (stateTimer != nullptr)
        stateTimer->Restart();
}

// Without a timer the state is never done.
bool FsmTimedState::Update()
{
    // Elapsed restarts the timer when it answers true.
    return stateTimer != nullptr && stateTimer->Elapsed();
}

// ---- FsmBranchState ----

FsmBranchState* FsmBranchState::New(FsmDoneCallback* action)
{
    auto* state = static_cast<FsmBranchState*>(NewOf(kScriptTypeName));
    state->stateAction = action;
    return state;
}

bool FsmBranchState::Update()
{
    Invoke(stateAction, nullptr, 0);
    // Set after the action has run, so a result the action wrote to this state does not count. A
    // null action still succeeds.
    stateResult = kSucceeded;
    return true;
}

// ---- FsmStateMachine ----

void FsmStateMachine::Construct(bool single)
{
    singleStep = single;
    loggingEnabled = true;
    activeStates = NewStateList();
}

FsmStateMachine* FsmStateMachine::New(bool single)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* machine = static_cast<FsmStateMachine*>(covane::NewObject(klass));
    machine->Construct(single);
    return machine;
}

// `index` must lie between 0 and GetActiveCount() - 1, and the list must exist.
FsmState* FsmStateMachine::ActiveAt(int32_t index)
{
    return *static_cast<FsmState**>(covane::ListElementAddress(activeStates, index));
}

// The state is entered before it is listed, so its OnEnter does not yet find it among the active
// states.
FsmState* FsmStateMachine::AddStateLast(FsmState* state)
{
    state->CallOnEnter();
    covane::ListAdd(activeStates, &state);
    LogActiveStates();
    return state;
}

// With singleStep this state is the one the next Step updates. Call it between Steps: Step walks
// the list by index, and an insertion at the front during an update shifts the states under it.
FsmState* FsmStateMachine::AddStateFirst(FsmState* state)
{
    state->CallOnEnter();
    covane::ListInsert(activeStates, 0, &state);
    LogActiveStates();
    return state;
}

bool FsmStateMachine::Step()
{
    int32_t i = 0;
    // The count is read anew each time round, so states appended during the pass are reached in it
    // too.
    while (i < GetActiveCount())
    {
        FsmState* state = ActiveAt(i);
        if (!state->CallUpdate())
            ++i;
        else
        {
            // The next states take the done state's place, in order.
            covane::ListObject* next = state->GetNextStates();
            // A missing list counts as no links: the state is removed and nothing follows it.
            const int32_t count = next != nullptr ? next->_size : 0;
            for (int32_t n = 0; n < count; ++n)
            {
                FsmState* following = *static_cast<FsmState**>(covane::ListElementAddress(next, n));
                following->CallOnEnter();
                // Example: with A, B, C active and B done at i = 1, its links X and Y go in at 2
                // and 3. Removing index 1 leaves A, X, Y, C, and i becomes 2, so this pass goes on
                // with Y, while X gets its first update at the next Step. With a single link i
                // stays put and that state is updated at once.
                covane::ListInsert(activeStates, i + 1 + n, &following);
            }
            covane::ListRemoveAt(activeStates, i);
            LogActiveStates();
            // Comes last, so the following states are entered before the done one is left.
            state->CallOnExit();
            // Continue with the last one inserted, else with what followed.
            if (count > 0)
                i += count - 1;
        }
        if (singleStep)
            break;
    }
    // An empty machine answers true at once, without updating anything.
    return GetActiveCount() == 0;
}

void FsmStateMachine::Log(covane::String* text)
{
    if (loggingEnabled)
        KemraEngine::Debug::Log(text);
}

// Writes for example "Fsm: FsmTimedState | FsmBranchState | ", with a separator after the last
// name too; with no active state only the prefix remains.
void FsmStateMachine::LogActiveStates()
{
    if (!loggingEnabled)
        return;
    std::string line = kLogPrefix;
    for (int32_t i = 0; i < GetActiveCount(); ++i)
        line += TypeNameOf(ActiveAt(i)) + kActiveSeparator;
    Log(covane::StringNew(line.c_str()));
}

namespace
{
using namespace covane;

// Must stay the same text as in StateListClass, so that the fields are declared with the class of
// the lists put into them.
constexpr const char* kStateList = "System.Collections.Generic.List`1<FsmState>";

KEMRA_GAME_CLASS(FsmDoneCallbackClass, Game::DeclareGameClass("FsmDoneCallback", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(FsmDoneCallback)))
KEMRA_GAME_CLASS(FsmStateActionClass, Game::DeclareGameClass("FsmStateAction", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(FsmStateAction)))

constexpr FieldDef kStateFields[] = {
    COVANE_FIELD(FsmState, stateResult, kFieldPublic),
    COVANE_FIELD_TYPED(FsmState, successStates, kStateList, kFieldPrivate),
    COVANE_FIELD_TYPED(FsmState, failureStates, kStateList, kFieldPrivate),
};
// CallRow finds OnEnter, Update and OnExit by these names, so a renamed row needs its Call* method
// changed as well.
constexpr MethodDef kStateMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FsmState::Construct, kMethodPublic),
    COVANE_METHOD(FsmState, OnEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmState, Update, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmState, OnExit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmState, AddSuccessState, kMethodPublic),
    COVANE_METHOD(FsmState, AddFailureState, kMethodPublic),
};
KEMRA_GAME_CLASS(FsmStateClass, With(Game::DeclareGameClass("FsmState", "System.Object", kTypePublic,
    sizeof(FsmState)), kStateFields, kStateMethods))

constexpr FieldDef kEmptyFields[] = {
    COVANE_FIELD(FsmEmptyState, entered, kFieldPublic),
    COVANE_FIELD(FsmEmptyState, finished, kFieldPublic),
};
// OnEnter and Update override FsmState's rows; Finish, TryEnter and Tick are new ones that
// subclasses may override.
constexpr MethodDef kEmptyMethods[] = {
    COVANE_METHOD(FsmEmptyState, OnEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmEmptyState, Update, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmEmptyState, Finish, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmEmptyState, TryEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmEmptyState, Tick, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(FsmEmptyStateClass, With(Game::DeclareGameClass("FsmEmptyState", "FsmState", kTypePublic,
    sizeof(FsmEmptyState)), kEmptyFields, kEmptyMethods))

constexpr FieldDef kActionFields[] = {COVANE_FIELD_TYPED(FsmActionState, action, "FsmStateAction", kFieldPublic)};
// OnActionDone must stay registered under this name, or CallbackInto raises a
// MissingMethodException when the state is entered.
constexpr MethodDef kActionMethods[] = {
    COVANE_METHOD(FsmActionState, OnEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmActionState, OnExit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmActionState, OnActionDone, kMethodPrivate),
};
KEMRA_GAME_CLASS(FsmActionStateClass, With(Game::DeclareGameClass("FsmActionState", "FsmEmptyState", kTypePublic,
    sizeof(FsmActionState)), kActionFields, kActionMethods))

constexpr FieldDef kCallbackFields[] = {
    COVANE_FIELD_TYPED(FsmCallbackState, enterCallback, "FsmStateAction", kFieldPublic),
    COVANE_FIELD_TYPED(FsmCallbackState, updateCallback, "FsmStateAction", kFieldPublic),
};
// OnSucceeded and OnFailed are also looked up by name, each time the callbacks are run.
constexpr MethodDef kCallbackMethods[] = {
    COVANE_METHOD(FsmCallbackState, OnEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmCallbackState, OnExit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmCallbackState, OnSucceeded, kMethodPrivate),
    COVANE_METHOD(FsmCallbackState, OnFailed, kMethodPrivate),
};
KEMRA_GAME_CLASS(FsmCallbackStateClass, With(Game::DeclareGameClass("FsmCallbackState", "FsmEmptyState",
    kTypePublic, sizeof(FsmCallbackState)), kCallbackFields, kCallbackMethods))

constexpr FieldDef kSequenceFields[] = {
    COVANE_FIELD(FsmSequenceState, retryEnter, kFieldPublic),
    COVANE_FIELD(FsmSequenceState, sequenceEntered, kFieldPublic),
};
// TryEnter and Tick are rows of this class's own, unrelated to FsmEmptyState's, because the class
// derives directly from FsmState.
constexpr MethodDef kSequenceMethods[] = {
    COVANE_METHOD(FsmSequenceState, Update, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmSequenceState, TryEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmSequenceState, Tick, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmSequenceState, RetryAfter, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(FsmSequenceStateClass, With(Game::DeclareGameClass("FsmSequenceState", "FsmState", kTypePublic,
    sizeof(FsmSequenceState)), kSequenceFields, kSequenceMethods))

constexpr FieldDef kTimedFields[] = {COVANE_FIELD(FsmTimedState, stateTimer, kFieldPrivate)};
// There is no OnExit row, so leaving a timed state runs FsmState's, which only logs.
constexpr MethodDef kTimedMethods[] = {
    COVANE_METHOD(FsmTimedState, OnEnter, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(FsmTimedState, Update, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(FsmTimedStateClass, With(Game::DeclareGameClass("FsmTimedState", "FsmState", kTypePublic,
    sizeof(FsmTimedState)), kTimedFields, kTimedMethods))

constexpr FieldDef kBranchFields[] = {
    COVANE_FIELD_TYPED(FsmBranchState, stateAction, "FsmDoneCallback", kFieldPublic),
};
constexpr MethodDef kBranchMethods[] = {COVANE_METHOD(FsmBranchState, Update, kMethodPublic | kMethodVirtual)};
KEMRA_GAME_CLASS(FsmBranchStateClass, With(Game::DeclareGameClass("FsmBranchState", "FsmState", kTypePublic,
    sizeof(FsmBranchState)), kBranchFields, kBranchMethods))

constexpr FieldDef kMachineFields[] = {
    COVANE_FIELD(FsmStateMachine, singleStep, kFieldPublic),
    COVANE_FIELD(FsmStateMachine, loggingEnabled, kFieldPublic),
    COVANE_FIELD_TYPED(FsmStateMachine, activeStates, kStateList, kFieldPrivate),
};
// The constructor row takes the `single` flag, which is why New calls Construct itself instead of
// going through NewOf.
constexpr MethodDef kMachineMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FsmStateMachine::Construct, kMethodPublic),
    COVANE_METHOD(FsmStateMachine, AddStateLast, kMethodPublic),
    COVANE_METHOD(FsmStateMachine, AddStateFirst, kMethodPublic),
    COVANE_METHOD(FsmStateMachine, Step, kMethodPublic),
    COVANE_METHOD(FsmStateMachine, GetActiveCount, kMethodPublic),
    COVANE_METHOD(FsmStateMachine, Log, kMethodPublic),
};
KEMRA_GAME_CLASS(FsmStateMachineClass, With(Game::DeclareGameClass("FsmStateMachine", "System.Object",
    kTypePublic, sizeof(FsmStateMachine)), kMachineFields, kMachineMethods))
}
