/*
 * Runs one platform connection for a request and turns its reports into status, headers, error
 * text and handler calls. Start stores the borrowed handlers and holder, creates the connection,
 * reads the whole upload body and then starts the transfer. The On* functions get the transport
 * back as an untyped pointer and write through the holder under its lock. They call the handlers
 * with that lock released, since a handler may use the same mutex, as the one in iPhoneWWW does.
 */
#include "Runtime/Export/WebRequest/WebRequestTransport.h"

#include <cstring>

#include "Classes/Kemra/KemraWWWEntries.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Export/WebRequest/DownloadHandler.h"
#include "Runtime/Export/WebRequest/PlatformDictionary.h"
#include "Runtime/Export/WebRequest/StatusHelper.h"
#include "Runtime/Export/WebRequest/UploadHandler.h"

namespace
{
const char* const kBodyTooLarge = "The response body is larger than a web request can hold (4 GiB - 1 bytes).";

// Scoped lock that accepts null, so a transport without a holder, or a holder without a mutex,
// runs the same code unlocked.
class HolderLock
{
public:
    explicit HolderLock(Mutex* lock) : m_Lock(lock) { if (m_Lock != nullptr) m_Lock->Lock(); }
    ~HolderLock() { if (m_Lock != nullptr) m_Lock->Unlock(); }
    HolderLock(const HolderLock&) = delete;
    HolderLock& operator=(const HolderLock&) = delete;

private:
    Mutex* m_Lock;
};

NSHTTPHeaderFields HeadersToDictionary(const WebRequestHeaderMap& headers)
{
    NSHTTPHeaderFields dictionary = NewPlatformDictionary(headers.size());
    for (const auto& entry : headers)
        SetPlatformDictionaryString(dictionary, entry.first.c_str(), entry.second.c_str());
    return dictionary;
}

// The body the upload handler holds from its position on; false when it
// reports that it has none.
bool ReadBody(UploadHandler& upload, std::vector<uint8_t, stl_allocator<uint8_t, kMemTempAlloc>>& body)
{
    const uint32_t size = upload.GetRemaining();
    body.resize(size);
    uint32_t read = 0;
    while (read < size)
    {
        const int64_t count = upload.Read(body.data() + read, 1, size - read);
        if (count < 0)
            return false;
        // A read of zero bytes ends the body early. With 10 bytes announced, reads of 4 and then 0
        // leave a body of 4 after the final resize.
        if (count == 0)
            break;
        read += (uint32_t)count;
    }
    body.resize(read);
    return true;
}

WebRequestTransport& Transport(void* transport)
{
    return *static_cast<WebRequestTransport*>(transport);
}
}

WebRequestTransport::~WebRequestTransport()
{
    if (m_Connection != nullptr)
        KemraDestroyWWWConnection(m_Connection);
    m_Connection = nullptr;
}

const char* WebRequestTransport::MethodName(int method, const char* customMethod)
{
    switch (method)
    {
        case kMethodGet: return "GET";
        case kMethodPost: return "POST";
        case kMethodPut: return "PUT";
        case kMethodHead: return "HEAD";
        case kMethodCustom: return customMethod != nullptr ? customMethod : "";
        default: return "unknown";
    }
}

int WebRequestTransport::Start(const char* url, int64_t lengthHint, int method, const char* customMethod,
    const WebRequestHeaderMap* headers, UploadHandler* upload, DownloadHandler* download,
    WebRequestStatusHolder* holder, int mode)
{
    // Nothing clears the aborted flag, so an aborted transport cannot be started again.
    if (IsAborted())
        return kStartRefused;
    const char* methodName = MethodName(method, customMethod);
    NSHTTPHeaderFields dictionary = headers != nullptr ? HeadersToDictionary(*headers) : NSHTTPHeaderFields();
    m_Upload = upload;
    m_Download = download;
    m_Holder = holder;
    // OnFinished reads this to decide whether it must complete the download handler itself.
    m_NotifyDownloadCompletion = download != nullptr && lengthHint == -1;
    m_Connection = KemraCreateWWWConnection(this, methodName, headers != nullptr ? &dictionary : nullptr, url);
    std::vector<uint8_t, stl_allocator<uint8_t, kMemTempAlloc>> body;
    // The connection already exists at this point but is not started; after a refusal the
    // destructor still destroys it.
    if (upload != nullptr && !ReadBody(*upload, body))
        return kStartRefused;
    KemraStartWWWConnection(m_Connection, body.empty() ? nullptr : body.data(), (uint32_t)body.size(), mode);
    return 0;
}

// Returns without waiting, so a report may still be running afterwards. The flag makes
// OnReceivedData drop what arrives later; AbortConnection is the call that waits.
void WebRequestTransport::Abort()
{
    if (m_Connection == nullptr)
        return;
    KemraAbortWWWConnection(m_Connection);
    m_Aborted.store(true, std::memory_order_release);
}

void WebRequestTransport::AbortConnection()
{
    if (m_Connection == nullptr)
        return;
    KemraAbortWWWConnection(m_Connection);
    // A report may still be running on the connection's thread with this
    // transport; the request is freed only once the connection is quiet.
    KemraWaitForWWWConnection(m_Connection);
}

// Passes the connection on unchecked, as IsConnectionDone does, so Start must have created it
// first.
void WebRequestTransport::Wait()
{
    KemraWaitForWWWConnection(m_Connection);
}

bool WebRequestTransport::IsConnectionDone()
{
    return KemraWWWConnectionIsDone(m_Connection) != 0;
}

EngineString WebRequestTransport::GetErrorText() const
{
    HolderLock lock(Lock());
    return m_ErrorText;
}

void WebRequestTransport::SetErrorText(const char* text)
{
    HolderLock lock(Lock());
    m_ErrorText = text;
}

// Gives -1 when there is no status object. The lock covers the code, which the connection's thread
// writes, and is released before the caller goes on to the handler.
int WebRequestTransport::CurrentStatus() const
{
    if (m_Holder == nullptr || m_Holder->status == nullptr)
        return -1;
    HolderLock lock(Lock());
    return m_Holder->status->GetStatusCode();
}

void WebRequestTransport::OnSetError(void* transport, int code, const char* text)
{
    WebRequestTransport& self = Transport(transport);
    HolderLock lock(self.Lock());
    if (self.m_Holder != nullptr && self.m_Holder->status != nullptr)
        self.m_Holder->status->SetStatusCode(code);
    // A null text keeps the earlier error text, while the code above is stored either way.
    if (text != nullptr)
        self.m_ErrorText = text;
}

void WebRequestTransport::OnReceivedResponse(void* transport, int status, uint32_t expectedLength,
    const char* header)
{
    WebRequestTransport& self = Transport(transport);
    {
        HolderLock lock(self.Lock());
        if (self.m_Holder != nullptr && self.m_Holder->status != nullptr)
            self.m_Holder->status->SetStatusCode(status);
        // The map is not emptied first: headers of a further response replace equal names and
        // leave the others standing.
        if (header != nullptr && self.m_Holder != nullptr && self.m_Holder->headers != nullptr)
            ParseResponseHeaders(header, std::strlen(header), *self.m_Holder->headers);
    }
    // An unknown length of zero is held back here, whereas OnReceivedData passes it on for the
    // handler to deal with.
    if (expectedLength != 0 && self.m_Download != nullptr)
        self.m_Download->SetContentLength(expectedLength);
}

void WebRequestTransport::OnReceivedData(void* transport, const void* bytes, uint32_t length,
    uint32_t expectedLength)
{
    WebRequestTransport& self = Transport(transport);
    if (self.IsAborted() || self.m_BodyRefused || self.m_Download == nullptr)
        return;
    // The body of a redirect answer must not end up in front of the final response's body.
    if (StatusHelper::IsRedirect(self.CurrentStatus()))
        return;
    self.m_Download->SetContentLength(expectedLength);
    // Keeping fewer bytes than were offered means the handler is full: 600 kept of 1000 sets the
    // error, and the flag drops later blocks so that no gap appears in the body. The flag needs no
    // lock because this function alone uses it, on the connection's thread.
    if (self.m_Download->ReceiveData(bytes, length) != length)
    {
        self.m_BodyRefused = true;
        self.SetErrorText(kBodyTooLarge);
    }
}

void WebRequestTransport::OnSentData(void* transport, uint32_t totalSent, uint32_t)
{
    WebRequestTransport& self = Transport(transport);
    // The handler gets the running total, not the size of the last block.
    if (self.m_Upload != nullptr)
        self.m_Upload->OnBytesSent(totalSent);
}

void WebRequestTransport::OnFinished(void* transport)
{
    WebRequestTransport& self = Transport(transport);
    if (self.m_NotifyDownloadCompletion && self.m_Download != nullptr)
    {
        // Cleared before the call, so a repeated report cannot complete the handler twice.
        self.m_NotifyDownloadCompletion = false;
        self.m_Download->OnCompleteContent();
    }
    // Reports that come after this find no download handler and leave the body alone.
    self.m_Download = nullptr;
}
