#pragma once

#include <cstddef>
#include <cstdint>

#include "Libraries/Plugins/iOS/AnalyticsRecorder.h"

// The native plug-in bridges the game's scripts call, as C functions of
// UTF-8 texts (a null text is the empty text). The scripts reach them by the
// names "__Internal::<function>" in the script runtime's internal-call table,
// which RegisterPluginBridges fills (at process start, from the runtime
// initialise table). The analytics calls reach the in-process recorder
// (AnalyticsRecorder.h); nothing goes over the network.
// Thread safety: main thread, as the scripts call them.
extern "C"
{
void _InitWithAppKey(const char* appKey, const char* secret);
void _OpenContextualEvent(const char* name);
void _AddKeyValueToContextualEvent(const char* key, const char* value);
void _CloseAndLogContextualEvent();
// Heap strings the caller frees.
char* Q4TGetCFUUID();
// Null, logged, when the bundle or its "CFBundleShortVersionString" is missing.
char* Q4TGetAppVersion();
void _AnalyticsInitWithKeyAndSecret(const char* appKey, const char* secret);
void _AnalyticsLogEvent(const char* name);
void _AnalyticsLogAppStart();
void _AnalyticsFlushQueue();
// Invalid JSON (or JSON that is no object) is a logged error and records nothing.
void _AnalyticsLogEventWithContext(const char* name, const char* json);
void _AnalyticsSetDebugLogging(bool on);
void _AnalyticsSetCanUseNetwork(bool on);
void _ShowRateMyApp(const char* appId, const char* title, const char* message, const char* thirdButton,
    const char* cancelButton, const char* secondButton, const char* objectName, const char* methodName);
void _OpenMoreGames();
void _StartMeasurementCensus(const char* applicationName, const char* customerId, const char* secret);
void _AddAudioRouteListener(const char* objectName);
void _RemoveAudioRouteListener();
// The platform alert service: the pressed button's title goes to
// `methodName` of `receiver` through KemraSendMessage once the alert closed.
void _KemraShowAlert(const char* receiver, const char* methodName, const char* title, const char* message,
    const char* const* buttons, int32_t buttonCount);
}

// Enters every bridge in the internal-call table; a second call replaces the
// entries with the same functions.
void RegisterPluginBridges();

// The event parse of _AnalyticsLogEventWithContext: the members of a JSON
// object in the order written, strings as their text and other values as
// their JSON text. False, with `out` empty, for anything else.
bool ParseAnalyticsContext(const char* json, size_t length, AnalyticsContext& out);
