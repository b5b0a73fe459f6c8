#include "Libraries/Plugins/iOS/PluginBridges.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/RuntimeInitialize.h"

#define KEMRA_REGISTER_BRIDGE(function) covane::RegisterInternalCallTyped("__Internal::" #function, &function)

void RegisterPluginBridges()
{
    KEMRA_REGISTER_BRIDGE(_InitWithAppKey);
    KEMRA_REGISTER_BRIDGE(_OpenContextualEvent);
    KEMRA_REGISTER_BRIDGE(_AddKeyValueToContextualEvent);
    KEMRA_REGISTER_BRIDGE(_CloseAndLogContextualEvent);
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
    KEMRA_REGISTER_BRIDGE(_StartMeasurementCensus);
    KEMRA_REGISTER_BRIDGE(_AddAudioRouteListener);
    KEMRA_REGISTER_BRIDGE(_RemoveAudioRouteListener);
    KEMRA_REGISTER_BRIDGE(_KemraShowAlert);
}

namespace
{
void RegisterAtStart(void*)
{
    RegisterPluginBridges();
}

// Runs with the process's initialise table, before scripting starts.
RegisterRuntimeInitializeAndCleanup s_BridgeRecord(RegisterAtStart, nullptr, 0);
}
