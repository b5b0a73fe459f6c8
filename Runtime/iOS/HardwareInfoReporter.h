#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"

class HardwareInfoReporter;
class WWW;

// Told the advertising identifier once it is known.
class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() {}
    virtual void OnAdvertisingIdentifier(HardwareInfoReporter& reporter, const char* identifier,
        bool limitAdTracking) = 0;
};

// What the report takes from the build and player settings and the bundle.
struct HardwareReportSettings
{
    // Nothing is reported unless this is set.
    bool submitAnalytics = false;
    EngineString version;           // the build settings' "m_Version"
    EngineString bundleIdentifier;  // the player settings' "bundleIdentifier"
    EngineString cloudProjectId;    // the player settings' "cloudProjectId"
    // The statistics service's base URL ("HWStats.cgi" and
    // "HWStatsUpdate.cgi" are appended) and the hash prefix the service
    // checks. Without a URL the reports are built but nothing is posted.
    EngineString baseURL;
    EngineString hashPrefix;
};

// What the reporter reaches outside itself; tests put their own in. Null
// members fall back to the engine's.
struct HardwareReportServices
{
    // Posts a report body; answers the request (one reference) or null.
    WWW* (*post)(const std::string& url, const std::string& body);
    // Seconds since 1970.
    int64_t (*now)();
    // Neither batch mode nor automated.
    bool (*isInteractive)();
};

// The device facts the first report carries.
struct HardwareReportFacts
{
    std::string os;
    std::string cpu;
    std::string uuid;
    std::string model;
    std::string rendererName;
    std::string rendererVendor;
    std::string rendererVersion;  // with the driver text removed
    std::string driver;
};

// The hardware statistics report and the registry of listeners waiting for
// the advertising identifier.
// Thread safety: one mutex guards every member; listeners are told under it,
// so a listener must not call back into the reporter.
class HardwareInfoReporter
{
public:
    // Asks the platform for the identifier; true when it was filled at once.
    typedef bool (*IdentifierFetch)(HardwareInfoReporter& reporter);
    typedef double (*Clock)();

    // Pending identifier requests older than this are given up.
    static constexpr double kRequestTimeoutSeconds = 120.0;

    // `fetch` and `clock` default to the platform's; tests pass their own.
    explicit HardwareInfoReporter(IdentifierFetch fetch = nullptr, Clock clock = nullptr);
    virtual ~HardwareInfoReporter();
    HardwareInfoReporter(const HardwareInfoReporter&) = delete;
    HardwareInfoReporter& operator=(const HardwareInfoReporter&) = delete;

    // Adds `listener` (borrowed until it is told). While a request started at
    // most 120 s ago is pending, every waiting listener is told at once.
    // Otherwise (none, or one pending for longer, which is dropped) the
    // identifier is fetched; when that succeeds at once every listener is
    // told, else a request is pending from now. Answers whether the result
    // flag is not 1.
    bool Collect(IAdsIdListener* listener);

    // Registers this reporter and the pause callback (once), then, when the
    // session is interactive, analytics are on and the "StatsDone"
    // preference is not yet "yes", sets it and posts the first report.
    void Send();
    void SetReportSettings(const HardwareReportSettings& settings);
    HardwareReportSettings GetReportSettings() const;
    // The body of the last report built (first or update).
    EngineString GetReport() const;
    // Posts the update report, releasing the previous update request.
    void SendUpdate();
    WWW* GetFirstRequest() const { return m_FirstRequest; }
    WWW* GetUpdateRequest() const { return m_UpdateRequest; }

    // Called by the platform's fetch.
    void SetAdvertisingIdentifier(const char* identifier, bool limitAdTracking);
    void SetResult(uint8_t result);

    // Drops the pending identifier request and the listeners still waiting,
    // and releases both report requests.
    void ReleaseRequests();
    bool IsRequestPending() const;
    size_t GetWaitingListenerCount() const;

private:
    void NotifyListenersLocked();
    void Post(const char* path, const std::string& body, WWW*& request);

    mutable Mutex m_Mutex;
    IdentifierFetch m_Fetch;
    Clock m_Clock;
    EngineString m_Identifier;
    uint8_t m_LimitAdTracking;
    uint8_t m_Result;
    double m_RequestStartTime;
    bool m_RequestPending;
    std::vector<IAdsIdListener*> m_Listeners;
    HardwareReportSettings m_Settings;
    EngineString m_Report;
    WWW* m_FirstRequest = nullptr;
    WWW* m_UpdateRequest = nullptr;
};

// Form escaping of report values: a space becomes "+"; control bytes, bytes
// above 0x7E and the characters @&;:<>=?"'/\!#%+ become "%" and two
// lower-case hex digits.
std::string EscapeStatsValue(const std::string& value);
// The renderer version without the driver text and the character before it,
// when the driver occurs at index 2 or later.
std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver);
// MD5 (32 lower-case hex digits) of the prefix and the facts that identify
// the device and its renderer.
std::string HardwareStatsHash(const std::string& prefix, const HardwareReportFacts& facts);
// The first report's body and the update report's body ("&..." throughout).
std::string BuildHardwareReport(const HardwareReportSettings& settings, const HardwareReportFacts& facts);
std::string BuildHardwareUpdateReport(const HardwareReportSettings& settings);
// The facts of this device and its graphics capability record.
HardwareReportFacts CollectHardwareReportFacts();

// The pause callback: with analytics on, a resume at or after the due time
// sends the update; the due time then becomes now + 1800 s.
void HardwareStatsPauseCallback(bool paused);
// Tests: other services (null restores the engine's), the due time, and a
// reset of the registration.
void SetHardwareReportServices(const HardwareReportServices* services);
int64_t GetHardwareStatsDueTime();
void ResetHardwareReporterRegistration();

// The process's reporter, destroyed at exit.
HardwareInfoReporter& GetHardwareInfoReporter();
// Releases both requests and removes the pause callback.
void ReleaseHardwareReporterRequests(HardwareInfoReporter& reporter);
// This host has no advertising identifier: always false, nothing filled.
bool GetAdvertisingIdentifierString(HardwareInfoReporter& reporter);
