/*
 * Gives scripts C entry points for alerts, a rating prompt and audio-route changes, and carries
 * the outcome back through KemraSendMessage to a named object and method. Each plain alert has its
 * own heap-allocated receiver, while the rating prompt keeps its target in one shared record.
 * Route changes arrive on a notification thread, so their target name sits behind a mutex and
 * messages flow only between adding and removing the listener.
 */
#include "Libraries/Plugins/iOS/PluginBridges.h"

#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/iOS/IOSUtilities.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraSendMessage.h"

namespace
{
// Building a std::string from a null pointer is undefined, so a null argument from a script
// becomes empty text.
std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

// Where a script wants an alert's answer.
struct AlertReceiver
{
    std::string objectName;
    std::string methodName;
};

void ReleaseReceiver(void* user)
{
    KEMRA_DELETE(static_cast<AlertReceiver*>(user), kMemUtility);
}

// The send reads the receiver's strings, so the release comes last; after it `user` dangles and
// must not be used.
void SendPressedTitle(void* user, int, const char* buttonTitle)
{
    const AlertReceiver* receiver = static_cast<AlertReceiver*>(user);
    KemraSendMessage(receiver->objectName.c_str(), receiver->methodName.c_str(), buttonTitle);
    ReleaseReceiver(user);
}

// The rating prompt's one process-wide object: where the answer goes and
// which app the review page is for, replaced by each prompt.
struct RateMyApp
{
    std::string gameObjectName;
    std::string callbackFunctionName;
    std::string appStoreAppID;
};
RateMyApp s_RateMyApp;

// These values are positions in the button list that _ShowRateMyApp builds (decline, rate,
// remind), so reordering that list means changing them too.
constexpr int kRateDecline = 0;
constexpr int kRateNow = 1;
constexpr int kRateRemindLater = 2;

// Rating opens the review page and sends the script nothing; the other two answers send "No" or
// "RemindMe". Every path, an unknown index included, ends by lifting the pause that _ShowRateMyApp
// set.
void AnswerRatePrompt(void*, int buttonIndex, const char*)
{
    const RateMyApp& prompt = s_RateMyApp;
    if (buttonIndex == kRateNow)
    {
        const std::string url =
            PublisherSettings::Get().storeReviewURL + JQVEncoding::EncodedURLParameterString(prompt.appStoreAppID);
        OpenURLIOS(url.c_str());
    }
    else if (buttonIndex == kRateDecline)
        KemraSendMessage(prompt.gameObjectName.c_str(), prompt.callbackFunctionName.c_str(), "No");
    else if (buttonIndex == kRateRemindLater)
        KemraSendMessage(prompt.gameObjectName.c_str(), prompt.callbackFunctionName.c_str(), "RemindMe");
    KemraPause(0);
}

// The audio-route target. The notification thread copies the name under the
// lock, so a new name or a removal on the main thread never frees the text
// it reads; the listener is registered once however often scripts add it.
std::mutex s_AudioRouteLock;
std::string s_AudioRouteObject;  // guarded by s_AudioRouteLock
bool s_AudioRouteListening = false;  // guarded by s_AudioRouteLock

void AudioRouteChanged(void*, AudioSessionPropertyID property, uint32_t, const void* data)
{
    if (property != kAudioSessionProperty_AudioRouteChange || data == nullptr)
        return;
    const PropertyListValue* reason =
        static_cast<const PropertyListValue*>(data)->Find(kAudioSession_AudioRouteChangeKey_Reason);
    if (reason == nullptr || reason->kind != PropertyListValue::kNumber)
        return;
    const char* method = nullptr;
    if (reason->integer == kAudioSessionRouteChangeReason_NewDeviceAvailable)
        method = "OnAudioDevicePluggedIn";
    else if (reason->integer == kAudioSessionRouteChangeReason_OldDeviceUnavailable)
        method = "OnAudioDeviceUnplugged";
    else
        return;
    // The name is copied under the lock and sent after it is released, so the mutex is not held
    // across the engine call.
    std::string objectName;
    {
        std::lock_guard<std::mutex> lock(s_AudioRouteLock);
        if (!s_AudioRouteListening)
            return;
        objectName = s_AudioRouteObject;
    }
    KemraSendMessage(objectName.c_str(), method, "");
}
}

extern "C" void _KemraShowAlert(const char* receiver, const char* methodName, const char* title, const char* message,
    const char* const* buttons, int32_t buttonCount)
{
    std::vector<std::string> titles;
    // A null array or a count of zero or less gives no titles; a null entry becomes an empty
    // title, so the later buttons keep their indexes.
    for (int32_t i = 0; buttons != nullptr && i < buttonCount; ++i)
        titles.push_back(Text(buttons[i]));
    AlertReceiver* answer = KEMRA_NEW(AlertReceiver, kMemUtility){Text(receiver), Text(methodName)};
    UIAlertView alert(Text(title), Text(message), std::move(titles), &SendPressedTitle, answer, &ReleaseReceiver);
    // An alert that was not shown has no press to free the receiver, so it is freed here.
    if (!alert.Show())
        ReleaseReceiver(answer);
}

extern "C" void _ShowRateMyApp(const char* appId, const char* title, const char* message, const char* remindButton,
    const char* declineButton, const char* rateButton, const char* objectName, const char* methodName)
{
    s_RateMyApp = RateMyApp{Text(objectName), Text(methodName), Text(appId)};
    UIAlertView alert(Text(title), Text(message), {Text(declineButton), Text(rateButton), Text(remindButton)},
        &AnswerRatePrompt, nullptr);
    // Pausing comes before showing so that the answer's KemraPause(0) always follows it; a failed
    // show has no answer and undoes the pause itself.
    KemraPause(1);
    if (!alert.Show())
        KemraPause(0);
}

extern "C" void _AddAudioRouteListener(const char* objectName)
{
    // The old flag is read and the new one set under one lock, so of two concurrent calls only one
    // sees false and registers.
    bool registered = false;
    {
        std::lock_guard<std::mutex> lock(s_AudioRouteLock);
        s_AudioRouteObject = Text(objectName);
        registered = s_AudioRouteListening;
        s_AudioRouteListening = true;
    }
    if (!registered)
        AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, &AudioRouteChanged, nullptr);
}

extern "C" void _RemoveAudioRouteListener()
{
    // Unregistering waits for a notification in progress; after it no call
    // comes, so the name can go.
    AudioSessionRemovePropertyListenerWithUserData(kAudioSessionProperty_AudioRouteChange, &AudioRouteChanged, nullptr);
    // Locked only after unregistering: AudioRouteChanged takes this mutex, so holding it while
    // waiting for that callback would deadlock.
    std::lock_guard<std::mutex> lock(s_AudioRouteLock);
    s_AudioRouteListening = false;
    s_AudioRouteObject.clear();
}
