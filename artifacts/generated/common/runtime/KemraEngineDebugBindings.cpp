#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"

#include <atomic>

#include "Runtime/Core/MainThread.h"

namespace
{
std::atomic<int32_t> s_UnhandledExceptionReports{0};
}

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler()
{
    if (!CurrentThreadIsMainThread())
        return;
    s_UnhandledExceptionReports.fetch_add(1, std::memory_order_relaxed);
}

int32_t GetUnhandledExceptionReportCount()
{
    return s_UnhandledExceptionReports.load(std::memory_order_relaxed);
}
