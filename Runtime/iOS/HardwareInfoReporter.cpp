#include "Runtime/iOS/HardwareInfoReporter.h"

#include <sys/utsname.h>

#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

HardwareInfoReporter::HardwareInfoReporter(IdentifierFetch fetch, Clock clock)
    : m_Fetch(fetch != nullptr ? fetch : GetAdvertisingIdentifierString),
      m_Clock(clock != nullptr ? clock : GetTimeSinceStartup), m_LimitAdTracking(0), m_Result(0),
      m_RequestStartTime(0.0), m_RequestPending(false)
{
}

HardwareInfoReporter::~HardwareInfoReporter() = default;

bool HardwareInfoReporter::Collect(IAdsIdListener* listener)
{
    MutexAutoLock lock(m_Mutex);
    if (listener != nullptr)
        m_Listeners.push_back(listener);
    const double now = m_Clock();
    if (m_RequestPending && now - m_RequestStartTime <= kRequestTimeoutSeconds)
    {
        NotifyListenersLocked();
    }
    else
    {
        m_RequestPending = false;
        if (m_Fetch(*this))
        {
            NotifyListenersLocked();
        }
        else
        {
            m_RequestPending = true;
            m_RequestStartTime = now;
        }
    }
    return m_Result != 1;
}

void HardwareInfoReporter::NotifyListenersLocked()
{
    std::vector<IAdsIdListener*> listeners;
    listeners.swap(m_Listeners);
    for (IAdsIdListener* listener : listeners)
        listener->OnAdvertisingIdentifier(*this, m_Identifier.c_str(), m_LimitAdTracking != 0);
}

void HardwareInfoReporter::SetAdvertisingIdentifier(const char* identifier, bool limitAdTracking)
{
    MutexAutoLock lock(m_Mutex);
    m_Identifier = identifier != nullptr ? identifier : "";
    m_LimitAdTracking = limitAdTracking ? 1 : 0;
}

void HardwareInfoReporter::SetResult(uint8_t result)
{
    MutexAutoLock lock(m_Mutex);
    m_Result = result;
}

void HardwareInfoReporter::ReleaseRequests()
{
    MutexAutoLock lock(m_Mutex);
    m_RequestPending = false;
    m_Listeners.clear();
}

bool HardwareInfoReporter::IsRequestPending() const
{
    MutexAutoLock lock(m_Mutex);
    return m_RequestPending;
}

size_t HardwareInfoReporter::GetWaitingListenerCount() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Listeners.size();
}

void HardwareInfoReporter::SetReportSettings(const HardwareReportSettings& settings)
{
    MutexAutoLock lock(m_Mutex);
    m_Settings = settings;
}

namespace
{
void AppendLine(EngineString& report, const char* key, const EngineString& value)
{
    report.append(key).append("=").append(value).append("\n");
}
}

void HardwareInfoReporter::Send()
{
    MutexAutoLock lock(m_Mutex);
    if (!m_Settings.submitAnalytics)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    struct utsname system = {};
    uname(&system);

    EngineString report;
    AppendLine(report, "os", FormatString("%s %s", system.sysname, system.release));
    AppendLine(report, "cpu", EngineString(system.machine));
    AppendLine(report, "cpu_count", FormatString("%d", GetProcessorCount()));
    AppendLine(report, "gfx_name", caps.rendererString);
    AppendLine(report, "gfx_vendor", caps.vendorString);
    AppendLine(report, "gfx_version", caps.versionString);
    AppendLine(report, "gfx_vendor_id", FormatString("%d", caps.vendorID));
    AppendLine(report, "gfx_device_id", FormatString("%d", caps.rendererID));
    AppendLine(report, "gfx_shader", FormatString("%d", caps.shaderCaps));
    AppendLine(report, "gfx_vram", FormatString("%d", int(caps.videoMemoryMB)));
    AppendLine(report, "app_version", m_Settings.version);
    AppendLine(report, "bundle_id", m_Settings.bundleIdentifier);
    AppendLine(report, "cloud_project_id", m_Settings.cloudProjectId);
    m_Report = report;

    if (m_Settings.endpoint.empty())
        return;
    // Posting needs the web-request transport, which this build does not have yet.
    LogWarning(FormatString("Hardware report not sent to '%s': no web transport in this build",
        m_Settings.endpoint.c_str()));
}

EngineString HardwareInfoReporter::GetReport() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Report;
}

HardwareInfoReporter& GetHardwareInfoReporter()
{
    static HardwareInfoReporter s_Reporter;
    return s_Reporter;
}

void ReleaseHardwareReporterRequests(HardwareInfoReporter& reporter)
{
    reporter.ReleaseRequests();
}

bool GetAdvertisingIdentifierString(HardwareInfoReporter&)
{
    return false;
}
