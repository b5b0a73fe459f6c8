#include "Runtime/Mono/Coroutine.h"

namespace
{
Coroutine::CleanupFunction s_Cleanup = nullptr;
}

void Coroutine::CleanupCoroutine(Coroutine* record)
{
    if (record != nullptr && s_Cleanup != nullptr)
        s_Cleanup(record);
}

Coroutine::CleanupFunction Coroutine::SetCleanupFunction(CleanupFunction function)
{
    CleanupFunction previous = s_Cleanup;
    s_Cleanup = function;
    return previous;
}
