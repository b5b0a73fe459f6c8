/*
 * Makes the plug-in bridges callable from the scripts by registering each one under a text name.
 * RegisterPluginBridges holds the whole list, and a static record at the end of the file hooks it
 * into the process's start and the analytics clean-up into its end. The names must be in place
 * before a script calls a bridge, which is why registration belongs to the start-up table.
 */
#include "Libraries/Plugins/iOS/PluginBridges.h"

#include "Libraries/Plugins/iOS/GameService/GameServiceBridges.h"

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/RuntimeInitialize.h"

// Name and address come from the same token, so they can't drift apart: _OpenMoreGames is
// registered as "__Internal::_OpenMoreGames" with &_OpenMoreGames. Renaming a bridge therefore
// also changes the name the scripts must use.
#define KEMRA_REGISTER_BRIDGE(function) covane::RegisterInternalCallTyped("__Internal::" #function, &function)

void RegisterPluginBridges()
{
    KEMRA_REGISTER_BRIDGE(_InitWithAppKey);
    KEMRA_REGISTER_BRIDGE(_OpenContextualEvent);
    KEMRA_REGISTER_BRIDGE(_AddKeyValueToContextualEvent);
    KEMRA_REGISTER_BRIDGE(_CloseAndLogContextualEvent);
    KEMRA_REGISTER_BRIDGE(Q4TGetCountry);
    KEMRA_REGISTER_BRIDGE(Q4TGetCFUUID);
    KEMRA_REGISTER_BRIDGE(Q4TGetAppVersion);
    KEMRA_REGISTER_BRIDGE(_AnalyticsInitWithKeyAndSecret);
    KEMRA_REGISTER_BRIDGE(_AnalyticsLogEvent);
    KEMRA_REGISTER_BRIDGE(_AnalyticsLogAppStart);
    KEMRA_REGISTER_BRIDGE(_AnalyticsFlushQueue);
    KEMRA_REGISTER_BRIDGE(_AnalyticsLogEventWithContext);
    KEMRA_REGISTER_BRIDGE(_AnalyticsSetDebugLogging);
    KEMRA_REGISTER_BRIDGE(_AnalyticsSetCanUseNetwork);
    KEMRA_REGISTER_BRIDGE(_ShowRateMyApp);
    KEMRA_REGISTER_BRIDGE(_OpenMoreGames);
    KEMRA_REGISTER_BRIDGE(_StartCrashReportManager);
    KEMRA_REGISTER_BRIDGE(_GetCrashReportAppVersion);
    KEMRA_REGISTER_BRIDGE(_GetCrashReportBundleIdentifier);
    KEMRA_REGISTER_BRIDGE(_GetAttributionDeviceIdentifiers);
    KEMRA_REGISTER_BRIDGE(_GetAttributionInfo);
    KEMRA_REGISTER_BRIDGE(_StartBeaconMonitoring);
    KEMRA_REGISTER_BRIDGE(_MonitorBeacons);
    KEMRA_REGISTER_BRIDGE(_StartMeasurementCensus);
    KEMRA_REGISTER_BRIDGE(_AddAudioRouteListener);
    KEMRA_REGISTER_BRIDGE(_RemoveAudioRouteListener);
    KEMRA_REGISTER_BRIDGE(_KemraShowAlert);
    KEMRA_REGISTER_BRIDGE(_KemraGetPreferredLanguage);
    // The game-service bridges are registered whether or not the service can be loaded, since each
    // checks for it when called.
    KEMRA_REGISTER_BRIDGE(_GameServiceIsAvailable);
    KEMRA_REGISTER_BRIDGE(_GameServiceAuthenticate);
    KEMRA_REGISTER_BRIDGE(_GameServiceIsAuthenticated);
    KEMRA_REGISTER_BRIDGE(_GameServiceGetLocalPlayerId);
    KEMRA_REGISTER_BRIDGE(_GameServiceLoadCategoryTitles);
    KEMRA_REGISTER_BRIDGE(_GameServiceLoadScores);
    KEMRA_REGISTER_BRIDGE(_GameServiceLoadAchievements);
    KEMRA_REGISTER_BRIDGE(_GameServiceReportScore);
    KEMRA_REGISTER_BRIDGE(_GameServiceReportAchievement);
    KEMRA_REGISTER_BRIDGE(_GameServiceShowLeaderboard);
}

namespace
{
// The unused pointer is there to fit the callback type the start-up table expects; CleanupAtEnd
// has it for the same reason.
void RegisterAtStart(void*)
{
    RegisterPluginBridges();
}

// The analytics client goes with the process's clean-up, while the run loop
// still exists, rather than with the static destructors after main, when
// request threads could still be handing it answers.
void CleanupAtEnd(void*)
{
    JQVAnalytics::Cleanup();
}

// Runs with the process's initialise table, before scripting starts.
RegisterRuntimeInitializeAndCleanup s_BridgeRecord(RegisterAtStart, CleanupAtEnd, 0);
}
