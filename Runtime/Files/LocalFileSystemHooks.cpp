#include "Runtime/Files/LocalFileSystemHooks.h"

#include "Runtime/Core/HookSlot.h"

namespace
{
constinit HookSlot<LocalFileSystemHooks> s_Hooks;
}

void SetLocalFileSystemHooks(const LocalFileSystemHooks* hooks)
{
    s_Hooks.Set(hooks);
}

const LocalFileSystemHooks& GetLocalFileSystemHooks()
{
    return s_Hooks.Get();
}
