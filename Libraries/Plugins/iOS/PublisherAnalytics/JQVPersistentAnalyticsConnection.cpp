/*
 * Makes a response object for each event through the back-end connection, sends it if posting is
 * allowed and puts it in the outbound queue. Answers come back through HandleReturnResponse, which
 * removes a successful response from the queue that holds it; a failed one stays for a later flush
 * or save. SaveQueue moves both queues into a backlog file, and RestoreBacklogQueue turns a stored
 * file back into requests. When the last backlog request is answered, the restore runs again, so
 * the files drain one after another. Saving also ends the background task if one is running.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVPersistentAnalyticsConnection.h"

#include <algorithm>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBacklogManager.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVClock.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVJSON.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/PlayerPrefs.h"

namespace
{
// Weak, so that being the shared connection does not keep it alive; its owners decide that.
std::weak_ptr<JQVPersistentAnalyticsConnection> s_Shared;
// Belongs to the process, not to a connection: a second connection does not send the end event
// again.
bool s_EndSent = false;

// Gives null both for a missing key and for a value that is not a string. The pointer leads into
// params and is valid only while that value stays unchanged.
const std::string* TextParameter(const PropertyListValue& params, const char* key)
{
    const PropertyListValue* value = params.Find(key);
    return value != nullptr && value->kind == PropertyListValue::kString ? &value->text : nullptr;
}

// Two missing texts count as equal; a missing one never equals a present one, not even an empty
// one.
bool SameText(const std::string* a, const std::string* b)
{
    return a != nullptr && b != nullptr ? *a == *b : a == b;
}

// The same event made twice within one second: same method, same stamp and,
// when the new one has a context, the same context.
bool IsDuplicate(const PropertyListValue& queued, const PropertyListValue& added)
{
    if (!SameText(TextParameter(queued, "method"), TextParameter(added, "method")) ||
        !SameText(TextParameter(queued, "timestamp"), TextParameter(added, "timestamp")))
        return false;
    // The test is one-sided: an added event without "data" matches a queued one that has it, while
    // an added event with "data" does not match a queued one without.
    const PropertyListValue* data = added.Find("data");
    return data == nullptr || SameText(TextParameter(queued, "data"), TextParameter(added, "data"));
}

// Compares pointers, not contents, so only this very response is removed. The caller holds the
// queue's lock. found is overwritten on each call, also with false.
void EraseResponse(std::vector<JQVPersistentAnalyticsConnection::Response>& queue,
    const JQVPersistentAnalyticsConnection::Response& response, bool& found)
{
    auto it = std::find(queue.begin(), queue.end(), response);
    found = it != queue.end();
    if (found)
        queue.erase(it);
}
}

std::shared_ptr<JQVPersistentAnalyticsConnection> JQVPersistentAnalyticsConnection::InitWithBackendConnection(
    std::shared_ptr<JQVBackendConnection> backendConnection)
{
    if (!backendConnection)
    {
        NSLog("FAIL: initWithBackendConnection: called with a nil parameter!\n");
        return nullptr;
    }
    // The constructor is private, so make_shared could not reach it.
    std::shared_ptr<JQVPersistentAnalyticsConnection> connection(new JQVPersistentAnalyticsConnection());
    connection->m_Backend = std::move(backendConnection);
    connection->m_SessionID = connection->m_Backend->GetSessionID();
    s_Shared = connection;
    return connection;
}

std::shared_ptr<JQVPersistentAnalyticsConnection> JQVPersistentAnalyticsConnection::SharedAnalyticsConnection()
{
    return s_Shared.lock();
}

void JQVPersistentAnalyticsConnection::ResetProcessState()
{
    s_EndSent = false;
}

void JQVPersistentAnalyticsConnection::Send(const Response& response)
{
    // A pending answer must not prolong the connection's life; one that arrives after its end is
    // dropped.
    std::weak_ptr<JQVPersistentAnalyticsConnection> weakSelf = shared_from_this();
    response->ReturnTarget([weakSelf](const Response& answered, const std::shared_ptr<void>&) {
        if (auto self = weakSelf.lock())
            self->HandleReturnResponse(answered);
    });
}

// Passes no data at all, unlike the overloads with a context, which hand over a text even when it
// is empty.
JQVPersistentAnalyticsConnection::Response JQVPersistentAnalyticsConnection::AnalyticsEvent(const std::string& method)
{
    Response response = m_Backend->CallAnalyticsRemoteMethod(method, nullptr, nullptr);
    if (m_CanPost)
        Send(response);
    AddResponseToOutboundQueue(response);
    return response;
}

JQVPersistentAnalyticsConnection::Response JQVPersistentAnalyticsConnection::AnalyticsEvent(const std::string& method,
    const PropertyListValue* context)
{
    return AnalyticsEvent(method, context, nullptr);
}

JQVPersistentAnalyticsConnection::Response JQVPersistentAnalyticsConnection::AnalyticsEvent(const std::string& method,
    const PropertyListValue* context, const PropertyListValue* fields)
{
    const std::string data = JQVJSON::JSONStringFromDictionary(context);
    Response response = m_Backend->CallAnalyticsRemoteMethod(method, &data, fields);
    if (m_CanPost)
        Send(response);
    AddResponseToOutboundQueue(response);
    return response;
}

JQVPersistentAnalyticsConnection::Response JQVPersistentAnalyticsConnection::AnalyticsStart(const std::string& method)
{
    // The key's absence marks the first start. That call stores 0 and sends is_new_user 1; later
    // calls find the key and send the stored 0. The sync writes the mark out before the event is
    // made, so an early exit does not make the user new again.
    const bool firstStart = !PlayerPrefsHasKey(kFirstTimeUserKey);
    if (firstStart)
    {
        PlayerPrefsSetInt(kFirstTimeUserKey, 0);
        PlayerPrefsSync();
    }
    PropertyListValue parameters;
    parameters.kind = PropertyListValue::kDictionary;
    JQVSetValue(parameters, "tag", PropertyListValue::String("clicked_link"));
    JQVSetValue(parameters, "is_new_user",
        PropertyListValue::Integer(firstStart ? 1 : PlayerPrefsGetInt(kFirstTimeUserKey, 0)));
    Response response = m_Backend->CallInitialAnalyticsRemoteMethod(method, parameters);
    if (m_CanPost)
        Send(response);
    AddResponseToOutboundQueue(response);
    return response;
}

// Callers must expect null from the second call on.
JQVPersistentAnalyticsConnection::Response JQVPersistentAnalyticsConnection::AnalyticsEnd(const std::string& method)
{
    if (s_EndSent)
        return nullptr;
    s_EndSent = true;
    Response response = m_Backend->CallAnalyticsRemoteMethod(method, nullptr, nullptr);
    // The application is ending: this is the last chance, posting or not.
    Send(response);
    AddResponseToOutboundQueue(response);
    return response;
}

void JQVPersistentAnalyticsConnection::AddResponseToOutboundQueue(const Response& response)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_OutboundLock);
        const PropertyListValue& added = response->GetParams();
        const bool duplicate = std::any_of(m_OutboundQueue.begin(), m_OutboundQueue.end(),
            [&](const Response& queued) { return IsDuplicate(queued->GetParams(), added); });
        // A duplicate may already be on its way: queueing it would send it
        // twice from the backlog.
        if (!duplicate)
            m_OutboundQueue.push_back(response);
    }
    // With posting off, the event would wait in memory only, and a background process may be ended
    // at any time, so it is saved at once. This stands outside the block above because SaveQueue
    // takes the backlog lock too, and the two locks are not to be held together.
    if (BackgroundTaskRunning() && !m_CanPost)
        SaveQueue();
}

void JQVPersistentAnalyticsConnection::HandleReturnResponse(const Response& response)
{
    if (response->Ok())
    {
        bool found = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_OutboundLock);
            EraseResponse(m_OutboundQueue, response, found);
        }
        // The second EraseResponse overwrites found, so this becomes true only when the answer
        // removed the last backlog entry. An answer to an outbound request, with the backlog
        // already empty, does not start another file read.
        bool backlogEmptied = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_BacklogLock);
            EraseResponse(m_BacklogQueue, response, found);
            backlogEmptied = found && m_BacklogQueue.empty();
        }
        if (backlogEmptied)
            RestoreBacklogQueue();
    }
    // Failed answers reach this too: what is still unanswered goes to the file, and the task ends.
    if (BackgroundTaskRunning())
        SaveQueue();
}

void JQVPersistentAnalyticsConnection::FlushQueue()
{
    if (!m_CanPost)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_OutboundLock);
    // Sending may answer at once (and change the queue): walk a copy.
    const std::vector<Response> queued = m_OutboundQueue;
    for (const Response& response : queued)
        Send(response);
}

void JQVPersistentAnalyticsConnection::SaveQueue()
{
    // Stored even when nothing is queued, since RestoreBacklogQueue compares it to tell a return
    // within the same run from a new launch.
    PlayerPrefsSetString(kSessionIdentifierKey, m_SessionID);
    PlayerPrefsSync();
    // Requests replayed from a backlog file live only here since their file
    // was deleted on reading: they are saved too, after this run's.
    std::vector<Response> unanswered = GetOutboundQueue();
    const std::vector<Response> backlog = GetBacklogQueue();
    unanswered.insert(unanswered.end(), backlog.begin(), backlog.end());
    // Nothing to write, but the background task still has to be ended.
    if (unanswered.empty())
    {
        CheckForBackgroundTask();
        return;
    }
    const bool saved = JQVBacklogManager::SharedBacklogManager().SaveQueueToBacklog(unanswered);
    // Comes before the check of saved so that a failed save ends the task as well. In that case
    // the queues stay in memory for another try.
    CheckForBackgroundTask();
    if (!saved)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_OutboundLock);
        m_OutboundQueue.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(m_BacklogLock);
    m_BacklogQueue.clear();
}

void JQVPersistentAnalyticsConnection::RestoreBacklogQueue()
{
    // The delayed flush covers only the outbound queue, and it does nothing if posting is off when
    // it fires.
    if (PlayerPrefsGetString(kSessionIdentifierKey) == m_SessionID)
    {
        // Back within the same run: what stayed in memory goes out again
        // shortly, once the network has had a moment to return.
        std::weak_ptr<JQVPersistentAnalyticsConnection> weakSelf = shared_from_this();
        JQVClock::ScheduleOneShot(kSameRunFlushDelay, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->FlushQueue();
        });
    }
    if (!m_CanPost)
        return;
    std::optional<std::vector<PropertyListValue>> stored =
        JQVBacklogManager::SharedBacklogManager().RestoreQueueFromBacklog();
    std::vector<Response> sending;
    {
        std::lock_guard<std::recursive_mutex> lock(m_BacklogLock);
        if (stored)
        {
            for (const PropertyListValue& postData : *stored)
                m_BacklogQueue.push_back(m_Backend->CallAnalyticsRemoteMethodWithPOSTData(postData));
        }
        // Takes the whole queue, not only what was just read: with two requests left over and
        // three from the file, five are sent. The copy lets the sending run without the lock,
        // while answers change the queue.
        sending = m_BacklogQueue;
    }
    for (const Response& response : sending)
        Send(response);
}

// Resetting the identifier makes a repeated call do nothing, so a task is ended once.
void JQVPersistentAnalyticsConnection::CheckForBackgroundTask()
{
    if (!BackgroundTaskRunning())
        return;
    UIApplication::Shared().EndBackgroundTask(m_BackgroundTask);
    m_BackgroundTask = UIApplication::kInvalidBackgroundTask;
}

std::vector<JQVPersistentAnalyticsConnection::Response> JQVPersistentAnalyticsConnection::GetOutboundQueue() const
{
    std::lock_guard<std::recursive_mutex> lock(m_OutboundLock);
    return m_OutboundQueue;
}

std::vector<JQVPersistentAnalyticsConnection::Response> JQVPersistentAnalyticsConnection::GetBacklogQueue() const
{
    std::lock_guard<std::recursive_mutex> lock(m_BacklogLock);
    return m_BacklogQueue;
}
