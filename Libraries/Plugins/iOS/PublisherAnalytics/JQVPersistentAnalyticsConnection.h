#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UIApplication.h"

class JQVBackendConnection;
class JQVBackendResponse;

// Turns analytics events into signed requests, sends them while posting is
// allowed and keeps every request not yet answered with success: those made
// in this run in the outbound queue, those re-made from backlog files in the
// backlog queue. saveQueue writes both to a backlog file (when the
// application goes to the background or ends); restoreBacklogQueue reads one
// file at a time back and sends it.
// Thread safety: every call and every answer comes on the main thread. Each
// queue has a lock of its own (never held together), held while the queue is
// searched, changed or walked to start sending.
class JQVPersistentAnalyticsConnection : public std::enable_shared_from_this<JQVPersistentAnalyticsConnection>
{
public:
    typedef std::shared_ptr<JQVBackendResponse> Response;

    static constexpr const char* kSessionIdentifierKey = "SessionIdentifer";
    static constexpr const char* kFirstTimeUserKey = "JQVFirstTimeUser";
    static constexpr double kSameRunFlushDelay = 5.0;

    // Null (with the logged failure) without a back-end connection. The new
    // connection becomes the shared one.
    static std::shared_ptr<JQVPersistentAnalyticsConnection> InitWithBackendConnection(
        std::shared_ptr<JQVBackendConnection> backendConnection);
    // The most recently created connection still alive, or null.
    static std::shared_ptr<JQVPersistentAnalyticsConnection> SharedAnalyticsConnection();

    Response AnalyticsEvent(const std::string& method);
    // Null context: "data" is the empty text, still sent.
    Response AnalyticsEvent(const std::string& method, const PropertyListValue* context);
    Response AnalyticsEvent(const std::string& method, const PropertyListValue* context,
        const PropertyListValue* fields);
    Response AnalyticsStart(const std::string& method);
    // Only the first call in the process sends; null afterwards.
    Response AnalyticsEnd(const std::string& method);

    void FlushQueue();
    void SaveQueue();
    void RestoreBacklogQueue();
    void CheckForBackgroundTask();

    bool CanPost() const { return m_CanPost; }
    void SetCanPost(bool canPost) { m_CanPost = canPost; }
    UIApplication::BackgroundTaskIdentifier GetBackgroundTaskIdentifier() const { return m_BackgroundTask; }
    void SetBackgroundTaskIdentifier(UIApplication::BackgroundTaskIdentifier identifier)
    {
        m_BackgroundTask = identifier;
    }

    const std::string& GetSessionID() const { return m_SessionID; }
    const std::shared_ptr<JQVBackendConnection>& GetBackendConnection() const { return m_Backend; }
    std::vector<Response> GetOutboundQueue() const;
    std::vector<Response> GetBacklogQueue() const;

    // Tests: forgets that the end event was sent.
    static void ResetProcessState();

private:
    JQVPersistentAnalyticsConnection() = default;
    void Send(const Response& response);
    void HandleReturnResponse(const Response& response);
    void AddResponseToOutboundQueue(const Response& response);
    bool BackgroundTaskRunning() const { return m_BackgroundTask != UIApplication::kInvalidBackgroundTask; }

    std::shared_ptr<JQVBackendConnection> m_Backend;
    std::string m_SessionID;
    mutable std::recursive_mutex m_OutboundLock;
    std::vector<Response> m_OutboundQueue;  // guarded by m_OutboundLock
    mutable std::recursive_mutex m_BacklogLock;
    std::vector<Response> m_BacklogQueue;  // guarded by m_BacklogLock
    bool m_CanPost = false;
    UIApplication::BackgroundTaskIdentifier m_BackgroundTask = UIApplication::kInvalidBackgroundTask;
};
