/*
 * Implements the bridges to the crash-reporting, attribution and measurement packages by writing
 * each call down instead of passing it on. Most bridges join their arguments into one text and
 * give it to the local Record helper, which logs it and adds it to the single PackageRecorders
 * object. The two crash-report getters record nothing and read the main bundle's information
 * instead.
 */
#include "Libraries/Plugins/iOS/PackageRecorders.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"

#include <string>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"

namespace
{
std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

std::string Flag(int32_t flag)
{
    return flag != 0 ? "true" : "false";
}

// The log line is written outside the recorder's lock, so with calls from several threads the log
// order can differ from the stored order.
void Record(const char* operation, const std::string& description)
{
    NSLog("package %s (%s)", operation, description.c_str());
    PackageRecorders::Get().Record(operation, description);
}

std::string BundleText(const char* key)
{
    const PropertyListValue* value = NSBundle::GetMainBundleInfoDictionary().Find(key);
    // A missing key and a value that is not a string both give an empty text, so callers need no
    // error path.
    return value != nullptr && value->kind == PropertyListValue::kString ? value->text : std::string();
}
}

PackageRecorders& PackageRecorders::Get()
{
    // Built on first use; the language makes that initialisation safe when several threads arrive
    // together.
    static PackageRecorders s_Recorders;
    return s_Recorders;
}

void PackageRecorders::Record(std::string operation, std::string description)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Calls.push_back(Call{std::move(operation), std::move(description)});
}

std::vector<PackageRecorders::Call> PackageRecorders::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Returns a copy made under the lock, so the caller can walk it while other threads record.
    return m_Calls;
}

void PackageRecorders::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Calls.clear();
    // The secret goes with the calls, so HasCrashReportSecret answers false until the next start.
    m_CrashReportSecret.clear();
}

void PackageRecorders::SetCrashReportSecret(std::string secret)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_CrashReportSecret = std::move(secret);
}

bool PackageRecorders::HasCrashReportSecret() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return !m_CrashReportSecret.empty();
}

extern "C" void _StartCrashReportManager(const char* appIdentifier, const char* serverURL,
    const char* authenticationType, const char* secret, int32_t updateManagerEnabled, int32_t automaticSendingEnabled)
{
    // The secret goes to its own setter and is left out of the description, because Record logs
    // that text. With the flags 1 and 0 the description ends in "true, false".
    PackageRecorders::Get().SetCrashReportSecret(Text(secret));
    Record("crash.start", Text(appIdentifier) + ", " + Text(serverURL) + ", " + Text(authenticationType) + ", " +
                              Flag(updateManagerEnabled) + ", " + Flag(automaticSendingEnabled));
}

extern "C" char* _GetCrashReportAppVersion()
{
    return PluginHeapCopy(BundleText("CFBundleShortVersionString").c_str());
}

extern "C" char* _GetCrashReportBundleIdentifier()
{
    return PluginHeapCopy(BundleText("CFBundleIdentifier").c_str());
}

// The recorder's attribution manager has no device identifiers to give.
extern "C" char* _GetAttributionDeviceIdentifiers(int32_t kind)
{
    Record("attribution.identifiers", std::to_string(kind));
    // The request is still recorded, but callers must be ready for null rather than an empty text.
    return nullptr;
}

extern "C" void _GetAttributionInfo(int32_t kind)
{
    Record("attribution.info", std::to_string(kind));
}

extern "C" void _StartBeaconMonitoring(int32_t kind)
{
    Record("attribution.beacons", std::to_string(kind));
}

extern "C" void _MonitorBeacons(const char* regions)
{
    Record("attribution.monitor", Text(regions));
}

extern "C" void _StartMeasurementCensus(const char* applicationName, const char* customerId, const char* secret)
{
    (void)secret;
    // Only the name and the customer id are recorded; the secret is neither stored nor logged.
    Record("measurement.census", Text(applicationName) + ", " + Text(customerId));
}
