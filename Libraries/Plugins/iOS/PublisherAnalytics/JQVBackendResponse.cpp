/*
 * Turns one set of call parameters into a multipart POST and its property-list answer.
 * InitWithConnection builds the whole request up front, so every later send posts the same bytes.
 * ReturnTarget sends asynchronously and OnHTTPRequestEnded finishes that send, while
 * FetchResponseSyncronously blocks and touches neither the running request nor the in-flight
 * count. Both paths store the answer through TakeAnswer, and StatusCode, StatusText and Content
 * read it back through Response, which fetches if nothing is stored yet. A send that ends and one
 * that is cancelled must each lower the shared in-flight count exactly once.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVHTTPRequest.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSURLConnection.h"
#include "Platform/Foundation/NSUUID.h"
#include "Platform/UIKit/UIApplication.h"

namespace
{
std::mutex s_InFlightLock;
int s_InFlight = 0;  // guarded by s_InFlightLock

void ChangeInFlight(int delta)
{
    std::lock_guard<std::mutex> lock(s_InFlightLock);
    s_InFlight += delta;
    // Set while the lock is still held, so the indicator changes in the same order as the count.
    UIApplication::Shared().SetNetworkActivityIndicatorVisible(s_InFlight > 0);
}

bool Contains(const PropertyListValue& value, const std::string& text)
{
    if (value.kind == PropertyListValue::kDictionary)
    {
        for (const auto& entry : value.dictionary)
        {
            // Keys are searched as well as values, because BuildBody writes each key into its
            // part's header.
            if (entry.first.find(text) != std::string::npos || Contains(entry.second, text))
                return true;
        }
        return false;
    }
    return value.text.find(text) != std::string::npos;
}
}

std::string JQVDescriptionOf(const PropertyListValue& value)
{
    // The body and the signature share this text form, so changing a case changes both what is
    // sent and what is signed.
    switch (value.kind)
    {
        case PropertyListValue::kString:
        case PropertyListValue::kData:
        case PropertyListValue::kDate:
            return value.text;
        case PropertyListValue::kNumber:
        {
            if (value.IsIntegral())
                return std::to_string(value.integer);
            char buffer[32];
            // Fifteen significant digits drop binary noise: 0.1 comes out as 0.1. The longest
            // result, with sign, point and exponent, fits well inside 32 bytes.
            std::snprintf(buffer, sizeof(buffer), "%.15g", value.real);
            return buffer;
        }
        case PropertyListValue::kBoolean:
            return value.boolean ? "1" : "0";
        // Null, arrays and dictionaries have no text form; such a parameter still gets its part in
        // the body, with nothing in it.
        default:
            return std::string();
    }
}

std::string JQVBackendResponse::BoundaryFor(const PropertyListValue& params)
{
    // A value holding the boundary would end its part early: such a request
    // gets a boundary of its own.
    std::string boundary = kBoundary;
    while (Contains(params, boundary))
    {
        std::string random = NSUUID::UUIDString();
        random.erase(std::remove(random.begin(), random.end(), '-'), random.end());
        boundary = "GOGO-" + random + "-SEP";
    }
    return boundary;
}

std::string JQVBackendResponse::BuildBody(const PropertyListValue& params, const std::string& boundary)
{
    std::string body;
    for (const auto& entry : params.dictionary)
    {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + entry.first + "\"";
        if (entry.second.kind == PropertyListValue::kData)
            body += "; filename=\"uplodedPhoto\"\r\nContent-Type: application/octet-stream";
        body += "\r\n\r\n";
        body += JQVDescriptionOf(entry.second);
        body += "\r\n";
    }
    // The closing line carries two extra dashes. With boundary B and a single parameter a = 1, the
    // body is --B, the disposition line, an empty line, 1, then --B--. Empty parameters give the
    // closing line alone.
    body += "--" + boundary + "--\r\n";
    return body;
}

PropertyListValue JQVBackendResponse::ParseAnswer(const std::string& data)
{
    PropertyListValue answer;
    if (data.empty() || !ParsePropertyList(data.data(), data.size(), answer))
    {
        // Start again from a fresh value, so nothing a failed parse may have stored gets through.
        answer = PropertyListValue();
        answer.kind = PropertyListValue::kDictionary;
    }
    return answer;
}

int JQVBackendResponse::GetInFlightCount()
{
    std::lock_guard<std::mutex> lock(s_InFlightLock);
    return s_InFlight;
}

std::shared_ptr<JQVBackendResponse> JQVBackendResponse::InitWithConnection(
    std::shared_ptr<JQVBackendConnection> connection, const PropertyListValue& postDictionary,
    const NSHTTPHeaderFields& headers)
{
    std::shared_ptr<JQVBackendResponse> response(new JQVBackendResponse());
    response->m_Connection = std::move(connection);
    response->m_Params = postDictionary;
    // Computed once and used for both the header and the body: a second call could draw a
    // different random boundary, and the two would no longer match.
    const std::string boundary = BoundaryFor(postDictionary);
    NSURLRequest& request = response->m_Request;
    request.url = response->m_Connection ? response->m_Connection->GetURL() : std::string();
    request.httpMethod = "POST";
    request.cachePolicy = NSURLRequest::kReloadIgnoringLocalAndRemoteCacheData;
    request.timeoutInterval = NSURLRequest::kDefaultTimeoutInterval;
    request.SetValueForHTTPHeaderField("multipart/form-data; boundary=" + boundary, "Content-Type");
    for (const auto& field : headers)
        request.SetValueForHTTPHeaderField(field.second, field.first);
    request.httpBody = BuildBody(postDictionary, boundary);
    return response;
}

void JQVBackendResponse::ReturnTarget(Action action, std::shared_ptr<void> userData)
{
    // One send at a time: a queue flush must not post a running call twice.
    if (m_HTTPRequest)
        return;
    m_Action = std::move(action);
    m_UserData = std::move(userData);
    m_DontReturn = false;
    // Counted before the start, so the matching decrement finds it however soon the send ends.
    ChangeInFlight(+1);
    std::shared_ptr<JQVBackendResponse> self = shared_from_this();
    m_HTTPRequest = JQVHTTPRequest::DataWithRequest(m_Request);
    // The request holds this response until it ends.
    JQVHTTPRequest::Action ended = [self](JQVHTTPRequest& request) { self->OnHTTPRequestEnded(request); };
    m_HTTPRequest->SetTarget(ended, ended);
    m_HTTPRequest->StartRequestWithUsername(&m_AuthUsername, &m_AuthPassword);
}

void JQVBackendResponse::IgnoreReturn()
{
    // ReturnTarget clears m_DontReturn, so the flag has to be set after it.
    ReturnTarget(nullptr);
    if (m_HTTPRequest)
        m_DontReturn = true;
}

void JQVBackendResponse::OnHTTPRequestEnded(JQVHTTPRequest& request)
{
    // An end reported by a request that is no longer the current one, such as a cancelled one,
    // must not touch the count or the stored answer.
    if (m_HTTPRequest.get() != &request)
        return;
    // Stored before the report, so a callback that asks for the status or content reads this
    // answer instead of fetching again.
    TakeAnswer(request.GetData());
    // The request's own callback still holds this response: break the cycle
    // after the report.
    std::shared_ptr<JQVHTTPRequest> ended = std::move(m_HTTPRequest);
    ended->SetTarget(nullptr, nullptr);
    ChangeInFlight(-1);
    if (m_Connection)
        m_Connection->ProcessStandardResponseFields(*m_Response);
    // Moved to locals first: m_HTTPRequest is already empty here, so the action may start a new
    // send on this response, and that send's own target must not be overwritten.
    Action action = std::move(m_Action);
    std::shared_ptr<void> userData = std::move(m_UserData);
    if (!m_DontReturn && action)
        action(shared_from_this(), userData);
}

void JQVBackendResponse::Cancel()
{
    m_DontReturn = true;
    if (!m_HTTPRequest)
        return;
    // Emptied before cancelling, so an end reported from within CancelRequest fails the check in
    // OnHTTPRequestEnded and the count drops once.
    std::shared_ptr<JQVHTTPRequest> running = std::move(m_HTTPRequest);
    running->SetTarget(nullptr, nullptr);
    running->CancelRequest();
    ChangeInFlight(-1);
    m_Action = nullptr;
    m_UserData.reset();
}

const PropertyListValue& JQVBackendResponse::FetchResponseSyncronously()
{
    NSHTTPURLResponse response;
    std::string data;
    NSError error;
    const bool loaded = NSURLConnection::SendSynchronousRequest(m_Request, response, data, error);
    // A failure is announced but does not stop the call: whatever bytes came back are still
    // parsed, so a 404 with a property-list body yields that body, and no bytes yield an empty
    // dictionary.
    if (!loaded || data.empty() || response.statusCode >= 400)
        NSNotificationCenter::Default().Post(kBackendConnectionFailureNotification, nullptr);
    TakeAnswer(data);
    return *m_Response;
}

const PropertyListValue* JQVBackendResponse::Response()
{
    if (!m_Response)
        FetchResponseSyncronously();
    // Runs on every call, also for an answer already stored, so each status or content query hands
    // the fields to the connection again.
    if (m_Connection)
        m_Connection->ProcessStandardResponseFields(*m_Response);
    return m_Response->kind == PropertyListValue::kDictionary ? &*m_Response : nullptr;
}

int JQVBackendResponse::StatusCode()
{
    const PropertyListValue* answer = Response();
    const PropertyListValue* status = answer != nullptr ? answer->Find("status") : nullptr;
    const PropertyListValue* code =
        status != nullptr && status->kind == PropertyListValue::kDictionary ? status->Find("code") : nullptr;
    if (code == nullptr || code->kind != PropertyListValue::kNumber)
        return 0;
    // The answer is outside data: a code no int can hold (or a real that is
    // not a number) is no status code at all, not a wrapped or undefined one.
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // Without the range check 4294967297 would wrap to 1 and Ok would report success; here it
    // gives 0.
    if (code->IsIntegral())
        return code->integer >= kMin && code->integer <= kMax ? (int)code->integer : 0;
    // A fraction is cut off, so 1.9 gives 1. NaN fails both comparisons and gives 0.
    return code->real >= (double)kMin && code->real <= (double)kMax ? (int)code->real : 0;
}

std::optional<std::string> JQVBackendResponse::StatusText()
{
    const PropertyListValue* answer = Response();
    const PropertyListValue* status = answer != nullptr ? answer->Find("status") : nullptr;
    const PropertyListValue* reason =
        status != nullptr && status->kind == PropertyListValue::kDictionary ? status->Find("reason") : nullptr;
    // A missing or non-text reason gives no value, while an empty text is returned as it is,
    // unlike in Content.
    if (reason == nullptr || reason->kind != PropertyListValue::kString)
        return std::nullopt;
    return reason->text;
}

const PropertyListValue* JQVBackendResponse::Content()
{
    const PropertyListValue* answer = Response();
    const PropertyListValue* content = answer != nullptr ? answer->Find("content") : nullptr;
    if (content == nullptr || content->kind == PropertyListValue::kNull ||
        (content->kind == PropertyListValue::kString && content->text.empty()))
        return nullptr;
    return content;
}
