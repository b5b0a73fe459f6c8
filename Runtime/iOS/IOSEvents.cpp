/*
 * Turns shell callbacks into work done later at a chosen point of the frame. The Queue functions
 * and RequestKeyboardShow each set one byte in s_PendingIOSEventFlags; DispatchPendingIOSEvents
 * and ShowKeyboardIfRequested take those bytes and act on them. The keyboard flag is separate from
 * the dispatch and waits for its own call.
 */
#include "Runtime/iOS/IOSEvents.h"

#include <cstddef>

#include "Classes/Kemra/KemraShellServices.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// The first six values double as indices into kScriptEventMethods, so a new script event must go
// into both at the same position. The count stays last because it sizes the flag array.
enum PendingIOSEvent
{
    kDisplaysUpdated,
    kBannerWasClicked,
    kBannerWasLoaded,
    kBannerFailedToLoad,
    kInterstitialWasLoaded,
    kInterstitialWasViewed,
    kWillResignActive,
    kDidBecomeActive,
    kKeyboardShowRequested,
    kPendingIOSEventCount
};

unsigned char s_PendingIOSEventFlags[kPendingIOSEventCount] = {};

// The static script method each of the first six flags calls, in flag order.
ScriptingMethod CommonScriptingClasses::* const kScriptEventMethods[] = {
    &CommonScriptingClasses::fireDisplaysUpdated,
    &CommonScriptingClasses::fireBannerWasClicked,
    &CommonScriptingClasses::fireBannerWasLoaded,
    &CommonScriptingClasses::fireBannerFailedToLoad,
    &CommonScriptingClasses::fireInterstitialWasLoaded,
    &CommonScriptingClasses::fireInterstitialWasViewed,
};

bool TakeFlag(PendingIOSEvent event)
{
    // The flag is cleared before the caller acts, so an event raised again by its own handler is
    // kept for the next dispatch and not lost.
    const bool raised = s_PendingIOSEventFlags[event] != 0;
    s_PendingIOSEventFlags[event] = 0;
    return raised;
}

// The caller has already cleared the flag, so an event that finds no receiver here is dropped and
// not tried again.
void InvokeStaticScriptEvent(ScriptingMethod CommonScriptingClasses::* member)
{
    CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    // Data without the script class (no scripting yet), or a class that only
    // declares the method, has no one to tell.
    if (common == nullptr || !ScriptingMethodHasBody(common->*member))
        return;
    ScriptingInvocation invocation(common->*member);
    // The invocation logs a thrown exception; the frame goes on.
    invocation.InvokeIgnoringException();
}

void SendApplicationPause(bool paused)
{
    MessageData data;
    data.type = MessageIdentifier::kBoolParameter;
    data.data = paused ? 1 : 0;
    SendMessageToAllGameObjects(kOnApplicationPause, data);
}
}

void QueueDisplaysUpdatedEvent() { s_PendingIOSEventFlags[kDisplaysUpdated] = 1; }
void QueueBannerWasClickedEvent() { s_PendingIOSEventFlags[kBannerWasClicked] = 1; }
void QueueBannerWasLoadedEvent() { s_PendingIOSEventFlags[kBannerWasLoaded] = 1; }
void QueueBannerFailedToLoadEvent() { s_PendingIOSEventFlags[kBannerFailedToLoad] = 1; }
void QueueInterstitialWasLoadedEvent() { s_PendingIOSEventFlags[kInterstitialWasLoaded] = 1; }
void QueueInterstitialWasViewedEvent() { s_PendingIOSEventFlags[kInterstitialWasViewed] = 1; }
void QueueWillResignActiveEvent() { s_PendingIOSEventFlags[kWillResignActive] = 1; }
void QueueDidBecomeActiveEvent() { s_PendingIOSEventFlags[kDidBecomeActive] = 1; }
void RequestKeyboardShow() { s_PendingIOSEventFlags[kKeyboardShowRequested] = 1; }

void DispatchPendingIOSEvents()
{
    for (size_t i = 0; i < sizeof(kScriptEventMethods) / sizeof(kScriptEventMethods[0]); ++i)
    {
        if (TakeFlag(static_cast<PendingIOSEvent>(kDisplaysUpdated + i)))
            InvokeStaticScriptEvent(kScriptEventMethods[i]);
    }
    // Pause goes out before resume whatever order the callbacks came in. When both were raised
    // since the last dispatch, objects see true and then false, and end up resumed.
    if (TakeFlag(kWillResignActive))
        SendApplicationPause(true);
    if (TakeFlag(kDidBecomeActive))
        SendApplicationPause(false);
}

void ShowKeyboardIfRequested()
{
    if (TakeFlag(kKeyboardShowRequested))
        KemraShowKeyboard();
}

void ResetPendingIOSEvents()
{
    for (unsigned char& flag : s_PendingIOSEventFlags)
        flag = 0;
}
