#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Export/WebRequest/WebRequestHeaders.h"

class DownloadHandler;
class StatusHelper;
class UploadHandler;
typedef struct KemraWWWConnection KemraWWWConnection;

// Where the transport writes what the response says. All three are borrowed
// from the request; with a lock, every write happens under it.
struct WebRequestStatusHolder
{
    StatusHelper* status = nullptr;
    WebRequestHeaderMap* headers = nullptr;
    Mutex* lock = nullptr;
};

// Drives one of the shell's web connections for a request: creates and starts
// it, and takes its reports (the On* functions, which the engine's connection
// callbacks forward here with the transport as their first argument).
// Thread safety: Start, Abort, AbortConnection, Wait, IsConnectionDone,
// GetErrorText and the destructor on the request's thread; the On* reports on
// the connection's thread, one at a time. The aborted flag is atomic; the
// error text is guarded by the holder's lock.
class WebRequestTransport
{
public:
    enum Method
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };
    enum Mode
    {
        kModeAsynchronous = 0,
        kModeBlocking = 1,
    };
    static constexpr int kStartRefused = 17;

    WebRequestTransport() = default;
    WebRequestTransport(const WebRequestTransport&) = delete;
    WebRequestTransport& operator=(const WebRequestTransport&) = delete;
    // Destroys the connection.
    ~WebRequestTransport();

    // Answers 0 when the transfer started, kStartRefused after an abort or
    // when the body cannot be read. `lengthHint` -1 has the transport mark
    // the download complete when the connection finishes. Handlers and holder
    // are borrowed and must outlive the connection.
    int Start(const char* url, int64_t lengthHint, int method, const char* customMethod,
        const WebRequestHeaderMap* headers, UploadHandler* upload, DownloadHandler* download,
        WebRequestStatusHolder* holder, int mode);
    // Cancels the transfer; later data is dropped and the transfer counts as done.
    void Abort();
    // Cancels the connection and returns once it has stopped reporting, so
    // the request may then be freed.
    void AbortConnection();
    void Wait();
    bool IsConnectionDone();
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }
    EngineString GetErrorText() const;

    // "GET", "POST", "PUT", "HEAD", the custom name, else "unknown".
    static const char* MethodName(int method, const char* customMethod);

    static void OnSetError(void* transport, int code, const char* text);
    static void OnReceivedResponse(void* transport, int status, uint32_t expectedLength, const char* header);
    static void OnReceivedData(void* transport, const void* bytes, uint32_t length, uint32_t expectedLength);
    static void OnSentData(void* transport, uint32_t totalSent, uint32_t totalExpected);
    static void OnFinished(void* transport);

private:
    Mutex* Lock() const { return m_Holder != nullptr ? m_Holder->lock : nullptr; }
    void SetErrorText(const char* text);
    int CurrentStatus() const;

    UploadHandler* m_Upload = nullptr;
    DownloadHandler* m_Download = nullptr;
    WebRequestStatusHolder* m_Holder = nullptr;
    EngineString m_ErrorText;
    KemraWWWConnection* m_Connection = nullptr;
    std::atomic<bool> m_Aborted{false};
    bool m_NotifyDownloadCompletion = false;
    // Set on the connection's thread once the body outgrew the handler.
    bool m_BodyRefused = false;
};
