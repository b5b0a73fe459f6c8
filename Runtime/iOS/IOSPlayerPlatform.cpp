/*
 * Connects the engine's hook tables to the functions that do the work on iOS. Four constant tables
 * cover input, system information, text and the player loop, and InstallIOSPlayerPlatform
 * registers them together with the GLES and Metal hooks. Where a platform function already has the
 * hook's signature the table points straight at it; otherwise a small adapter here converts the
 * arguments, the result or the ownership.
 */
#include "Runtime/iOS/IOSPlayerPlatform.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Foundation/NSBundle.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/PlayerPlatformHooks.h"
#include "Runtime/Text/TextPlatformHooks.h"
#include "Runtime/iOS/GLESContext.h"
#include "Runtime/iOS/MetalDeviceEntries.h"
#include "Runtime/iOS/GameCenterCallbacks.h"
#include "Runtime/iOS/HardwareInfoReporter.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/IOSUtilities.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/Export/WebRequest/WWWBundleStream.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "artifacts/generated/common/runtime/KemraEngineApplicationBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace
{
// The hook is a plain function without an object, so the queue is fetched on each call.
void DeliverPluginMessages()
{
    GetPluginMessageQueue().Deliver();
}

void DispatchServiceResult()
{
    GameCenterDispatchPendingCallback();
}

// The report's settings come from the build and player settings that the
// start-up has loaded by now.
void SendHardwareReport()
{
    HardwareInfoReporter& reporter = GetHardwareInfoReporter();
    HardwareReportSettings settings;
    // Without player settings these three fields keep the defaults of HardwareReportSettings; the
    // version below does the same without build settings.
    if (PlayerSettings* player = GetPlayerSettings2())
    {
        settings.submitAnalytics = player->GetSubmitAnalytics();
        settings.bundleIdentifier = player->bundleIdentifier;
        settings.cloudProjectId = player->cloudProjectId;
    }
    if (BuildSettings* build = GetBuildSettingsIfLoaded())
        settings.version = build->GetVersion();
    // Where the report goes is the bundle's (KEMRA_STATS_URL overrides it).
    const PropertyListValue& info = NSBundle::GetMainBundleInfoDictionary();
    const PropertyListValue* url = info.Find("KemraStatsURL");
    const PropertyListValue* prefix = info.Find("KemraStatsHashPrefix");
    // A bundle entry of any kind other than string is passed over, as if the key were absent.
    if (url != nullptr && url->kind == PropertyListValue::kString)
        settings.baseURL = url->text.c_str();
    // Read after the bundle's value so that the environment wins. Only an unset variable gives
    // null, so one set to an empty text replaces the URL too.
    if (const char* overridden = std::getenv("KEMRA_STATS_URL"))
        settings.baseURL = overridden;
    if (prefix != nullptr && prefix->kind == PropertyListValue::kString)
        settings.hashPrefix = prefix->text.c_str();
    reporter.SetReportSettings(settings);
    reporter.Send();
}

// Acts on the same reporter that SendHardwareReport fills and sends.
void ReleaseHardwareReport()
{
    ReleaseHardwareReporterRequests(GetHardwareInfoReporter());
}

// Bridges two separate types, the binding's ScriptTouch and the input code's Touch, by copying the
// bytes. For an index not below the touch count it returns false and leaves `out` as it was.
bool GetScriptTouch(uint32_t index, ScriptTouch& out)
{
    // Only the sizes are compared: swapping two fields of Touch would still compile, so their
    // order has to be kept in step with the script by hand.
    static_assert(sizeof(ScriptTouch) == sizeof(Touch), "the script's Touch is the first 68 bytes of a slot");
    Touch touch;
    if (!GetTouch(index, touch))
        return false;
    std::memcpy(out.bytes, &touch, sizeof(Touch));
    return true;
}

// The caller owns the returned record and knows it only as an opaque pointer. It has to come back
// through DestroyScriptKeyboard, which frees it under the same kMemInput label.
void* OpenScriptKeyboard(const char* text, uint32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
    const char* placeholder)
{
    TouchScreenKeyboardRecord* record = KEMRA_NEW(TouchScreenKeyboardRecord, kMemInput)();
    TouchScreenKeyboardOpen(*record, text, (int)type, autocorrection, multiline, secure, alert, placeholder);
    return record;
}

void DestroyScriptKeyboard(void* record)
{
    // The cast checks nothing, and the record is dereferenced on the next line, so the pointer
    // must be a live one from OpenScriptKeyboard, never null.
    auto* keyboard = static_cast<TouchScreenKeyboardRecord*>(record);
    // Comes before the delete because it still works on the record.
    TouchScreenKeyboardDestroy(*keyboard);
    KEMRA_DELETE(keyboard, kMemInput);
}

void GetScriptKeyboardText(std::string& out)
{
    out = TouchScreenKeyboardGetText();
}

void SetScriptKeyboardActive(bool active)
{
    TouchScreenKeyboardSetActive(active ? 1 : 0);
}

constexpr InputBindingHooks kIOSInputBindings = {
    .getTouchCount = GetTouchCount,
    .getTouch = GetScriptTouch,
    .getAcceleration = GetLastAcceleration,
    .getInternetReachability = GetInternetReachability,
    .getDeviceGeneration = GetDeviceGenerationIOS,
    .openKeyboard = OpenScriptKeyboard,
    .destroyKeyboard = DestroyScriptKeyboard,
    .isKeyboardDone = TouchScreenKeyboardIsDone,
    .getKeyboardText = GetScriptKeyboardText,
    .setKeyboardText = TouchScreenKeyboardSetText,
    .setKeyboardActive = SetScriptKeyboardActive,
    .openURL = OpenURLIOS,
};

// The facts do not change while the player runs: made once, kept for the
// texts' callers.
const char* OperatingSystemText()
{
    // The hook returns a bare pointer, so the string behind it must outlive the call; a local one
    // would leave the pointer dangling.
    static const std::string s_Text = GetOperatingSystemName();
    return s_Text.c_str();
}

const char* ProcessorTypeText()
{
    static const std::string s_Text = GetProcessorType();
    return s_Text.c_str();
}

// The first two entries need the wrappers above because their sources return a std::string by
// value; the others are entered directly.
constexpr SystemInfoBindingHooks kIOSSystemInfo = {
    .getOperatingSystem = OperatingSystemText,
    .getProcessorType = ProcessorTypeText,
    .getProcessorCount = KemraGetCPUCount,
    .getSystemMemoryMB = KemraGetPhysicalMemoryMB,
    .getDeviceUniqueIdentifier = KemraGetDeviceUniqueIdentifier,
    .getDeviceModel = KemraGetDeviceModel,
};

// Dynamic fonts fall back on the platform's families after their own.
constexpr TextPlatformHooks kIOSTextPlatform = {
    .getSystemFallbackFontNames = GetSystemFallbackFontNames,
};

// reportHardware reads the player and build settings, so it belongs after their loading;
// releaseHardwareReport later lets go of that reporter's requests.
constexpr PlayerPlatformHooks kIOSPlayerPlatform = {
    .updateWebRequests = UpdateLiveWWWRequests,
    .dispatchEvents = DispatchPendingIOSEvents,
    .deliverPluginMessages = DeliverPluginMessages,
    .presentFrame = PresentPlayerFrame,
    .dispatchServiceResult = DispatchServiceResult,
    .hideKeyboard = TouchScreenKeyboardHide,
    .createScreenManager = ScreenManagerIPhone::Create,
    .reportHardware = SendHardwareReport,
    .resetInput = ResetIOSInput,
    .releaseHardwareReport = ReleaseHardwareReport,
};
}

// Hands over addresses of tables with static storage, so they stay valid for as long as the
// process runs, and a second call passes the same four addresses again.
void InstallIOSPlayerPlatform()
{
    SetPlayerPlatformHooks(&kIOSPlayerPlatform);
    InstallGLESContextHooks();
    InstallMetalDeviceHooks();
    SetInputBindingHooks(&kIOSInputBindings);
    SetSystemInfoBindingHooks(&kIOSSystemInfo);
    SetTextPlatformHooks(&kIOSTextPlatform);
}
