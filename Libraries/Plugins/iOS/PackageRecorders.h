#pragma once

#include <mutex>
#include <string>
#include <vector>

// The published packages that the pass-through bridges hand their calls to
// (crash reporting, install attribution, audience measurement) are
// in-process recorders on this host: each call is kept, in order, and
// nothing is sent anywhere. Secrets are kept for the package (as the real
// ones keep them) but never logged nor shown in a call's description.
// Thread safety: any thread (one lock).
class PackageRecorders
{
public:
    struct Call
    {
        // "crash.start", "attribution.identifiers", "attribution.info",
        // "attribution.beacons", "attribution.monitor", "measurement.census".
        std::string operation;
        // The call's arguments without its secret, joined by ", ".
        std::string description;
    };

    static PackageRecorders& Get();

    void Record(std::string operation, std::string description);
    std::vector<Call> GetCalls() const;
    void Clear();

    // The crash-reporting manager's start-up values (the secret stays here).
    void SetCrashReportSecret(std::string secret);
    bool HasCrashReportSecret() const;

private:
    mutable std::mutex m_Lock;
    std::vector<Call> m_Calls;
    std::string m_CrashReportSecret;
};
