// The log forwarder switched on and off on the main thread while a worker
// logs: the callback list is read and changed through atomics only, and the
// forwarder, without a script runtime in this program, returns at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Core/LogAssert.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"

TEST(LogForwarderThreadTests, AWorkerLogsWhileTheMainThreadSwitchesTheForwarder)
{
    constexpr int kLines = 2000;
    std::atomic<bool> started{false};
    LogCapture capture;
    std::thread worker([&] {
        started.store(true);
        for (int i = 0; i < kLines; ++i)
            LogString("worker line", 0, __FILE__, __LINE__, kLogModeLog);
    });
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 500; ++i)
    {
        Application_CUSTOM_SetLogCallbackDefined(true);
        Application_CUSTOM_SetLogCallbackDefined(false);
    }
    worker.join();
    EXPECT_FALSE(IsScriptLogCallbackForwarderRegistered());
    EXPECT_EQ(size_t(kLines), capture.CountContaining("worker line"));
}
