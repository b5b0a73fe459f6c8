/*
 * Keeps a record of what the engine reports about frames and quitting, and passes the reports on.
 * A rate change or a present is stored under the lock first and then goes to the application's
 * hook, so a hook that reads the counts already sees its own event included. A quit goes to the
 * one registered handler instead. The getters return copies taken under the same lock.
 */
#include "Classes/Kemra/KemraFrameCallbacks.h"

#include <mutex>

#include "Classes/Kemra/KemraApplication.h"

namespace
{
struct FrameNotifications
{
    // Guards every field below. It is not recursive, so no callback may run while it is held.
    std::mutex mutex;
    // The engine's target frame rate starts unset.
    int framerate = -1;
    int framerateChanges = 0;
    KemraFrameStats lastStats = {};
    int presents = 0;
    int64_t fixedSteps = 0;
    KemraQuitHandler quitHandler = nullptr;
    int quitExitCode = 0;
};

FrameNotifications& Notifications()
{
    // Built on first use, so a notice that arrives during static initialisation still finds it
    // ready.
    static FrameNotifications s_Notifications;
    return s_Notifications;
}
}

extern "C" void KemraNotifyFramerateChange(int framesPerSecond)
{
    {
        FrameNotifications& n = Notifications();
        std::lock_guard<std::mutex> lock(n.mutex);
        n.framerate = framesPerSecond;
        ++n.framerateChanges;
    }
    // The delegate's callback runs unlocked: it may ask the counts back.
    const KemraAppHooks* hooks = KemraGetAppHooks();
    if (hooks != nullptr && hooks->framerateChange != nullptr)
        hooks->framerateChange(framesPerSecond);
}

extern "C" void KemraNotifyPresent(const KemraFrameStats* stats)
{
    {
        FrameNotifications& n = Notifications();
        std::lock_guard<std::mutex> lock(n.mutex);
        if (stats != nullptr)
        {
            n.lastStats = *stats;
            // Adds up over the presents: frames with 2, 0 and 1 fixed steps leave 3. The sum is 64
            // bits wide, while each frame's count has 32.
            n.fixedSteps += stats->counts[0];
        }
        ++n.presents;
    }
    // Called after the lock is released, with the engine's own pointer and not the kept copy, so
    // the hook must expect null.
    const KemraAppHooks* hooks = KemraGetAppHooks();
    if (hooks != nullptr && hooks->present != nullptr)
        hooks->present(stats);
}

extern "C" int KemraGetNotifiedFramerate(void)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.framerate;
}

extern "C" int KemraGetFramerateChangeCount(void)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.framerateChanges;
}

extern "C" KemraFrameStats KemraGetLastFrameStats(void)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.lastStats;
}

extern "C" int KemraGetPresentCount(void)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.presents;
}

extern "C" int64_t KemraGetPresentedFixedStepCount(void)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.fixedSteps;
}

extern "C" void KemraSetQuitHandler(KemraQuitHandler handler)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.quitHandler = handler;
}

extern "C" void KemraSetQuitExitCode(int code)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.quitExitCode = code;
}

extern "C" int KemraGetQuitExitCode(void)
{
    FrameNotifications& n = Notifications();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.quitExitCode;
}

extern "C" void KemraNotifyApplicationQuit(void)
{
    KemraQuitHandler handler;
    {
        FrameNotifications& n = Notifications();
        std::lock_guard<std::mutex> lock(n.mutex);
        // Copied under the lock and called after it, because a handler that sets the exit code
        // takes the same lock and would otherwise deadlock.
        handler = n.quitHandler;
    }
    if (handler != nullptr)
        handler();
}
