/*
 * Carries the engine's web requests over NSURLConnection, or straight from disk for file URLs, and
 * passes results to the KemraWWW functions with the caller's udata. The hooks at the end create a
 * delegate and its request from classes looked up by name, then start it on a background thread
 * whose run loop delivers the connection's callbacks. The stored request doubles as the state:
 * dropping it marks the end and wakes waiters. m_Condition guards the request, m_CallbackLock the
 * callbacks, connection and loop; where both are needed, m_CallbackLock is taken first.
 */
#include "Classes/Net/WWWConnection.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <strings.h>
#include <sys/stat.h>

#include "Classes/Kemra/KemraWWWEntries.h"
#include "Platform/Foundation/DispatchGlobalQueue.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/iOS/KemraWWWCallbacks.h"

namespace
{
const char* const kSourceFile = "Classes/Net/WWWConnection";
// The lines the two configuration faults are reported with, as in the
// shell's other crash reports of them.
const int kDelegateClassAssertionLine = 90;
const int kProviderClassAssertionLine = 103;
const char* const kDefaultProviderClass = "KemraWWWRequestDefaultProvider";

// The lock covers both maps and both settings. A setting is only a name, looked up when a
// connection is made.
struct ClassTables
{
    std::mutex lock;
    std::map<std::string, KemraWWWConnectionDelegate::Factory> delegates;
    std::map<std::string, KemraWWWRequestProvider> providers;
    std::string delegateSetting = KemraWWWConnectionDelegate::kDefaultDelegateClass;
    std::string providerSetting = kDefaultProviderClass;
};

ClassTables& Tables()
{
    // Never destroyed: connections may still be made while the process exits.
    static ClassTables* s_Tables = [] {
        auto* tables = new ClassTables();
        tables->delegates[KemraWWWConnectionDelegate::kDefaultDelegateClass] = [] {
            return std::make_shared<KemraWWWConnectionDelegate>();
        };
        tables->providers[kDefaultProviderClass] = &KemraWWWRequestDefaultProvider;
        return tables;
    }();
    return *s_Tables;
}

// URL user and password parts are percent-escaped; the credential is not.
std::string PercentDecoded(const std::string& text)
{
    // A single pass, so "%2541" becomes "%41" and not "A". A '%' without two hex digits after it
    // stays as it is: "5%" is kept whole.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0)
        {
            out += (char)(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

bool IsFileURL(const std::string& url)
{
    return strncasecmp(url.c_str(), "file:", 5) == 0;
}

// "file:///a/b%20c" and "file://localhost/a/b%20c" name "/a/b c"; another
// host names no local file.
std::string FilePathOfURL(const std::string& url)
{
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0)
    {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0)
            return std::string();
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Query and fragment are cut off before decoding, so an escaped '?' stays in the file name:
    // "/a%3Fb?c" names "/a?b".
    const size_t end = rest.find_first_of("?#");
    return PercentDecoded(rest.substr(0, end));
}

// A regular file's bytes up to 4 GiB - 1 (what a request can hold).
bool ReadLocalFile(const std::string& path, std::string& bytes)
{
    struct stat info;
    // Directories and devices fail the regular-file test. The size limit keeps LoadFile's casts to
    // 32 bits exact.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (uint64_t)info.st_size > UINT32_MAX)
        return false;
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return file.good() || file.eof();
}

// The parts of an absolute URL, as far as rebuilding it without its user
// needs them.
struct URLParts
{
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

std::optional<URLParts> ParseURL(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return std::nullopt;
    URLParts parts;
    parts.scheme = url.substr(0, schemeEnd);
    const size_t authorityBegin = schemeEnd + 3;
    const size_t authorityEnd = url.find_first_of("/?#", authorityBegin);
    std::string authority = url.substr(authorityBegin, authorityEnd - authorityBegin);
    std::string rest = authorityEnd == std::string::npos ? "" : url.substr(authorityEnd);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
    {
        const std::string userInfo = authority.substr(0, at);
        // The first colon separates the two: "u:a:b" gives the user "u" and the password "a:b".
        // Without a colon the password stays unset, which differs from an empty one.
        const size_t colon = userInfo.find(':');
        parts.user = PercentDecoded(userInfo.substr(0, colon));
        if (colon != std::string::npos)
            parts.password = PercentDecoded(userInfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    // A port follows the last colon that is not inside an IPv6 literal.
    const size_t bracket = authority.rfind(']');
    const size_t portColon = authority.rfind(':');
    // "[x:y]:80" splits into the host "[x:y]" and the port "80", while "[x:y]" alone has its last
    // colon before the bracket and keeps it.
    if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket))
    {
        parts.port = authority.substr(portColon + 1);
        authority = authority.substr(0, portColon);
    }
    parts.host = authority;
    // The fragment goes first because it may hold a '?': "/a#b?c" has the fragment "b?c" and no
    // query.
    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
    {
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos)
    {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    parts.path = rest;
    return parts;
}

// Leaves out user and password even when they are set. An empty port loses its colon, while an
// empty query or fragment keeps its '?' or '#'.
std::string JoinURL(const URLParts& parts)
{
    std::string url = parts.scheme + "://" + parts.host;
    if (parts.port && !parts.port->empty())
        url += ":" + *parts.port;
    url += parts.path;
    if (parts.query)
        url += "?" + *parts.query;
    if (parts.fragment)
        url += "#" + *parts.fragment;
    return url;
}

// Absent and empty count alike, so a URL with a user but no password brings no credentials to an
// authentication challenge.
bool IsNonEmpty(const std::optional<std::string>& text)
{
    return text && !text->empty();
}
}

void KemraWWWConnectionDelegate::RegisterDelegateClass(const std::string& name, Factory factory)
{
    std::lock_guard<std::mutex> lock(Tables().lock);
    Tables().delegates[name] = std::move(factory);
}

void RegisterRequestProviderClass(const std::string& name, KemraWWWRequestProvider provider)
{
    std::lock_guard<std::mutex> lock(Tables().lock);
    Tables().providers[name] = provider;
}

void SetConnectionDelegateClassSetting(const std::string& name)
{
    std::lock_guard<std::mutex> lock(Tables().lock);
    Tables().delegateSetting = name;
}

void SetRequestProviderClassSetting(const std::string& name)
{
    std::lock_guard<std::mutex> lock(Tables().lock);
    Tables().providerSetting = name;
}

std::unique_ptr<NSURLRequest> KemraWWWRequestDefaultProvider(const std::string& method, const std::string& url,
    const NSHTTPHeaderFields& headers)
{
    auto request = std::make_unique<NSURLRequest>();
    request->url = url;
    request->httpMethod = method;
    for (const auto& field : headers)
        request->SetValueForHTTPHeaderField(field.second, field.first);
    return request;
}

// An unknown class name, an empty factory and a factory that returns null all end in the same
// assertion; if that returns, the caller gets null.
std::shared_ptr<KemraWWWConnectionDelegate> KemraWWWConnectionDelegate::NewDelegateWithURL(const std::string& url,
    void* udata)
{
    // The factory is copied out and run after the lock is released; one that registered a class
    // while the lock was held would deadlock.
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(Tables().lock);
        const auto found = Tables().delegates.find(Tables().delegateSetting);
        if (found != Tables().delegates.end())
            factory = found->second;
    }
    std::shared_ptr<KemraWWWConnectionDelegate> delegate = factory ? factory() : nullptr;
    if (!delegate)
    {
        NSHandleAssertionFailure(kSourceFile, kDelegateClassAssertionLine,
            "You MUST subclass KemraWWWConnectionDelegate");
        return nullptr;
    }
    delegate->InitWithURL(url, udata);
    return delegate;
}

std::shared_ptr<KemraWWWConnectionDelegate> KemraWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url,
    void* udata)
{
    return NewDelegateWithURL(url != nullptr ? url : "", udata);
}

std::unique_ptr<NSURLRequest> KemraWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method,
    const std::string& url, const NSHTTPHeaderFields& headers)
{
    KemraWWWRequestProvider provider = nullptr;
    {
        std::lock_guard<std::mutex> lock(Tables().lock);
        const auto found = Tables().providers.find(Tables().providerSetting);
        if (found != Tables().providers.end())
            provider = found->second;
    }
    if (provider == nullptr)
    {
        NSHandleAssertionFailure(kSourceFile, kProviderClassAssertionLine,
            "You MUST implement KemraWWWRequestProvider protocol");
        return nullptr;
    }
    return provider(method, url, headers);
}

std::string KemraWWWConnectionDelegate::ContentLengthText(uint32_t length)
{
    return FormatString("%" PRIu32, length).c_str();
}

// Only a URL with a user part is taken apart and rebuilt; others are kept character for character,
// including those ParseURL cannot split.
void KemraWWWConnectionDelegate::InitWithURL(const std::string& url, void* udata)
{
    m_RetryCount = 0;
    const std::optional<URLParts> parts = ParseURL(url);
    m_URL = parts && parts->user ? ExtractUserPassFromUrl(url) : url;
    m_UData = udata;
    if (parts && strcasecmp(parts->scheme.c_str(), "http") == 0)
        NSLog("You are using download over http. Currently kemra adds NSAllowsArbitraryLoads to Info.plist to simplify "
              "transition, but it will be removed soon. Please consider updating to https.");
}

// Moves user and password into the members, where the authentication challenge finds them. A URL
// that cannot be split leaves the members alone.
std::string KemraWWWConnectionDelegate::ExtractUserPassFromUrl(const std::string& url)
{
    std::optional<URLParts> parts = ParseURL(url);
    if (!parts)
        return url;
    m_User = parts->user;
    m_Password = parts->password;
    parts->user.reset();
    parts->password.reset();
    return JoinURL(*parts);
}

void KemraWWWConnectionDelegate::SetRequest(std::unique_ptr<NSURLRequest> request)
{
    m_Condition.Lock();
    m_Request = std::move(request);
    m_Condition.Unlock();
}

// Hands out a copy, since Finish may drop the stored request from another thread.
std::optional<NSURLRequest> KemraWWWConnectionDelegate::GetRequest()
{
    m_Condition.Lock();
    std::optional<NSURLRequest> request;
    if (m_Request)
        request = *m_Request;
    m_Condition.Unlock();
    return request;
}

// Starts the load once; a second call returns at once, even a blocking one. A null or zero-length
// body leaves the request as the provider made it.
void KemraWWWConnectionDelegate::Start(const void* body, uint32_t length, int blocking)
{
    if (m_Started.exchange(true))
        return;
    m_Condition.Lock();
    if (m_Request && body != nullptr && length != 0)
    {
        m_Request->httpBody.assign(static_cast<const char*>(body), length);
        m_Request->SetValueForHTTPHeaderField(ContentLengthText(length), "Content-Length");
    }
    m_Condition.Unlock();
    // Set before the thread is started, so that WillSendRequest sees it from the first redirect
    // on.
    if (blocking == 1)
        m_ManuallyHandleRedirect.store(true);
    // The captured reference keeps the delegate alive until the thread body returns, even if the
    // engine destroys its connection before that.
    DispatchGlobalQueue::Async([self = shared_from_this()] { self->ThreadBody(); });
    if (blocking == 1)
        Wait();
}

// Runs the whole load on a background thread. No request at this point means the connection was
// aborted before the thread got going, or none was set.
void KemraWWWConnectionDelegate::ThreadBody()
{
    std::optional<NSURLRequest> request = GetRequest();
    if (!request)
        return;
    if (IsFileURL(request->url))
        return LoadFile(request->url);
    std::shared_ptr<NSURLConnection> connection = NSURLConnection::Create(*request, shared_from_this(), false);
    NSRunLoop& loop = NSRunLoop::Current();
    {
        // Abort and Cleanup take the same lock: either they came first and the flag is seen here,
        // or they find the connection and cancel it. Returning early strands no waiter, as both
        // have called Finish.
        std::lock_guard<std::mutex> lock(m_CallbackLock);
        if (m_ShouldAbort.load())
            return;
        m_Connection = connection;
        m_Loop = &loop;
    }
    connection->ScheduleInRunLoop(loop);
    connection->Start();
    // Until the connection ended and nothing it handed the loop is left.
    loop.RunUntil([&] { return IsDone() && loop.GetPendingCount() == 0; });
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    // Finish uses m_Loop from other threads, so the pointer must be gone before this thread and
    // its run loop end.
    m_Loop = nullptr;
    m_Connection.reset();
}

// Reports a local file through the same calls as a download, with status 200, no header text and
// the data in one piece; an empty file gives no data call. A failed read skips the response but
// still reports the finish.
void KemraWWWConnectionDelegate::LoadFile(const std::string& url)
{
    std::string bytes;
    const bool read = ReadLocalFile(FilePathOfURL(url), bytes);
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    if (m_ShouldAbort.load())
        return;
    if (!read)
    {
        KemraWWWSetError(m_UData, kNSURLErrorFileDoesNotExist, "The requested file does not exist or cannot be read.");
        KemraWWWFinished(m_UData);
        return Finish();
    }
    HandleResponse(nullptr);
    if (!bytes.empty())
        KemraWWWReceivedData(m_UData, bytes.data(), (uint32_t)bytes.size(), (uint32_t)bytes.size());
    KemraWWWFinished(m_UData);
    Finish();
}

bool KemraWWWConnectionDelegate::IsDone()
{
    m_Condition.Lock();
    const bool done = !m_Request;
    m_Condition.Unlock();
    return done;
}

// Loops because a condition can wake without cause. The caller must not hold m_CallbackLock, or
// the callbacks that end the load could not run.
void KemraWWWConnectionDelegate::Wait()
{
    m_Condition.Lock();
    while (m_Request)
        m_Condition.Wait();
    m_Condition.Unlock();
}

// The caller must hold m_CallbackLock, which guards m_Loop. Callbacks report to the engine before
// calling this, so that a waiter finds the results delivered. A repeated call does no harm.
void KemraWWWConnectionDelegate::Finish()
{
    m_Condition.Lock();
    m_Request.reset();
    m_Condition.Broadcast();
    m_Condition.Unlock();
    if (m_Loop != nullptr)
        m_Loop->WakeUp();
}

void KemraWWWConnectionDelegate::CancelConnection()
{
    if (m_Connection)
        m_Connection->Cancel();
}

// Ends the load without reporting an error or a finish to the engine. It waits for a callback in
// progress, and since the lock is not recursive it must not be called from inside one.
void KemraWWWConnectionDelegate::Abort()
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    CancelConnection();
    m_ShouldAbort.store(true);
    Finish();
}

// After this returns no KemraWWW function gets m_UData any more, because the callbacks test the
// abort flag under the lock held here.
void KemraWWWConnectionDelegate::Cleanup()
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    CancelConnection();
    m_ShouldAbort.store(true);
    Finish();
    // The thread body lets go of the connection when its loop returns.
}

unsigned KemraWWWConnectionDelegate::GetAnsweredCallbacks() const
{
    return kDidReceiveResponse | kDidReceiveData | kDidFailWithError | kDidFinishLoading |
        kDidReceiveAuthenticationChallenge | kWillSendRequest | kDidSendBodyData;
}

// Turns a response into the engine's status, length estimate and header text; null stands for a
// local file. The caller must hold m_CallbackLock.
void KemraWWWConnectionDelegate::HandleResponse(const NSHTTPURLResponse* response)
{
    if (m_ShouldAbort.load())
    {
        Finish();
        CancelConnection();
        return;
    }
    m_Status = 200;
    if (response != nullptr)
    {
        m_Status = response->statusCode;
        const char* phrase = NSHTTPURLResponseLocalizedStringForStatusCode(m_Status);
        std::string head;
        head.reserve(1024);
        head += FormatString("Status: HTTP/1.1 %d %s\n", m_Status, phrase).c_str();
        for (const auto& field : response->headers)
            head += field.first + ": " + field.second + "\n";
        m_ResponseHeader = std::move(head);
        // A length beyond 32 bits is unknown rather than its low bits: a
        // 4 GiB + 10 byte body must not be announced as 10 bytes.
        const int64_t length = response->expectedContentLength;
        // An estimate of 0 stands for unknown: a 200 with length 512 gives 512, a 302 with the
        // same length gives 0, and so does a negative length.
        const bool redirect = m_Status >= 300 && m_Status <= 399;
        m_EstimatedLength = length > 0 && length <= (int64_t)UINT32_MAX && !redirect ? (uint32_t)length : 0;
        // An error status does not end the load: the response is still reported, and body data may
        // follow.
        if (m_Status > 399)
            KemraWWWSetError(m_UData, m_Status, phrase);
    }
    KemraWWWReceivedResponse(m_UData, m_Status, m_EstimatedLength,
        m_ResponseHeader ? m_ResponseHeader->c_str() : nullptr);
}

void KemraWWWConnectionDelegate::DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response)
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    HandleResponse(&response);
}

void KemraWWWConnectionDelegate::DidReceiveData(NSURLConnection&, const std::string& data)
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    if (m_ShouldAbort.load())
    {
        Finish();
        CancelConnection();
        return;
    }
    KemraWWWReceivedData(m_UData, data.data(), (uint32_t)data.size(), m_EstimatedLength);
}

void KemraWWWConnectionDelegate::DidSendBodyData(NSURLConnection&, int64_t, int64_t totalBytesWritten,
    int64_t totalBytesExpectedToWrite)
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    if (!m_ShouldAbort.load())
        KemraWWWSentData(m_UData, (uint32_t)totalBytesWritten, (uint32_t)totalBytesExpectedToWrite);
}

// The error is set before the finish is reported, so it is in place when the engine handles the
// finish. After an abort neither is sent.
void KemraWWWConnectionDelegate::DidFailWithError(NSURLConnection&, const NSError& error)
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    if (!m_ShouldAbort.load())
    {
        KemraWWWSetError(m_UData, error.code, error.localizedDescription.c_str());
        KemraWWWFinished(m_UData);
    }
    Finish();
}

void KemraWWWConnectionDelegate::DidFinishLoading(NSURLConnection&)
{
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    if (!m_ShouldAbort.load())
        KemraWWWFinished(m_UData);
    Finish();
}

// Lets redirects pass unless the load is blocking. For a blocking one the redirect becomes the
// final answer: the engine gets its status with the target in "Location", and the load ends there.
std::optional<NSURLRequest> KemraWWWConnectionDelegate::WillSendRequest(NSURLConnection&, const NSURLRequest& proposed,
    const NSHTTPURLResponse& redirectResponse)
{
    if (!m_ManuallyHandleRedirect.load())
        return proposed;
    std::lock_guard<std::mutex> lock(m_CallbackLock);
    NSHTTPURLResponse stopped;
    stopped.url = redirectResponse.url;
    stopped.statusCode = redirectResponse.statusCode;
    stopped.expectedContentLength = redirectResponse.expectedContentLength;
    stopped.headers = redirectResponse.headers;
    bool replaced = false;
    // Each Location field gets the URL the connection was about to request, in place of what the
    // server sent.
    for (auto& field : stopped.headers)
    {
        if (strcasecmp(field.first.c_str(), "Location") == 0)
        {
            field.second = proposed.url;
            replaced = true;
        }
    }
    if (!replaced)
        stopped.headers.emplace_back("Location", proposed.url);
    HandleResponse(&stopped);
    Finish();
    CancelConnection();
    return std::nullopt;
}

// Server trust gets the system's default handling and does not count as a try. A subclass is asked
// next; once it declines, the counter goes up whether or not the URL had credentials.
void KemraWWWConnectionDelegate::DidReceiveAuthenticationChallenge(NSURLConnection& connection,
    const NSURLAuthenticationChallenge& challenge)
{
    if (challenge.protectionSpace.authenticationMethod == NSURLAuthenticationMethodServerTrust)
        return challenge.PerformDefaultHandling();
    if (HandleAuthenticationChallenge(connection, challenge))
        return;
    // Only the first challenge gets the URL's credentials, for this load
    // only: wrong ones end in a cancel, never in a loop.
    if (m_RetryCount++ == 0 && IsNonEmpty(m_User) && IsNonEmpty(m_Password))
        return challenge.UseCredential(NSURLCredential{*m_User, *m_Password});
    challenge.CancelAuthenticationChallenge();
}

namespace
{
// The engine holds one reference per connection it created.
typedef std::shared_ptr<KemraWWWConnectionDelegate> Held;

// The opaque pointer is really a heap-allocated Held. Null, which CreateEntry returns on failure,
// must not be passed in.
KemraWWWConnectionDelegate* Delegate(KemraWWWConnection* connection)
{
    return reinterpret_cast<Held*>(connection)->get();
}

// Returns null when either class lookup fails; the delegate is then released with the local
// reference.
KemraWWWConnection* CreateEntry(void* udata, const char* method, const NSHTTPHeaderFields* headers, const char* url)
{
    Held delegate = KemraWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    if (!delegate)
        return nullptr;
    std::unique_ptr<NSURLRequest> request = KemraWWWConnectionDelegate::NewRequestForHTTPMethod(
        method != nullptr ? method : "GET", delegate->GetURL(), headers != nullptr ? *headers : NSHTTPHeaderFields());
    if (!request)
        return nullptr;
    // Has to happen before Start: a delegate without a request counts as done, and its thread
    // returns at once.
    delegate->SetRequest(std::move(request));
    return reinterpret_cast<KemraWWWConnection*>(new Held(std::move(delegate)));
}

void StartEntry(KemraWWWConnection* connection, const void* body, uint32_t length, int blocking)
{
    Delegate(connection)->Start(body, length, blocking);
}

int IsDoneEntry(KemraWWWConnection* connection)
{
    return Delegate(connection)->IsDone() ? 1 : 0;
}

void WaitEntry(KemraWWWConnection* connection)
{
    Delegate(connection)->Wait();
}

void AbortEntry(KemraWWWConnection* connection)
{
    Delegate(connection)->Abort();
}

// Cleanup comes first, so that nothing reaches udata afterwards. Deleting drops only the engine's
// reference; a thread still running keeps the delegate until it returns.
void DestroyEntry(KemraWWWConnection* connection)
{
    Delegate(connection)->Cleanup();
    delete reinterpret_cast<Held*>(connection);
}

// Entries are matched by position, so their order must follow the fields of KemraWWWHooks.
const KemraWWWHooks kWWWHooks = {&CreateEntry, &StartEntry, &IsDoneEntry, &WaitEntry, &AbortEntry, &DestroyEntry};
}

void InstallWWWConnections()
{
    KemraSetWWWHooks(&kWWWHooks);
}
