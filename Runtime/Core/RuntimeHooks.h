#pragma once

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/StringUtilities.h"

// An optional stereo display module that may keep the player running while the
// application is paused, or ask to be told about the pause. Nothing registers
// one by default. The four queries are asked in this order.
class IStereoDisplayModule
{
public:
    virtual ~IStereoDisplayModule() {}
    // 1 when the module is enabled; any other value counts as not.
    virtual int IsEnabled() = 0;
    // 1 when the module is active; any other value counts as not.
    virtual int IsActive() = 0;
    // Non-zero while the module wants the player to keep running.
    virtual int ShouldKeepRunning() = 0;
    virtual void OnPause() = 0;
};

// Borrows `module` (null: none) until it is replaced. Main thread.
void SetStereoDisplayModule(IStereoDisplayModule* module);
IStereoDisplayModule* GetStereoDisplayModule();

// The player's run state (0 running, 2 paused) as the stereo module sees it,
// applied when the state is set and when it is read. Without an enabled and
// active module the state is returned unchanged. A module that keeps running
// forgets any remembered state and gets 0. Otherwise a non-zero state is
// remembered, the module is told about the pause, and the remembered state is
// returned. Main thread.
int AdjustPauseStateForStereoDevice(int state);
// The state remembered by the adjustment (0: none).
int GetRememberedPauseState();
void ClearRememberedPauseState();

// Callback arrays for functions of three arguments: the same 64 slots and the
// same refusal of a 65th registration as every CallbackArray.
template<class A, class B, class C>
using CallbackArray3 = CallbackArray<void (*)(A, B, C)>;

// A process-wide pair of strings, created during runtime initialisation
// (label Manager) and destroyed at clean-up, the second string first.
struct RuntimeStringPair
{
    EngineString first;
    EngineString second;
};
// Null before runtime initialisation and after clean-up.
RuntimeStringPair* GetRuntimeStringPair();

// A two-link list head that points to itself from before start-up; at process
// exit both links become null.
struct StaticListHead
{
    constexpr StaticListHead() : prev(this), next(this) {}
    ~StaticListHead() { prev = next = nullptr; }
    StaticListHead(const StaticListHead&) = delete;
    StaticListHead& operator=(const StaticListHead&) = delete;

    StaticListHead* prev;
    StaticListHead* next;
};
extern StaticListHead g_RuntimeStaticListHead;

// A start-up step that hands on the result of the step before it unchanged.
int EmptyInitializeStep(int value);
