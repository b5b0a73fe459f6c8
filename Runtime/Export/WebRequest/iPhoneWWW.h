#pragma once

#include <atomic>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Export/WebRequest/DownloadHandler.h"
#include "Runtime/Export/WebRequest/StatusHelper.h"
#include "Runtime/Export/WebRequest/UploadHandler.h"
#include "Runtime/Export/WebRequest/WWW.h"
#include "Runtime/Export/WebRequest/WebRequestHeaders.h"
#include "Runtime/Export/WebRequest/WebRequestTransport.h"

class iPhoneWWW;

// The body of a request, telling the request how much of it went out.
class iPhoneWWWUploadHandler : public UploadHandlerRaw
{
public:
    iPhoneWWWUploadHandler(iPhoneWWW& request, const void* body, uint32_t size)
        : UploadHandlerRaw(body, size), m_Request(request) {}
    void OnBytesSent(uint32_t bytesSent) override;

private:
    iPhoneWWW& m_Request;
};

// The response of a request: keeps its progress and estimate and streams a
// bundle as the bytes arrive.
class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer
{
public:
    explicit iPhoneWWWDownloadBuffer(iPhoneWWW& request) : m_Request(request) {}
    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    // An unknown length becomes the streamed bundle's announced size.
    void SetContentLength(uint32_t length) override;
    void OnCompleteContent() override;

private:
    iPhoneWWW& m_Request;
};

// The request over the shell's web connections. One lock guards the status,
// the headers, the error text and the body, on both threads.
class iPhoneWWW : public WWW
{
public:
    iPhoneWWW(const char* url, const void* body, int bodyLength, const WWWHeaders& headers, bool useCache,
        const uint32_t cacheParameters[kCacheParameterCount]);
    // Aborts the transfer and waits until the connection stopped reporting.
    ~iPhoneWWW() override;

    const uint8_t* GetData() override { return m_Download->GetBufferData(); }
    const uint8_t* GetPartialData() override { return m_Download->GetBufferData(); }
    uint32_t GetSize() override { return m_Download->GetBufferSize(); }
    uint32_t GetPartialSize() override { return m_Download->GetBufferSize(); }
    double GetETA() override;
    void LockPartialData() override { m_Lock.Lock(); }
    void UnlockPartialData() override { m_Lock.Unlock(); }
    void Cancel() override { m_Transport.Abort(); }
    float GetProgress() override { return m_Download->GetDownloadProgress(); }
    float GetUploadProgress() override;
    // The transfer's failure, else a failed bundle stream's.
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    const char* GetResponseHeaders() override;
    bool IsDataComplete() override { return m_Download->IsComplete(); }
    void BlockUntilDone() override;
    bool IsTransferDone() override;
    uint32_t GetContentLength() override { return m_Download->GetContentLength(); }

    int GetStatusCode();
    const DownloadHandlerBuffer& GetDownloadBuffer() const { return *m_Download; }
    // The record the connection reports to.
    WebRequestTransport& GetTransport() { return m_Transport; }

private:
    friend class iPhoneWWWUploadHandler;
    friend class iPhoneWWWDownloadBuffer;
    void OnDataReceived();

    Mutex m_Lock;
    iPhoneWWWUploadHandler* m_Upload = nullptr;
    iPhoneWWWDownloadBuffer* m_Download = nullptr;
    WebRequestStatusHolder m_StatusHolder;
    EngineString m_Url;
    StatusHelper m_Status;
    WebRequestHeaderMap m_ResponseHeaders;
    WebRequestTransport m_Transport;
    double m_StartTime = 0.0;
    std::atomic<double> m_SecondsRemaining{0.0};
    std::atomic<double> m_UploadProgress{0.0};
    std::atomic<bool> m_DownloadBegun{false};
    EngineString m_ErrorReport;
};
