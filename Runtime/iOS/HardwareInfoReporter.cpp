/*
 * Builds form-encoded reports about the device, its graphics capabilities and the application,
 * posts them to a configured statistics service, and holds listeners waiting for an advertising
 * identifier. Send registers the reporter in s_Registered together with a pause callback, then
 * posts the first report once, guarded by a stored preference. Later resumes go through that
 * callback to SendUpdate, spaced by s_DueTime. Both report paths read m_Settings, so
 * SetReportSettings has to come before Send. The text of each report is kept in m_Report before
 * posting, so it can be read even when no request was made.
 */
#include "Runtime/iOS/HardwareInfoReporter.h"

#include <cstring>
#include <ctime>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Settings.h"
#include "Runtime/Export/WebRequest/WWW.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/Managers/PlatformCode.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/iOS/IOSUtilities.h"

// Null arguments are replaced here, so the other methods call m_Fetch and m_Clock without a check.
// m_Result starts at 0, so Collect answers true until SetResult stores 1.
HardwareInfoReporter::HardwareInfoReporter(IdentifierFetch fetch, Clock clock)
    : m_Fetch(fetch != nullptr ? fetch : static_cast<IdentifierFetch>(&GetAdvertisingIdentifierString)),
      m_Clock(clock != nullptr ? clock : GetTimeSinceStartup), m_LimitAdTracking(0), m_Result(0),
      m_RequestStartTime(0.0), m_RequestPending(false)
{
}

HardwareInfoReporter::~HardwareInfoReporter() = default;

bool HardwareInfoReporter::Collect(IAdsIdListener* listener)
{
    MutexAutoLock lock(m_Mutex);
    // A null listener adds nothing to the list, but the call still drives the request below.
    if (listener != nullptr)
        m_Listeners.push_back(listener);
    const double now = m_Clock();
    // The limit itself still counts as pending: with a start at 10.0, a call at 130.0 gives 120
    // and tells the listeners, while a call at 130.5 drops the request and fetches again.
    if (m_RequestPending && now - m_RequestStartTime <= kRequestTimeoutSeconds)
    {
        // The listeners get whatever identifier is stored at this moment, which is empty if none
        // has been set.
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
            // The listener stays queued. Nothing tells it when the identifier arrives; a later
            // Collect does, unless ReleaseRequests drops it first.
            m_RequestPending = true;
            m_RequestStartTime = now;
        }
    }
    return m_Result != 1;
}

// The caller must hold m_Mutex, as Collect does. A listener that was added twice is told twice.
void HardwareInfoReporter::NotifyListenersLocked()
{
    std::vector<IAdsIdListener*> listeners;
    // The list is emptied before the first call, so a registration is used up once and a later
    // Collect does not tell it again.
    listeners.swap(m_Listeners);
    for (IAdsIdListener* listener : listeners)
        listener->OnAdvertisingIdentifier(*this, m_Identifier.c_str(), m_LimitAdTracking != 0);
}

// Only stores the values; the waiting listeners hear of them through the next Collect that
// notifies. A null identifier is kept as an empty string.
void HardwareInfoReporter::SetAdvertisingIdentifier(const char* identifier, bool limitAdTracking)
{
    MutexAutoLock lock(m_Mutex);
    m_Identifier = identifier != nullptr ? identifier : "";
    m_LimitAdTracking = limitAdTracking ? 1 : 0;
}

// Of all values only 1 changes what Collect answers, from true to false.
void HardwareInfoReporter::SetResult(uint8_t result)
{
    MutexAutoLock lock(m_Mutex);
    m_Result = result;
}

// The listeners dropped here are not told anything. The identifier, the settings and the last
// report text stay as they are.
void HardwareInfoReporter::ReleaseRequests()
{
    MutexAutoLock lock(m_Mutex);
    m_RequestPending = false;
    m_Listeners.clear();
    // Walks the addresses of the two members, so each pointer can be set to null after its
    // release. A second call then finds null and releases nothing twice.
    for (WWW** request : {&m_FirstRequest, &m_UpdateRequest})
    {
        if (*request != nullptr)
            (*request)->Release();
        *request = nullptr;
    }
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

// Returns a copy made under the lock, so the caller can read it without holding m_Mutex.
HardwareReportSettings HardwareInfoReporter::GetReportSettings() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Settings;
}

namespace
{
constexpr int64_t kUpdateIntervalSeconds = 1800;

// The bits of the capability record the report carries. The texture and
// render-texture positions are the report format's; which Boolean fills each
// general bit (from 4 up) and the two device bits of "&flags=" is ours.
constexpr int kTextureFormatBits[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
// The position in the table decides the reported bit and the value is the index into the support
// array, so reordering entries changes what the report says.
constexpr int kRenderTextureFormatBits[] = {1, 3, 2, 11, 8, 14, 13};
// Entry i is reported as 4 << i, from 4 for the first entry to 0x2000 for the twelfth. New entries
// belong at the end, or the later bits shift.
constexpr bool GraphicsCaps::* kGeneralCapabilityBits[] = {&GraphicsCaps::hasRenderToTexture,
    &GraphicsCaps::hasRenderToCubemap, &GraphicsCaps::hasDepthTextures, &GraphicsCaps::hasStencil,
    &GraphicsCaps::hasInstancing, &GraphicsCaps::hasComputeShaders, &GraphicsCaps::has3DTextures,
    &GraphicsCaps::hasSRGBReadWrite, &GraphicsCaps::hasNativeShadowMap, &GraphicsCaps::hasMultiSample,
    &GraphicsCaps::hasAnisoFilter, &GraphicsCaps::hasTimerQuery};
// Bit 0x40 of "&gfxflags=" is the render-target count (more than one) in
// place of a Boolean.
constexpr int kRenderTargetCountBitIndex = 2;
// The two device bits of "&flags=": 0x1000000 and 0x2000000.
constexpr bool GraphicsCaps::* kDeviceFlagBits[] = {&GraphicsCaps::hasTransformFeedback, &GraphicsCaps::hasHalfFloatVertices};
// The two build flags of the low "&flags=" bits: a development build, and
// a build for the simulator; neither exists in this system's builds.
constexpr bool kDevelopmentBuild = false;
constexpr bool kDeviceBuild = true;

// All members start null, which makes PostFunction, Now and Interactive use the engine's own
// functions.
HardwareReportServices s_Services = {};
// Borrowed, not owned: the reporter whose Send ran first. The pause callback takes no object, so
// it finds the reporter through this pointer.
HardwareInfoReporter* s_Registered = nullptr;
// In seconds of Now(). At 0, the first resume is already due.
int64_t s_DueTime = 0;

WWW* PostReport(const std::string& url, const std::string& body)
{
    WWWHeaders headers;
    // Matches the key=value pairs joined by "&" that AppendField puts together.
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    return WWW::Create(url.c_str(), body.data(), int(body.size()), headers);
}

int64_t SecondsSince1970()
{
    return int64_t(std::time(nullptr));
}

// Takes no arguments and returns a pointer to the posting function, either the installed one or
// PostReport.
WWW* (*PostFunction())(const std::string&, const std::string&)
{
    return s_Services.post != nullptr ? s_Services.post : &PostReport;
}

int64_t Now()
{
    return s_Services.now != nullptr ? s_Services.now() : SecondsSince1970();
}

bool Interactive()
{
    return s_Services.isInteractive != nullptr ? s_Services.isInteractive() : IsInteractiveSession();
}

// 1, plus bit i + 1 for each format formats[i] that `supported` marks.
template<size_t N>
int FormatSupportBits(const bool* supported, const int (&formats)[N])
{
    // Starting from 1 keeps the field nonzero even when no format is supported. With the
    // render-texture table and support for formats 1 and 2 (positions 0 and 2) the result is 1 | 2
    // | 8 = 11. `supported` must reach the largest index in the table, 57 for textures.
    int bits = 1;
    for (size_t i = 0; i < N; ++i)
        if (supported[formats[i]])
            bits |= 2 << i;
    return bits;
}

int GeneralCapabilityBits(const GraphicsCaps& caps)
{
    // Bit 2: the device runs GLSL programs (shader model 3 or above).
    int bits = 1 | (caps.shaderCaps >= 30 ? 2 : 0);
    for (size_t i = 0; i < sizeof(kGeneralCapabilityBits) / sizeof(kGeneralCapabilityBits[0]); ++i)
    {
        // At index 2 the bit, 4 << 2 = 0x10, comes from maxMRTs and the table's entry there is not
        // read. With shaderCaps 30, maxMRTs 4 and only hasStencil set, the total is 1 + 2 + 16 +
        // 32 = 51.
        const bool set = int(i) == kRenderTargetCountBitIndex ? caps.maxMRTs > 1 : caps.*kGeneralCapabilityBits[i];
        if (set)
            bits |= 4 << i;
    }
    return bits;
}

// With the two build constants as they stand, the part that does not depend on the device is 1 |
// 64 | 2048 | 0x40000000 = 0x40000841. The highest bit used is bit 30, so the int stays positive
// and Decimal prints no minus sign.
int BuildAndDeviceBits(const GraphicsCaps& caps)
{
    int bits = kDevelopmentBuild ? 2 : 1;
    if (!kDeviceBuild)
        bits |= 8;
    bits |= 64 | 2048;
    if (caps.*kDeviceFlagBits[0])
        bits |= 0x1000000;
    if (caps.*kDeviceFlagBits[1])
        bits |= 0x2000000;
    return bits | 0x40000000;
}

// The key brings its own "&" and "=", and the value goes in untouched, so any escaping has to be
// done by the caller.
void AppendField(std::string& body, const char* key, const std::string& value)
{
    body.append(key).append(value);
}

std::string Decimal(int64_t value)
{
    return std::to_string(value);
}

// Without a screen manager the text is "0 x 0". The spaces turn into "+" once the caller escapes
// it, as in "1920+x+1080".
std::string ScreenText()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const unsigned width = screen != nullptr ? unsigned(screen->GetWidth()) : 0u;
    const unsigned height = screen != nullptr ? unsigned(screen->GetHeight()) : 0u;
    return FormatString("%u x %u", width, height).c_str();
}
}

std::string EscapeStatsValue(const std::string& value)
{
    static const char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    std::string out;
    out.reserve(value.size());
    // Reading bytes as unsigned makes 0xE9 come out as "%e9"; as a signed char it would be
    // negative and fail the range tests. For example "a/b c" becomes "a%2fb+c".
    for (unsigned char byte : value)
    {
        // The range test runs before strchr, which would otherwise match a zero byte against the
        // terminator of kEscaped. A literal "+" is escaped, so it stays distinct from a space.
        if (byte == ' ')
            out += '+';
        else if (byte < 0x20 || byte > 0x7E || std::strchr(kEscaped, byte) != nullptr)
            out += FormatString("%%%02x", unsigned(byte)).c_str();
        else
            out += char(byte);
    }
    return out;
}

std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver)
{
    // An empty driver would be found at index 0, and a longer one cannot occur in the version, so
    // both return the version unchanged.
    if (driver.empty() || driver.size() > version.size())
        return version;
    const size_t at = version.find(driver);
    if (at == std::string::npos || at < 2)
        return version;
    std::string result = version;
    // Removes the separator along with the driver: in "4.1 drv7" with driver "drv7" the match is
    // at 4, so five characters go from index 3 and "4.1" remains. Text after the driver is kept,
    // and only the first occurrence is removed.
    result.erase(at - 1, driver.size() + 1);
    return result;
}

// The parts are joined without separators in a fixed order, so changing the order or one of the
// facts gives another digest. Model and driver are not part of it.
std::string HardwareStatsHash(const std::string& prefix, const HardwareReportFacts& facts)
{
    const std::string text = prefix + facts.uuid + facts.os + facts.cpu + facts.rendererName + facts.rendererVendor +
        facts.rendererVersion;
    return ComputeMD5HexDigest(text.data(), text.size());
}

HardwareReportFacts CollectHardwareReportFacts()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    HardwareReportFacts facts;
    facts.os = GetOperatingSystemName();
    facts.cpu = GetProcessorType();
    facts.uuid = GetDeviceUniqueIdentifier();
    facts.model = GetDeviceModel();
    facts.rendererName = caps.rendererString.c_str();
    facts.rendererVendor = caps.vendorString.c_str();
    facts.driver = caps.driverVersionString.c_str();
    // Reads facts.driver, so it has to follow the line that fills it.
    facts.rendererVersion = RemoveDriverFromVersion(caps.versionString.c_str(), facts.driver);
    return facts;
}

std::string BuildHardwareReport(const HardwareReportSettings& settings, const HardwareReportFacts& facts)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ScreenManager* screen = GetScreenManagerPtr();
    std::string body;
    // The first key has no leading "&"; the others bring theirs.
    AppendField(body, "os=", EscapeStatsValue(facts.os));
    AppendField(body, "&cpu=", EscapeStatsValue(facts.cpu));
    AppendField(body, "&gfxname=", EscapeStatsValue(facts.rendererName));
    AppendField(body, "&gfxvendor=", EscapeStatsValue(facts.rendererVendor));
    AppendField(body, "&gfxversion=", EscapeStatsValue(facts.rendererVersion));
    AppendField(body, "&gfxdriver=", EscapeStatsValue(facts.driver));
    AppendField(body, "&gfxshader=", Decimal(caps.shaderCaps));
    // GetGfxDevice is reached only when a device exists; otherwise the field is left out of the
    // body instead of being sent as zero.
    if (IsGfxDevicePresent())
        AppendField(body, "&gfxapi=", Decimal(GetGfxDevice().GetRenderer()));
    AppendField(body, "&gfxtex=", Decimal(FormatSupportBits(caps.supportsTextureFormat, kTextureFormatBits)));
    AppendField(body, "&gfxrt=", Decimal(FormatSupportBits(caps.supportsRenderTextureFormat, kRenderTextureFormatBits)));
    AppendField(body, "&gfxflags=", Decimal(GeneralCapabilityBits(caps)));
    AppendField(body, "&cpucount=", Decimal(GetProcessorCount()));
    AppendField(body, "&cpufreq=", Decimal(GetProcessorFrequencyMHz()));
    AppendField(body, "&ram=", Decimal(GetPhysicalMemoryMB()));
    AppendField(body, "&vram=", Decimal(int64_t(caps.videoMemoryMB)));
    AppendField(body, "&screen=", EscapeStatsValue(ScreenText()));
    AppendField(body, "&dpi=", Decimal(screen != nullptr ? int64_t(screen->GetDPI()) : 0));
    AppendField(body, "&platform=", Decimal(GetRuntimePlatform()));
    AppendField(body, "&flags=", Decimal(BuildAndDeviceBits(caps)));
    // The digest covers the facts as collected, not the escaped text placed in the fields above.
    AppendField(body, "&hash=", HardwareStatsHash(settings.hashPrefix.c_str(), facts));
    AppendField(body, "&appId=", EscapeStatsValue(settings.bundleIdentifier.c_str()));
    AppendField(body, "&uuid=", facts.uuid);
    AppendField(body, "&model=", facts.model);
    AppendField(body, "&kemra=", kKemraVersion);
    // An unset version is sent as "0.0.0", so the field has a value in any case.
    AppendField(body, "&build=", settings.version.empty() ? "0.0.0" : settings.version.c_str());
    if (!settings.cloudProjectId.empty())
        AppendField(body, "&projectId=", settings.cloudProjectId.c_str());
    return body;
}

// Asks the system directly instead of taking HardwareReportFacts, and carries no hash and no
// graphics fields. Without a project id the body starts with "&lang=".
std::string BuildHardwareUpdateReport(const HardwareReportSettings& settings)
{
    std::string body;
    if (!settings.cloudProjectId.empty())
        AppendField(body, "&projectId=", settings.cloudProjectId.c_str());
    EngineString language;
    GetSystemLanguageCode(language, GetPlatformSystemLanguage());
    AppendField(body, "&lang=", language.c_str());
    AppendField(body, "&kemra=", kKemraVersion);
    AppendField(body, "&os=", GetOperatingSystemName());
    AppendField(body, "&appId=", EscapeStatsValue(settings.bundleIdentifier.c_str()));
    AppendField(body, "&uuid=", GetDeviceUniqueIdentifier());
    AppendField(body, "&platform=", Decimal(GetRuntimePlatform()));
    return body;
}

// The caller holds m_Mutex, since this reads m_Settings and replaces `request`, a reference to one
// of the two member pointers. `path` must not start with a slash, because one is supplied here.
void HardwareInfoReporter::Post(const char* path, const std::string& body, WWW*& request)
{
    if (request != nullptr)
        request->Release();
    // Cleared before the early return, so the member does not keep pointing at a released request
    // when no URL is set.
    request = nullptr;
    if (m_Settings.baseURL.empty())
        return;
    std::string url = m_Settings.baseURL.c_str();
    // Reading the last character is valid only because an empty URL has already returned. A base
    // with or without the final slash gives the same address.
    if (url.back() != '/')
        url += '/';
    request = PostFunction()(url + path, body);
}

void HardwareInfoReporter::Send()
{
    // Comes before the checks below, so updates on resume work even when the first report is
    // skipped. While one reporter is registered, a Send on another does not replace it.
    if (s_Registered == nullptr)
    {
        s_Registered = this;
        GlobalCallbacks::Get().pauseStateChanged.Register(&HardwareStatsPauseCallback);
    }
    MutexAutoLock lock(m_Mutex);
    if (!Interactive() || !m_Settings.submitAnalytics || GetSettingBool("StatsDone", false))
        return;
    // Set first: the first report is attempted once per installation.
    SetSettingBool("StatsDone", true);
    const std::string body = BuildHardwareReport(m_Settings, CollectHardwareReportFacts());
    m_Report = body.c_str();
    Post("HWStats.cgi", body, m_FirstRequest);
}

// Tests neither the analytics setting nor the due time; HardwareStatsPauseCallback does both
// before calling.
void HardwareInfoReporter::SendUpdate()
{
    MutexAutoLock lock(m_Mutex);
    const std::string body = BuildHardwareUpdateReport(m_Settings);
    m_Report = body.c_str();
    Post("HWStatsUpdate.cgi", body, m_UpdateRequest);
}

EngineString HardwareInfoReporter::GetReport() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Report;
}

void HardwareStatsPauseCallback(bool paused)
{
    // GetReportSettings has let go of the mutex again by the time SendUpdate locks it. With
    // analytics off the due time is left alone.
    if (s_Registered == nullptr || !s_Registered->GetReportSettings().submitAnalytics)
        return;
    const int64_t now = Now();
    if (!paused && now >= s_DueTime)
        s_Registered->SendUpdate();
    // Moves on pauses as well as resumes, so it measures time since the last change. A pause at
    // 1000 sets 2800: a resume at 2900 sends and sets 4700, while one at 2000 sends nothing and
    // sets 3800.
    s_DueTime = now + kUpdateIntervalSeconds;
}

void SetHardwareReportServices(const HardwareReportServices* services)
{
    // The struct is copied, so the caller's need not outlive the call; the functions it points to
    // must.
    s_Services = services != nullptr ? *services : HardwareReportServices{};
}

int64_t GetHardwareStatsDueTime()
{
    return s_DueTime;
}

void ResetHardwareReporterRegistration()
{
    GlobalCallbacks::Get().pauseStateChanged.Unregister(&HardwareStatsPauseCallback);
    s_Registered = nullptr;
    // Back to 0, so the next registered reporter sends its update on its first resume.
    s_DueTime = 0;
}

HardwareInfoReporter& GetHardwareInfoReporter()
{
    // Built on the first call; the language makes that initialization happen once even with
    // several threads.
    static HardwareInfoReporter s_Reporter;
    return s_Reporter;
}

void ReleaseHardwareReporterRequests(HardwareInfoReporter& reporter)
{
    reporter.ReleaseRequests();
    GlobalCallbacks::Get().pauseStateChanged.Unregister(&HardwareStatsPauseCallback);
    // Lets a later Send register again and keeps the pointer from outliving the reporter. The due
    // time is kept, unlike in ResetHardwareReporterRegistration.
    if (s_Registered == &reporter)
        s_Registered = nullptr;
}

// The false answer takes Collect into its pending branch, so listeners are told by another Collect
// within the next 120 seconds.
bool GetAdvertisingIdentifierString(HardwareInfoReporter&)
{
    return false;
}
