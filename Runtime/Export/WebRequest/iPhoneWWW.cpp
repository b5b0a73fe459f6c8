/*
 * Implements a web request on top of the transport, with a download buffer that calls back into
 * the request. Each received block is stored first, then the time estimate is updated and the
 * bundle stream is fed, all on the connection's thread. Progress and timing cross to the request's
 * thread as atomics, while status and headers are read under m_Lock, the mutex shared by the
 * holder and the download buffer.
 */
#include "Runtime/Export/WebRequest/iPhoneWWW.h"

#include <algorithm>

#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Export/WebRequest/WWWBundleStream.h"

void iPhoneWWWUploadHandler::OnBytesSent(uint32_t bytesSent)
{
    // The size is not zero, since the constructor creates this handler for a positive body length.
    // 512 of 2048 bytes gives 0.25.
    m_Request.m_UploadProgress.store((double)((float)bytesSent / (float)GetSize()), std::memory_order_release);
}

uint32_t iPhoneWWWDownloadBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    m_Request.m_DownloadBegun.store(true, std::memory_order_release);
    // Store first: OnDataReceived works from the buffer's new byte count. The kept count goes back
    // so the transport can notice a full buffer.
    const uint32_t kept = DownloadHandlerBuffer::ReceiveData(bytes, length);
    m_Request.OnDataReceived();
    return kept;
}

void iPhoneWWWDownloadBuffer::SetContentLength(uint32_t length)
{
    if (length == 0)
    {
        WWWBundleStream* stream = m_Request.GetAssetBundleStream();
        const uint64_t announced = stream != nullptr ? stream->GetAnnouncedSize() : 0;
        // With no length from the server, the bundle header's size stands in. It is limited while
        // still 64 bits wide, so a huge size cannot wrap in the cast.
        length = (uint32_t)std::min<uint64_t>(announced, kMaxBodySize);
    }
    DownloadHandlerBuffer::SetContentLength(length);
}

void iPhoneWWWDownloadBuffer::OnCompleteContent()
{
    // Ends the stream's feed before the buffer counts as complete, so a thread that sees the
    // transfer done finds the last bytes already fed.
    m_Request.FeedAssetBundleStream(true);
    DownloadHandlerBuffer::OnCompleteContent();
}

iPhoneWWW::iPhoneWWW(const char* url, const void* body, int bodyLength, const WWWHeaders& headers, bool useCache,
    const uint32_t cacheParameters[kCacheParameterCount])
    : WWW(useCache, cacheParameters), m_Url(url), m_StartTime(GetTimeSinceStartup())
{
    if (body != nullptr && bodyLength > 0)
        m_Upload = KEMRA_NEW(iPhoneWWWUploadHandler, kMemWebRequest)(*this, body, (uint32_t)bodyLength);
    // Walking the caller's byte-ordered names, the first of a set that
    // differs only in case wins.
    WebRequestHeaderMap requestHeaders;
    // Of "Accept" and "accept" the capital sorts first and stays, because insert does not
    // overwrite.
    for (const auto& header : headers)
        requestHeaders.insert(header);
    m_Download = KEMRA_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest)(*this);
    m_Download->SetDataLock(&m_Lock);
    m_StatusHolder.status = &m_Status;
    m_StatusHolder.headers = &m_ResponseHeaders;
    m_StatusHolder.lock = &m_Lock;
    // Everything the reports touch must be set up before this call, as they may arrive on another
    // thread at once.
    m_Transport.Start(m_Url.c_str(), -1,
        m_Upload != nullptr ? WebRequestTransport::kMethodPost : WebRequestTransport::kMethodGet, "",
        &requestHeaders, m_Upload, m_Download, &m_StatusHolder, WebRequestTransport::kModeAsynchronous);
}

iPhoneWWW::~iPhoneWWW()
{
    // Must come first: it returns once reports have stopped, and they use both handlers. The
    // connection itself goes later, with the transport member.
    m_Transport.AbortConnection();
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Download->Release();
}

void iPhoneWWW::OnDataReceived()
{
    const double received = (double)m_Download->GetBytesReceived();
    const double length = (double)m_Download->GetContentLength();
    const double elapsed = std::max(0.1, GetTimeSinceStartup() - m_StartTime);
    // Remaining bytes over the average rate: 1000 of 5000 bytes after 2 seconds is 500 per second,
    // so 8 seconds remain. An unknown length of 0 gives 0, and the 0.1 floor above keeps the rate
    // finite at the start.
    if (received > 0.0)
        m_SecondsRemaining.store(std::max(0.0, length - received) / (received / elapsed), std::memory_order_release);
    FeedAssetBundleStream(false);
}

double iPhoneWWW::GetETA()
{
    return m_Download->IsComplete() ? 0.0 : m_SecondsRemaining.load(std::memory_order_acquire);
}

float iPhoneWWW::GetUploadProgress()
{
    if (m_DownloadBegun.load(std::memory_order_acquire))
        return 1.0f;
    return (float)m_UploadProgress.load(std::memory_order_acquire);
}

const char* iPhoneWWW::GetError()
{
    // The copy lives in a member so the returned pointer outlasts this call; the next call
    // replaces it. A transport error takes precedence over the base class's.
    m_ErrorReport = m_Transport.GetErrorText();
    if (!m_ErrorReport.empty())
        return m_ErrorReport.c_str();
    return WWW::GetError();
}

const char* iPhoneWWW::GetResponseHeaders()
{
    MutexAutoLock lock(m_Lock);
    ResponseHeaderText() = HeadersToText(m_ResponseHeaders);
    return ResponseHeaderText().c_str();
}

int iPhoneWWW::GetStatusCode()
{
    MutexAutoLock lock(m_Lock);
    return m_Status.GetStatusCode();
}

bool iPhoneWWW::IsTransferDone()
{
    // Both tests are needed without an abort, since the connection and the buffer finish
    // separately.
    return m_Transport.IsAborted() || (m_Transport.IsConnectionDone() && m_Download->IsComplete());
}

void iPhoneWWW::BlockUntilDone()
{
    m_Transport.Wait();
    WWWBundleStream* stream = GetAssetBundleStream();
    if (stream == nullptr)
        return;
    // An abort must end this loop too, as the stream may then never complete. Integration follows
    // here because the blocked caller may be the thread that runs the player loop.
    while (!stream->IsComplete() && !stream->HasError() && !m_Transport.IsAborted())
        Thread::Sleep(0.001);
    IntegrateStream();
}
