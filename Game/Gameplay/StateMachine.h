#pragma once

#include "Game/GameAssembly.h"

struct RealtimeTimer;

// Work sequenced as a graph of states. A state that reports itself done is
// replaced by the states linked from it on success (result 0) or failure
// (result 1); any other result leads nowhere. Each class's virtual rows
// follow its base's, in the order listed; Call* reach the nearest override.
struct FsmState : covane::Object
{
    static constexpr const char* kScriptTypeName = "FsmState";
    static constexpr int32_t kSucceeded = 0;
    static constexpr int32_t kFailed = 1;

    int32_t stateResult;
    // List`1<FsmState> each.
    covane::ListObject* successStates;
    covane::ListObject* failureStates;

    void Construct();

    // Virtual rows: OnEnter, Update, OnExit.
    void OnEnter();
    // Whether the state is done; the base never is.
    bool Update() { return false; }
    void OnExit();
    void CallOnEnter();
    bool CallUpdate();
    void CallOnExit();

    FsmState* AddSuccessState(FsmState* state);
    FsmState* AddFailureState(FsmState* state);
    // The states that follow the result; null for a result other than 0 or 1.
    covane::ListObject* GetNextStates();
    covane::ListObject* get_SuccessStates() { return successStates; }
    void set_SuccessStates(covane::ListObject* value) { successStates = value; }
    covane::ListObject* get_FailureStates() { return failureStates; }
    void set_FailureStates(covane::ListObject* value) { failureStates = value; }

    // "<event> <type name>" through the debug log.
    void LogEvent(const char* event);
    // A new state of the class named `typeName`, its defaults set.
    static FsmState* NewOf(const char* typeName);
};

// The base of states that enter, then tick until finished.
struct FsmEmptyState : FsmState
{
    static constexpr const char* kScriptTypeName = "FsmEmptyState";

    bool entered;
    bool finished;

    void OnEnter();
    bool Update();
    // Further virtual rows: Finish, TryEnter, Tick.
    void Finish(bool success);
    bool TryEnter() { return true; }
    bool Tick() { return false; }
    void CallFinish(bool success);
    bool CallTryEnter();
    bool CallTick();

    static FsmEmptyState* New();
};

// The done callback of the action and callback states (no arguments).
struct FsmDoneCallback : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "FsmDoneCallback";
};

// (entering, done): an action state's work, told when it is entered (true)
// and left (false).
struct FsmStateAction : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "FsmStateAction";
};

// Runs `action` on entering and leaving; done once the action calls back.
struct FsmActionState : FsmEmptyState
{
    static constexpr const char* kScriptTypeName = "FsmActionState";

    FsmStateAction* action;

    void OnEnter();
    void OnExit();
    void OnActionDone();

    static FsmActionState* New(FsmStateAction* action);

private:
    void RunAction(bool entering);
};

// Two actions: the first may finish the state with success, the second
// with failure.
struct FsmCallbackState : FsmEmptyState
{
    static constexpr const char* kScriptTypeName = "FsmCallbackState";

    FsmStateAction* enterCallback;
    FsmStateAction* updateCallback;

    void OnEnter();
    void OnExit();
    void OnSucceeded();
    void OnFailed();

    static FsmCallbackState* New(FsmStateAction* enterCallback, FsmStateAction* updateCallback);

private:
    void RunCallbacks(bool entering);
};

// Enters (again each update while retryEnter) until TryEnter lets it, then
// ticks.
struct FsmSequenceState : FsmState
{
    static constexpr const char* kScriptTypeName = "FsmSequenceState";

    bool retryEnter;
    bool sequenceEntered;

    bool Update();
    // Further virtual rows: TryEnter, Tick.
    bool TryEnter() { return true; }
    bool Tick() { return false; }
    bool CallTryEnter();
    bool CallTick();

    // A failure of `state` waits `seconds` of real time, then runs it again.
    static void RetryAfter(FsmState* state, float seconds);
};

// Done once its interval of real time has passed since it was entered,
// whatever the game's time scale.
struct FsmTimedState : FsmState
{
    static constexpr const char* kScriptTypeName = "FsmTimedState";

    RealtimeTimer* stateTimer;

    void OnEnter();
    bool Update();

    static FsmTimedState* New(float seconds);
};

// Invokes its action and is done at once, with success.
struct FsmBranchState : FsmState
{
    static constexpr const char* kScriptTypeName = "FsmBranchState";

    // A parameterless delegate (FsmDoneCallback's shape), or null.
    FsmDoneCallback* stateAction;

    bool Update();

    static FsmBranchState* New(FsmDoneCallback* action);
};

// The active states, updated at each Step.
struct FsmStateMachine : covane::Object
{
    static constexpr const char* kScriptTypeName = "FsmStateMachine";

    bool singleStep;
    bool loggingEnabled;
    // List`1<FsmState>
    covane::ListObject* activeStates;

    void Construct(bool single);
    static FsmStateMachine* New(bool single);

    // Enters the state and puts it last or first; returns it.
    FsmState* AddStateLast(FsmState* state);
    FsmState* AddStateFirst(FsmState* state);
    // One pass over the active states (only the first with singleStep);
    // true once none is active.
    bool Step();
    int32_t GetActiveCount() { return activeStates != nullptr ? activeStates->_size : 0; }
    covane::ListObject* get_ActiveStates() { return activeStates; }
    FsmState* ActiveAt(int32_t index);
    void Log(covane::String* text);

private:
    void LogActiveStates();
};
