/*
 * Holds process-wide hooks: a borrowed stereo module pointer, the pause state remembered for it, a
 * string pair and a list head. Replacing the module leaves the remembered state untouched.
 */
#include "Runtime/Core/RuntimeHooks.h"

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/RuntimeStatic.h"

static IStereoDisplayModule* s_StereoDisplayModule = nullptr;
static int s_RememberedPauseState = 0;

void SetStereoDisplayModule(IStereoDisplayModule* module)
{
    s_StereoDisplayModule = module;
}

IStereoDisplayModule* GetStereoDisplayModule()
{
    return s_StereoDisplayModule;
}

int AdjustPauseStateForStereoDevice(int state)
{
    IStereoDisplayModule* module = s_StereoDisplayModule;
    if (module == nullptr || module->IsEnabled() != 1 || module->IsActive() != 1)
        return state;
    if (module->ShouldKeepRunning() != 0)
    {
        s_RememberedPauseState = 0;
        return 0;
    }
    // A zero state does not erase the remembered one: after a call with 2, a call with 0 still
    // returns 2 while the module takes this path.
    if (state != 0)
        s_RememberedPauseState = state;
    module->OnPause();
    return s_RememberedPauseState;
}

int GetRememberedPauseState()
{
    return s_RememberedPauseState;
}

void ClearRememberedPauseState()
{
    s_RememberedPauseState = 0;
}

// Members are destroyed in reverse order: the second string goes first.
static RuntimeStatic<RuntimeStringPair> s_RuntimeStringPair(kMemManager, 16, "", "", kRuntimeStaticCreateOnInitialize, 0);

RuntimeStringPair* GetRuntimeStringPair()
{
    return s_RuntimeStringPair.Get();
}

// Constant initialisation links the head to itself before any dynamic initialiser runs, so those
// can already use it.
constinit StaticListHead g_RuntimeStaticListHead;

int EmptyInitializeStep(int value)
{
    return value;
}
