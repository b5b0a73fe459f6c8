#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Foundation/PropertyList.h"

// The native plug-in bridges the game's scripts call, as C functions. Texts
// are NUL-terminated UTF-8 owned by the caller for the call (a null text is
// the empty text); every text result is a new malloc copy that the caller
// frees, the empty text included. Flags are non-zero for true. The scripts
// reach the bridges by the names "__Internal::<function>" in the script
// runtime's internal-call table, which RegisterPluginBridges fills (at
// process start, from the runtime initialise table). The analytics calls go
// to the publisher's analytics client (JQVAnalytics), which sends them to the
// publisher's service.
// Thread safety: main thread, as the scripts call them.
extern "C"
{
// The publisher-analytics binding. Before an initialisation the shared
// client is missing: its error is logged and the call does nothing.
void _AnalyticsInitWithKeyAndSecret(const char* appKey, const char* secret);
void _AnalyticsLogEvent(const char* name);
void _AnalyticsLogAppStart();
void _AnalyticsFlushQueue();
// A context that is no JSON object sends the event without one ("data" "")
// and logs a warning.
void _AnalyticsLogEventWithContext(const char* name, const char* json);
void _AnalyticsSetDebugLogging(int32_t flag);
void _AnalyticsSetCanUseNetwork(int32_t flag);

// The contextual event of the game's analytics scripts: open, add, close.
// Without an open event, add and close log "No contextual event is open".
void _InitWithAppKey(const char* appKey, const char* secret);
void _OpenContextualEvent(const char* name);
void _AddKeyValueToContextualEvent(const char* key, const char* value);
void _CloseAndLogContextualEvent();

// Device tools. The country is "" without a locale or territory; the app
// version is null, logged, when the bundle or its
// "CFBundleShortVersionString" is missing.
char* Q4TGetCountry();
char* Q4TGetCFUUID();
char* Q4TGetAppVersion();

// The packages (crash reporting, install attribution, audience measurement):
// in-process recorders on this host (PackageRecorders.h).
void _StartCrashReportManager(const char* appIdentifier, const char* serverURL, const char* authenticationType,
    const char* secret, int32_t updateManagerEnabled, int32_t automaticSendingEnabled);
char* _GetCrashReportAppVersion();
char* _GetCrashReportBundleIdentifier();
char* _GetAttributionDeviceIdentifiers(int32_t kind);
void _GetAttributionInfo(int32_t kind);
void _StartBeaconMonitoring(int32_t kind);
void _MonitorBeacons(const char* regions);
void _StartMeasurementCensus(const char* applicationName, const char* customerId, const char* secret);

// The rating prompt, the more-games store and the audio-route listener.
void _ShowRateMyApp(const char* appId, const char* title, const char* message, const char* remindButton,
    const char* declineButton, const char* rateButton, const char* objectName, const char* methodName);
void _OpenMoreGames();
void _AddAudioRouteListener(const char* objectName);
void _RemoveAudioRouteListener();

// The platform alert service: the pressed button's title goes to
// `methodName` of `receiver` through KemraSendMessage once the alert closed.
void _KemraShowAlert(const char* receiver, const char* methodName, const char* title, const char* message,
    const char* const* buttons, int32_t buttonCount);
// The first of the device's preferred languages as a tag ("pt-BR"), newly
// allocated (the caller frees it); "" when the device names none.
char* _KemraGetPreferredLanguage();
}

// Enters every bridge in the internal-call table; a second call replaces the
// entries with the same functions.
void RegisterPluginBridges();

// The context parse of _AnalyticsLogEventWithContext: a JSON object becomes a
// dictionary in the order written, with nested objects, arrays, texts,
// integers, reals, booleans and nulls. False, with `out` an empty
// dictionary, for anything else (invalid JSON or UTF-8, no object, nesting
// deeper than 512).
bool ParseAnalyticsContext(const char* json, size_t length, PropertyListValue& out);

// The bridges' copy rule: a new malloc copy of `text` (null: "").
char* PluginHeapCopy(const char* text, size_t length);
char* PluginHeapCopy(const char* text);
