#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/NSURLRequest.h"
#include "Platform/Foundation/PropertyList.h"

class JQVBackendConnection;
class JQVHTTPRequest;

// One remote call of the publisher's back end: the parameters as a multipart
// POST, sent synchronously or asynchronously, and the property-list answer.
// A response may be sent any number of times, one send at a time: another
// send while one runs does nothing.
// Thread safety: main thread only; the in-flight count of all responses
// (and the network-activity indicator it drives) is guarded by one lock.
class JQVBackendResponse : public std::enable_shared_from_this<JQVBackendResponse>
{
public:
    // The report: this response and the user data given to the send. The
    // callback holds its target until it is called or the send is cancelled.
    typedef std::function<void(const std::shared_ptr<JQVBackendResponse>& response,
        const std::shared_ptr<void>& userData)>
        Action;

    static constexpr const char* kBoundary = "GOGO-87dae883c6039b244c0d341f45f8-SEP";

    static std::shared_ptr<JQVBackendResponse> InitWithConnection(std::shared_ptr<JQVBackendConnection> connection,
        const PropertyListValue& postDictionary, const NSHTTPHeaderFields& headers = NSHTTPHeaderFields());

    void ReturnTarget(Action action, std::shared_ptr<void> userData = nullptr);
    void IgnoreReturn();
    // Sends and waits; answers the parsed answer (an empty dictionary when
    // there is none).
    const PropertyListValue& FetchResponseSyncronously();
    // The parsed answer, fetched synchronously only when none is stored at
    // all; null unless it is a dictionary.
    const PropertyListValue* Response();
    bool Ok() { return StatusCode() == 1; }
    int StatusCode();
    std::optional<std::string> StatusText();
    // Null for none and for the empty text.
    const PropertyListValue* Content();
    // Stores the answer these bytes hold, as an arriving answer does.
    void TakeAnswer(const std::string& data) { m_Response = ParseAnswer(data); }
    // Stops a running send: its bookkeeping ends, and nothing is reported.
    void Cancel();
    void ClearReturnTarget() { m_DontReturn = true; }

    const PropertyListValue& GetParams() const { return m_Params; }
    const NSURLRequest& GetRequest() const { return m_Request; }
    bool IsSending() const { return m_HTTPRequest != nullptr; }
    void SetAuthUsername(const std::string& name) { m_AuthUsername = name; }
    void SetAuthPassword(const std::string& password) { m_AuthPassword = password; }
    void SetObject(std::shared_ptr<void> object) { m_Object = std::move(object); }
    const std::shared_ptr<void>& GetObject() const { return m_Object; }

    // The multipart body of `params` with `boundary`.
    static std::string BuildBody(const PropertyListValue& params, const std::string& boundary);
    // The boundary a request of `params` uses: the fixed one, unless a value
    // contains it.
    static std::string BoundaryFor(const PropertyListValue& params);
    // An answer's bytes as a property list; an empty dictionary when there
    // are none or they do not parse.
    static PropertyListValue ParseAnswer(const std::string& data);
    // Sends of any response under way (tests).
    static int GetInFlightCount();

private:
    JQVBackendResponse() = default;
    void OnHTTPRequestEnded(JQVHTTPRequest& request);
    void EndSend();

    std::shared_ptr<JQVBackendConnection> m_Connection;
    PropertyListValue m_Params;
    NSURLRequest m_Request;
    std::optional<PropertyListValue> m_Response;
    std::shared_ptr<void> m_Object;
    std::shared_ptr<JQVHTTPRequest> m_HTTPRequest;
    Action m_Action;
    std::shared_ptr<void> m_UserData;
    bool m_DontReturn = false;
    std::string m_AuthUsername;
    std::string m_AuthPassword;
};

// The text form of a parameter value in a body or a signature: texts as
// they are, numbers in decimal, booleans 1 or 0.
std::string JQVDescriptionOf(const PropertyListValue& value);
