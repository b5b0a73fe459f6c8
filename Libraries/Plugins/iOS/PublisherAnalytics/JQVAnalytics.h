#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

class JQVBackendConnection;
class JQVPersistentAnalyticsConnection;

// Asked whether the analytics may use the network; a delegate that answers
// (a value) overrides the client's own switch.
class JQVAnalyticsDelegate
{
public:
    virtual ~JQVAnalyticsDelegate() = default;
    virtual std::optional<bool> AnalyticsCanUseNetwork() { return std::nullopt; }
};

// The process-wide analytics client: logs named events (with or without a
// context), the application's start, background, foreground and end, and
// carries the switches that decide what is sent (network permission,
// restricted tracking, debug logging). It owns the back-end connection that
// signs, the persistent connection that queues and keeps the backlog, and the
// connection that registers push tokens.
// Lifetime: made by the first initialisation, destroyed by Cleanup at the
// application's end (never by a static destructor, which would run while
// HTTP threads may still report).
// Thread safety: main thread only; background-task expiry runs there too.
class JQVAnalytics
{
public:
    static constexpr const char* kAppStart = "app_start";
    static constexpr const char* kAppEnd = "app_end";
    static constexpr const char* kAppForeground = "app_foreground";
    static constexpr const char* kAppBackground = "app_background";

    // The shared instance, or null with the logged error before the first
    // initialisation.
    static JQVAnalytics* SharedAnalyticsManager();
    // The default service endpoint (a setting).
    static std::string Endpoint();

    static JQVAnalytics* InitWithAppKey(const std::string& key, const std::string& secret,
        bool useNotifications = true);
    // Makes the shared instance; once one exists it is answered unchanged
    // (a second initialisation keeps the first credentials).
    static JQVAnalytics* InitWithURL(const std::string& url, const std::string& key, const std::string& secret,
        bool useNotifications = true);
    // Tears the shared instance down (the application's clean-up).
    static void Cleanup();
    // Tests: Cleanup, and forgets the once-per-process flags (start logged,
    // network permission set, end sent).
    static void ResetForTests();

    void LogAnalyticsEvent(const std::string& name);
    // A null name is sent as "nil_scope".
    void LogAnalyticsEvent(const std::string* name, const PropertyListValue* context);
    void LogAnalyticsEvent(const std::string* name, const PropertyListValue* context, const PropertyListValue* fields);
    void LogAppStart() { LogAnalyticsEventAppStart(); }
    void LogAnalyticsEventAppStart();
    void LogAnalyticsEventAppBackground();
    void LogAnalyticsEventAppForeground();
    void LogAnalyticsEventAppQuit();
    void FlushAnalyticsQueue();

    // Registers a push token with the push service over `tokenConnection`,
    // made on first use with the push endpoint and these credentials, and
    // kept; the answer is ignored.
    void SendDeviceToken(const std::string& token, const std::string& key, const std::string& secret);

    bool CanUseNetwork() const;
    void SetCanUseNetwork(bool canUseNetwork);
    bool GetUseNotificationsForStandardEvents() const { return m_UseNotifications; }
    void SetUseNotificationsForStandardEvents(bool use);
    bool GetRestrictedTracking() const { return m_RestrictedTracking; }
    void SetRestrictedTracking(bool restricted) { m_RestrictedTracking = restricted; }
    bool GetDebugLogging() const { return m_DebugLogging; }
    void SetDebugLogging(bool debugLogging) { m_DebugLogging = debugLogging; }
    JQVAnalyticsDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(JQVAnalyticsDelegate* delegate) { m_Delegate = delegate; }
    void SetDIIDA();
    void LogToConsole(const std::string& text) const;

    const std::shared_ptr<JQVBackendConnection>& GetBackend() const { return m_Backend; }
    std::shared_ptr<JQVPersistentAnalyticsConnection> GetConnection() const;
    const std::shared_ptr<JQVBackendConnection>& GetTokenConnection() const { return m_TokenConnection; }

    ~JQVAnalytics();

private:
    JQVAnalytics() = default;
    void AddObservers();
    void RemoveObservers();
    void LogContextEvent(const std::string* name, const PropertyListValue* context, const PropertyListValue* fields);

    std::shared_ptr<JQVBackendConnection> m_Backend;
    std::shared_ptr<JQVPersistentAnalyticsConnection> m_Connection;
    std::shared_ptr<JQVBackendConnection> m_TokenConnection;
    JQVAnalyticsDelegate* m_Delegate = nullptr;
    bool m_CanUseNetwork = false;
    bool m_UseNotifications = false;
    bool m_RestrictedTracking = false;
    bool m_DebugLogging = false;
    std::vector<int> m_ObserverTokens;
};

// The token's bytes as upper-case hexadecimal, two digits per byte.
std::string JQVDeviceTokenText(const std::string& token);
