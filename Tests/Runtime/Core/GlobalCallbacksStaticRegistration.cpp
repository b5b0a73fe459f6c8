// A unit of its own whose static initialiser registers into the global record
// before main. It links before the engine's libraries, so its initialiser runs
// before theirs: a run-time clear of the record at start-up would drop it.
#include "Tests/Runtime/Core/GlobalCallbacksStaticRegistration.h"

#include "Runtime/Core/GlobalCallbacks.h"

void StaticallyRegisteredCallback()
{
}

namespace
{
struct RegisterBeforeMain
{
    RegisterBeforeMain() { GlobalCallbacks::Get().playerShutdown.Register(StaticallyRegisteredCallback); }
} s_RegisterBeforeMain;
}
