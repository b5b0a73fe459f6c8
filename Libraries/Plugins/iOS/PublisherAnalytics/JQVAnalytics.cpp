/*
 * Keeps one process-wide analytics client and turns calls and application notifications into
 * events on its connections. InitWithURL builds the back-end connection, wraps it in the
 * persistent connection and only then publishes the client. Named events pass the
 * restricted-tracking switch and go to the persistent connection; the notification handlers send
 * the lifecycle events and also restore or save that connection's queue. Push tokens leave over a
 * separate connection made on first use. Event methods do nothing while the persistent connection
 * is missing, so a client whose set-up failed can still be called.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDIIDAHelper.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVJSON.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVPersistentAnalyticsConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"

namespace
{
// Destroyed only by Cleanup: a static destructor would run after main while
// request threads may still hand answers to the main thread.
JQVAnalytics* s_Shared = nullptr;
// Lives outside the instance, so a Cleanup followed by a new initialisation does not send the
// start event a second time in the same process.
bool s_StartLogged = false;
// Marks the first SetCanUseNetwork call of the process, which has to reach the connection even
// when its value equals the default false.
bool s_NetworkPermissionSet = false;

const char* const kRestrictedNote =
    "NOTE: \"restrictedTracking\" is set to ON, so this won't actually get posted!\n";

std::string Describe(const PropertyListValue* value)
{
    if (value == nullptr)
        return "(null)";
    return value->kind == PropertyListValue::kArray ? JQVJSON::JSONStringFromArray(value)
                                                    : JQVJSON::JSONStringFromDictionary(value);
}

// The current locale's language code ("en" of "en_GB.UTF-8"); empty for
// none, "C" and "POSIX".
std::string LocaleLanguageCode()
{
    // The variables are tried in the POSIX order of precedence. The first one that is not empty
    // decides, even when it names no language: LC_ALL "C" with LANG "de_DE" gives "".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
        {
            const std::string code = KemraLanguageFromLocale(value);
            // Cuts the region off a tag, so "pt-BR" becomes "pt". Without a hyphen, find gives
            // npos and substr keeps the whole text.
            return code.substr(0, code.find('-'));
        }
    }
    return std::string();
}
}

// Iterating as unsigned char keeps each byte at two digits: the bytes 0x0A 0xFF give "0AFF".
std::string JQVDeviceTokenText(const std::string& token)
{
    std::string text;
    char digits[3];
    for (unsigned char byte : token)
    {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        text += digits;
    }
    return text;
}

JQVAnalytics* JQVAnalytics::SharedAnalyticsManager()
{
    if (s_Shared == nullptr)
        NSLog("ERROR: JQVAnalytics needs to be initialized with one of its designated initializers, e.g. "
              "initWithURL:appKey:secret:\n");
    return s_Shared;
}

std::string JQVAnalytics::Endpoint()
{
    return PublisherSettings::Get().analyticsEndpoint;
}

JQVAnalytics* JQVAnalytics::InitWithAppKey(const std::string& key, const std::string& secret, bool useNotifications)
{
    return InitWithURL(Endpoint(), key, secret, useNotifications);
}

JQVAnalytics* JQVAnalytics::InitWithURL(const std::string& url, const std::string& key, const std::string& secret,
    bool useNotifications)
{
    if (s_Shared != nullptr)
        return s_Shared;
    JQVAnalytics* analytics = new JQVAnalytics();
    // This may register the observers before the connections exist, because each handler tests
    // m_Connection first.
    analytics->SetUseNotificationsForStandardEvents(useNotifications);
    analytics->m_Backend = JQVBackendConnection::InitWithURL(url, key, secret);
    analytics->m_Connection = JQVPersistentAnalyticsConnection::InitWithBackendConnection(analytics->m_Backend);
    if (!analytics->m_Backend)
        NSLog("ERROR: No backend connection.\n");
    // The client is published even when a connection is missing. Later callers then find an
    // instance whose event methods do nothing, and a repeated initialisation returns it without
    // another attempt.
    s_Shared = analytics;
    if (analytics->m_Connection)
        analytics->SetCanUseNetwork(true);
    else
        NSLog("ERROR: No analytics connection.\n");
    analytics->SetDIIDA();
    return s_Shared;
}

// The observer closures hold a plain `this`, so they must be unregistered before the object is
// gone; a later notification would otherwise call into freed memory.
JQVAnalytics::~JQVAnalytics()
{
    m_Delegate = nullptr;
    RemoveObservers();
}

// The global is cleared before the delete, so code that runs during destruction finds no shared
// client instead of a half-destroyed one.
void JQVAnalytics::Cleanup()
{
    JQVAnalytics* shared = s_Shared;
    s_Shared = nullptr;
    delete shared;
}

void JQVAnalytics::ResetForTests()
{
    Cleanup();
    s_StartLogged = false;
    s_NetworkPermissionSet = false;
    JQVPersistentAnalyticsConnection::ResetProcessState();
}

std::shared_ptr<JQVPersistentAnalyticsConnection> JQVAnalytics::GetConnection() const
{
    return m_Connection;
}

void JQVAnalytics::LogToConsole(const std::string& text) const
{
    if (m_DebugLogging)
        NSLog("JQVAnalytics Event:\n%s\n", text.c_str());
}

void JQVAnalytics::LogAnalyticsEvent(const std::string& name)
{
    LogToConsole(name);
    if (!m_RestrictedTracking && m_Connection)
        m_Connection->AnalyticsEvent(name);
}

void JQVAnalytics::LogAnalyticsEvent(const std::string* name, const PropertyListValue* context)
{
    // The JSON texts are built only for the console, so the whole block is skipped while debug
    // logging is off. The event itself goes out through LogContextEvent either way.
    if (m_DebugLogging)
    {
        const std::string prefix = m_RestrictedTracking ? kRestrictedNote : "";
        LogToConsole(prefix + "scope: " + (name != nullptr ? *name : "(null)") + "\ndetails: " + Describe(context));
    }
    LogContextEvent(name, context, nullptr);
}

void JQVAnalytics::LogAnalyticsEvent(const std::string* name, const PropertyListValue* context,
    const PropertyListValue* fields)
{
    if (m_DebugLogging)
    {
        const std::string prefix = m_RestrictedTracking ? kRestrictedNote : "";
        LogToConsole(prefix + "scope: " + (name != nullptr ? *name : "(null)") + "\ndetails: " + Describe(context) +
                     "\n fields: " + Describe(fields));
    }
    LogContextEvent(name, context, fields);
}

// Common end of both context forms. The restricted-tracking test sits here, after the console
// output, so a held-back event still shows up in the debug log with its note.
void JQVAnalytics::LogContextEvent(const std::string* name, const PropertyListValue* context,
    const PropertyListValue* fields)
{
    if (m_RestrictedTracking || !m_Connection)
        return;
    const std::string method = name != nullptr ? *name : "nil_scope";
    if (fields != nullptr)
        m_Connection->AnalyticsEvent(method, context, fields);
    else
        m_Connection->AnalyticsEvent(method, context);
}

// The standard events go out even under restricted tracking: they carry no
// content of the player's own.
void JQVAnalytics::LogAnalyticsEventAppStart()
{
    // The flag is set only once a connection has taken the event, so a start logged without one
    // does not use up the single chance.
    if (s_StartLogged || !m_Connection)
        return;
    LogToConsole(kAppStart);
    m_Connection->AnalyticsStart(kAppStart);
    // The backlog is restored after the start event has been handed over, so this session's start
    // is passed on before the restored events.
    m_Connection->RestoreBacklogQueue();
    s_StartLogged = true;
}

void JQVAnalytics::LogAnalyticsEventAppBackground()
{
    if (!m_Connection)
        return;
    LogToConsole(kAppBackground);
    // The expiry handler may outlive the client. A weak reference keeps it from holding the
    // connection alive after Cleanup.
    std::weak_ptr<JQVPersistentAnalyticsConnection> weakConnection = m_Connection;
    // The handler needs the identifier that BeginBackgroundTask returns only after the handler was
    // passed in. Both sides share this heap cell: the assignment fills it, the handler reads it on
    // expiry.
    auto identifier = std::make_shared<UIApplication::BackgroundTaskIdentifier>(UIApplication::kInvalidBackgroundTask);
    *identifier = UIApplication::Shared().BeginBackgroundTask([weakConnection, identifier] {
        UIApplication::Shared().EndBackgroundTask(*identifier);
        if (auto connection = weakConnection.lock())
            connection->SetBackgroundTaskIdentifier(UIApplication::kInvalidBackgroundTask);
    });
    // Passed on before the event, so the connection already knows the task when it handles the
    // event.
    m_Connection->SetBackgroundTaskIdentifier(*identifier);
    m_Connection->AnalyticsEvent(kAppBackground);
}

void JQVAnalytics::LogAnalyticsEventAppForeground()
{
    if (!m_Connection)
        return;
    LogToConsole(kAppForeground);
    m_Connection->AnalyticsEvent(kAppForeground);
    m_Connection->RestoreBacklogQueue();
}

void JQVAnalytics::LogAnalyticsEventAppQuit()
{
    if (!m_Connection)
        return;
    LogToConsole(kAppEnd);
    m_Connection->AnalyticsEnd(kAppEnd);
    // Saving comes last, so that whatever is still queued after the end event is included.
    m_Connection->SaveQueue();
}

void JQVAnalytics::FlushAnalyticsQueue()
{
    if (m_Connection)
        m_Connection->FlushQueue();
}

void JQVAnalytics::SendDeviceToken(const std::string& token, const std::string& key, const std::string& secret)
{
    PropertyListValue parameters;
    parameters.kind = PropertyListValue::kDictionary;
    // An empty token only leaves out its key; the request is still sent with the locale and the
    // usual fields.
    if (!token.empty())
        JQVSetValue(parameters, "device_token", PropertyListValue::String(JQVDeviceTokenText(token)));
    const std::string language = LocaleLanguageCode();
    if (!language.empty())
    {
        JQVSetValue(parameters, "locale", PropertyListValue::String(language));
        JQVSetValue(parameters, "locale_language", PropertyListValue::String(language));
    }
    // Later calls reuse this connection, so a different key or secret passed then has no effect.
    if (!m_TokenConnection)
        m_TokenConnection = JQVBackendConnection::InitWithURL(PublisherSettings::Get().pushEndpoint, key, secret);
    m_TokenConnection->CallRemoteMethod("save_notification", &parameters)->IgnoreReturn();
}

bool JQVAnalytics::CanUseNetwork() const
{
    // The delegate is asked on every call and its answer is not stored. When it gives none, the
    // client's own switch decides.
    if (m_Delegate != nullptr)
    {
        if (std::optional<bool> answer = m_Delegate->AnalyticsCanUseNetwork())
            return *answer;
    }
    return m_CanUseNetwork;
}

// The first call of the process stores and forwards its value without a comparison. Later calls
// are compared with CanUseNetwork, where a delegate's answer counts too, and reach the connection
// only when they differ. For example, false as the very first call is forwarded although
// m_CanUseNetwork is already false, while a second false stops at the return if no delegate
// answers.
void JQVAnalytics::SetCanUseNetwork(bool canUseNetwork)
{
    if (!s_NetworkPermissionSet)
    {
        s_NetworkPermissionSet = true;
        m_CanUseNetwork = canUseNetwork;
        if (m_Connection)
            m_Connection->SetCanPost(canUseNetwork);
    }
    if (canUseNetwork == CanUseNetwork())
        return;
    m_CanUseNetwork = canUseNetwork;
    if (m_Connection)
        m_Connection->SetCanPost(canUseNetwork);
}

void JQVAnalytics::SetUseNotificationsForStandardEvents(bool use)
{
    // A repeated true must stop here: a second set of observers would log each lifecycle event
    // twice.
    if (use == m_UseNotifications)
        return;
    m_UseNotifications = use;
    if (use)
        AddObservers();
    else
        RemoveObservers();
}

void JQVAnalytics::AddObservers()
{
    NSNotificationCenter& center = NSNotificationCenter::Default();
    // Pairs each notification with the member function that handles it, so one loop can register
    // them all. A new lifecycle event needs a row here and a handler without parameters.
    const struct
    {
        const char* name;
        void (JQVAnalytics::*handler)();
    } kObservations[] = {
        {kUIApplicationDidFinishLaunchingNotification, &JQVAnalytics::LogAnalyticsEventAppStart},
        {kUIApplicationWillTerminateNotification, &JQVAnalytics::LogAnalyticsEventAppQuit},
        {kUIApplicationDidEnterBackgroundNotification, &JQVAnalytics::LogAnalyticsEventAppBackground},
        {kUIApplicationWillEnterForegroundNotification, &JQVAnalytics::LogAnalyticsEventAppForeground},
    };
    for (const auto& observation : kObservations)
    {
        auto handler = observation.handler;
        // The token is the only handle to the registration, and RemoveObservers depends on finding
        // it in this list.
        m_ObserverTokens.push_back(
            center.AddObserver(observation.name, nullptr, [this, handler](const NSNotification&) { (this->*handler)(); }));
    }
}

void JQVAnalytics::RemoveObservers()
{
    for (int token : m_ObserverTokens)
        NSNotificationCenter::Default().RemoveObserver(token);
    m_ObserverTokens.clear();
}

// Needs the back end, so InitWithURL calls it after m_Backend is set. The identifier is passed on
// as read, and the connection transforms it before keeping it. Without one, nothing is set and
// requests go out without that field.
void JQVAnalytics::SetDIIDA()
{
    if (!m_Backend)
        return;
    if (std::optional<std::string> identifier = JQVDIIDAHelper::GetDIIDAFromHelper())
        m_Backend->SetAdvertisingID(*identifier);
}
