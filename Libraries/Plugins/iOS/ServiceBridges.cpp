#include "Libraries/Plugins/iOS/PluginBridges.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Foundation/NSLog.h"
#include "Runtime/Core/MemoryManager.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Runtime/iOS/IOSUtilities.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraSendMessage.h"

namespace
{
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

void SendPressedTitle(void* user, int, const char* buttonTitle)
{
    const AlertReceiver* receiver = static_cast<AlertReceiver*>(user);
    KemraSendMessage(receiver->objectName.c_str(), receiver->methodName.c_str(), buttonTitle);
    ReleaseReceiver(user);
}

// The rating prompt's answer: kept until the player chose.
struct RateRequest
{
    std::string appId;
    std::string objectName;
    std::string methodName;
};

constexpr int kRateCancel = 0;
constexpr int kRateNow = 1;
constexpr int kRateLater = 2;

void ReleaseRateRequest(void* user)
{
    KEMRA_DELETE(static_cast<RateRequest*>(user), kMemUtility);
}

void AnswerRatePrompt(void* user, int buttonIndex, const char*)
{
    const RateRequest* request = static_cast<RateRequest*>(user);
    if (buttonIndex == kRateNow)
        OpenURLIOS(("https://itunes.apple.com/app/id" + request->appId + "?action=write-review").c_str());
    else if (buttonIndex == kRateCancel)
        KemraSendMessage(request->objectName.c_str(), request->methodName.c_str(), "No");
    else if (buttonIndex == kRateLater)
        KemraSendMessage(request->objectName.c_str(), request->methodName.c_str(), "RemindMe");
    KemraPause(0);
    ReleaseRateRequest(user);
}

std::string s_AudioRouteObject;
bool s_AudioRouteListening = false;
}

extern "C" void _KemraShowAlert(const char* receiver, const char* methodName, const char* title, const char* message,
    const char* const* buttons, int32_t buttonCount)
{
    std::vector<std::string> titles;
    for (int32_t i = 0; buttons != nullptr && i < buttonCount; ++i)
        titles.push_back(Text(buttons[i]));
    AlertReceiver* answer = KEMRA_NEW(AlertReceiver, kMemUtility){Text(receiver), Text(methodName)};
    UIAlertView alert(Text(title), Text(message), std::move(titles), &SendPressedTitle, answer, &ReleaseReceiver);
    if (!alert.Show())
        ReleaseReceiver(answer);
}

extern "C" void _ShowRateMyApp(const char* appId, const char* title, const char* message, const char* thirdButton,
    const char* cancelButton, const char* secondButton, const char* objectName, const char* methodName)
{
    RateRequest* request = KEMRA_NEW(RateRequest, kMemUtility){Text(appId), Text(objectName), Text(methodName)};
    UIAlertView alert(Text(title), Text(message), {Text(cancelButton), Text(secondButton), Text(thirdButton)},
        &AnswerRatePrompt, request, &ReleaseRateRequest);
    KemraPause(1);
    if (!alert.Show())
    {
        KemraPause(0);
        ReleaseRateRequest(request);
    }
}

extern "C" void _OpenMoreGames()
{
    // The referral store's view is not carried on this host: the call is
    // logged and nothing is shown.
    NSLog("Kemra called openMoreGames");
}

extern "C" void _StartMeasurementCensus(const char*, const char*, const char*)
{
}

extern "C" void _AddAudioRouteListener(const char* objectName)
{
    // This host's audio route never changes, so the listener never fires;
    // the name is kept as the platform's listener keeps it.
    s_AudioRouteObject = Text(objectName);
    s_AudioRouteListening = true;
}

extern "C" void _RemoveAudioRouteListener()
{
    s_AudioRouteListening = false;
    s_AudioRouteObject.clear();
}
