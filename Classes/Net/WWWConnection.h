#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/NSCondition.h"
#include "Platform/Foundation/NSURLConnection.h"

class NSRunLoop;

// One web request of the engine: it builds the URL request, sends it on a
// pooled thread running that thread's own run loop, and reports the response
// head, the body as it arrives, upload progress, errors and the end to the
// engine's transport callbacks (KemraWWWCallbacks.h), all from that thread,
// in order. Credentials written in the URL are taken out of it and offered
// once, to the first challenge.
// Every report runs under m_CallbackLock and is dropped once shouldAbort is
// set; Abort and Cleanup set it under the same lock, so once they return no
// report can reach a transport record the engine then frees.
// Thread safety: the entries (Start, IsDone, Wait, Abort, Cleanup) on the
// engine's thread; the URL-connection callbacks on the connection's thread.
class KemraWWWConnectionDelegate : public NSURLConnectionDelegate,
                                   public std::enable_shared_from_this<KemraWWWConnectionDelegate>
{
public:
    typedef std::function<std::shared_ptr<KemraWWWConnectionDelegate>()> Factory;
    static constexpr const char* kDefaultDelegateClass = "KemraWWWConnectionDelegate";

    // The classes a connection may be made of, by name: this class and its
    // subclasses register themselves.
    static void RegisterDelegateClass(const std::string& name, Factory factory);
    // A new connection of the class the delegate-class setting names, for a
    // parsed URL; null (after the assertion failure) when that class is
    // unknown.
    static std::shared_ptr<KemraWWWConnectionDelegate> NewDelegateWithURL(const std::string& url, void* udata);
    static std::shared_ptr<KemraWWWConnectionDelegate> NewDelegateWithCStringURL(const char* url, void* udata);
    // The request of the provider class the provider-class setting names;
    // null (after the assertion failure) when that class is unknown.
    static std::unique_ptr<NSURLRequest> NewRequestForHTTPMethod(const std::string& method, const std::string& url,
        const NSHTTPHeaderFields& headers);
    // The "Content-Length" value of a body: unsigned, so bodies from 2 GiB up
    // are announced right.
    static std::string ContentLengthText(uint32_t length);

    KemraWWWConnectionDelegate() = default;
    ~KemraWWWConnectionDelegate() override = default;

    virtual void InitWithURL(const std::string& url, void* udata);
    // Stores the URL's user and password and answers the URL without them.
    std::string ExtractUserPassFromUrl(const std::string& url);
    // A response head; null for a response that is not HTTP. The caller
    // holds m_CallbackLock.
    void HandleResponse(const NSHTTPURLResponse* response);
    // Cancels, ends and lets go of the request and the connection; no report
    // follows.
    void Cleanup();
    // A subclass answers challenges itself here: true when it has.
    virtual bool HandleAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallenge&) { return false; }

    void SetRequest(std::unique_ptr<NSURLRequest> request);
    // Sets the body (a copy; none for a null pointer or a zero length) and
    // starts the transfer on a pooled thread; blocking 1 stops at redirects
    // and returns once the connection ended. A connection starts once.
    void Start(const void* body, uint32_t length, int blocking);
    bool IsDone();
    void Wait();
    void Abort();

    const std::string& GetURL() const { return m_URL; }
    const std::optional<std::string>& GetUser() const { return m_User; }
    const std::optional<std::string>& GetPassword() const { return m_Password; }
    void* GetUData() const { return m_UData; }
    bool GetShouldAbort() const { return m_ShouldAbort.load(); }
    bool GetManuallyHandleRedirect() const { return m_ManuallyHandleRedirect.load(); }
    // The request to send (a copy); none once the connection ended.
    std::optional<NSURLRequest> GetRequest();

    unsigned GetAnsweredCallbacks() const override;
    void DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response) override;
    void DidReceiveData(NSURLConnection&, const std::string& data) override;
    void DidFailWithError(NSURLConnection&, const NSError& error) override;
    void DidFinishLoading(NSURLConnection&) override;
    void DidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallenge& challenge) override;
    std::optional<NSURLRequest> WillSendRequest(NSURLConnection&, const NSURLRequest& proposed,
        const NSHTTPURLResponse& redirectResponse) override;
    void DidSendBodyData(NSURLConnection&, int64_t bytesWritten, int64_t totalBytesWritten,
        int64_t totalBytesExpectedToWrite) override;

private:
    void ThreadBody();
    // A file: URL is read from the local disk whole, as the platform's
    // loading system answers one: a plain response (no HTTP status or
    // headers), the bytes, the end; a file that cannot be read fails.
    void LoadFile(const std::string& url);
    // Ends the connection: the request goes and any waiter wakes. The caller
    // holds m_CallbackLock.
    void Finish();
    void CancelConnection();

    void* m_UData = nullptr;
    std::unique_ptr<NSURLRequest> m_Request;  // guarded by m_Condition
    std::shared_ptr<NSURLConnection> m_Connection;  // guarded by m_CallbackLock
    std::string m_URL;
    std::optional<std::string> m_User;
    std::optional<std::string> m_Password;
    std::optional<std::string> m_ResponseHeader;
    int m_Status = 0;
    uint32_t m_EstimatedLength = 0;
    int m_RetryCount = 0;
    std::atomic<bool> m_ShouldAbort{false};
    std::atomic<bool> m_ManuallyHandleRedirect{false};
    // Lives as long as the connection object, so a waiter never sees it go.
    NSCondition m_Condition;

    std::mutex m_CallbackLock;
    NSRunLoop* m_Loop = nullptr;  // guarded by m_CallbackLock; the thread body's loop while it runs
    std::atomic<bool> m_Started{false};
};

// The names of the classes connections and their requests are made of; set
// before the first request.
void SetConnectionDelegateClassSetting(const std::string& name);
void SetRequestProviderClassSetting(const std::string& name);

// A request provider: a new request for the method, URL and header fields.
typedef std::unique_ptr<NSURLRequest> (*KemraWWWRequestProvider)(const std::string& method, const std::string& url,
    const NSHTTPHeaderFields& headers);
void RegisterRequestProviderClass(const std::string& name, KemraWWWRequestProvider provider);
// The default provider: the method, URL and every header field; time-out,
// cache policy and cookies stay at the request's defaults.
std::unique_ptr<NSURLRequest> KemraWWWRequestDefaultProvider(const std::string& method, const std::string& url,
    const NSHTTPHeaderFields& headers);

// Installs the connections behind the shell's web entries (KemraWWWEntries.h).
void InstallWWWConnections();
