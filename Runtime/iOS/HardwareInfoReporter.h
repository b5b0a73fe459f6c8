#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"

class HardwareInfoReporter;

// Told the advertising identifier once it is known.
class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() {}
    virtual void OnAdvertisingIdentifier(HardwareInfoReporter& reporter, const char* identifier,
        bool limitAdTracking) = 0;
};

// What the report takes from the build and player settings.
struct HardwareReportSettings
{
    // The report is built only when this is set.
    bool submitAnalytics = false;
    EngineString version;           // the build settings' "m_Version"
    EngineString bundleIdentifier;  // the player settings' "bundleIdentifier"
    EngineString cloudProjectId;    // the player settings' "cloudProjectId"
    // Where the report would be posted. Empty in this system: the report is
    // built but nothing leaves the machine.
    EngineString endpoint;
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

    // Builds the report from the device, the graphics capabilities and the
    // settings, when the settings allow it. With an empty endpoint the
    // report is kept (GetReport) but not sent.
    void Send();
    void SetReportSettings(const HardwareReportSettings& settings);
    EngineString GetReport() const;

    // Called by the platform's fetch.
    void SetAdvertisingIdentifier(const char* identifier, bool limitAdTracking);
    void SetResult(uint8_t result);

    // Drops the pending request and the listeners still waiting.
    void ReleaseRequests();
    bool IsRequestPending() const;
    size_t GetWaitingListenerCount() const;

private:
    void NotifyListenersLocked();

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
};

// The process's reporter, destroyed at exit.
HardwareInfoReporter& GetHardwareInfoReporter();
void ReleaseHardwareReporterRequests(HardwareInfoReporter& reporter);
// This host has no advertising identifier: always false, nothing filled.
bool GetAdvertisingIdentifierString(HardwareInfoReporter& reporter);
