/*
 * Decodes a local movie's video track into reference-counted sample buffers. A reader is made for
 * an asset, may be given a time range, takes one output and is then started; after that the
 * output's copy call pulls one frame at a time through the reader from its decoder. Reader and
 * output point at each other: the reader shares ownership of the output, while the output holds a
 * plain pointer back. Frames come only while the status is reading.
 */
#include "Platform/AVFoundation/AVAssetReader.h"

#include "Platform/CoreVideo/CVPixelBuffer.h"

namespace
{
std::atomic<int> s_LiveSampleBuffers{0};
constexpr int kAVErrorOperationNotSupported = -11838;
constexpr int kAVErrorDecodeFailed = -11821;
}

CMSampleBuffer* CMSampleBuffer::Create(CVPixelBuffer* imageBuffer, CMTime presentationTime)
{
    return new CMSampleBuffer(imageBuffer, presentationTime);
}

CMSampleBuffer::CMSampleBuffer(CVPixelBuffer* imageBuffer, CMTime presentationTime)
    : m_ImageBuffer(imageBuffer), m_PresentationTime(presentationTime)
{
    s_LiveSampleBuffers.fetch_add(1);
}

CMSampleBuffer::~CMSampleBuffer()
{
    // Gives back the reference that Create took over, so whoever releases the last sample
    // reference also lets go of the pixels.
    if (m_ImageBuffer != nullptr)
        m_ImageBuffer->Release();
    s_LiveSampleBuffers.fetch_sub(1);
}

void CMSampleBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the sample happen before the
    // delete.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int CMSampleBuffer::GetLiveCount()
{
    return s_LiveSampleBuffers.load();
}

std::shared_ptr<AVAssetReaderTrackOutput> AVAssetReaderTrackOutput::AssetReaderTrackOutputWithTrack(
    const AVAssetTrack& track, uint32_t pixelFormat)
{
    return std::shared_ptr<AVAssetReaderTrackOutput>(new AVAssetReaderTrackOutput(track, pixelFormat));
}

CMSampleBuffer* AVAssetReaderTrackOutput::CopyNextSampleBuffer()
{
    return m_Reader != nullptr ? m_Reader->CopyNext() : nullptr;
}

std::shared_ptr<AVAssetReader> AVAssetReader::AssetReaderWithAsset(std::shared_ptr<AVURLAsset> asset, AVError* error)
{
    if (asset == nullptr || !asset->GetURL().IsFileURL())
    {
        if (error != nullptr)
        {
            error->domain = AVFoundationErrorDomain;
            error->code = kAVErrorOperationNotSupported;
            error->localizedDescription = "Operation Stopped";
            error->localizedFailureReason = "The asset is not a local file.";
        }
        return nullptr;
    }
    return std::shared_ptr<AVAssetReader>(new AVAssetReader(std::move(asset)));
}

AVAssetReader::~AVAssetReader()
{
    // A caller may still hold the output; with the pointer cleared, its copy call returns null.
    if (m_Output != nullptr)
        m_Output->m_Reader = nullptr;
}

void AVAssetReader::SetTimeRange(CMTime start, CMTime duration)
{
    m_Start = start;
    m_Duration = duration;
}

bool AVAssetReader::CanAddOutput(const AVAssetReaderTrackOutput& output) const
{
    if (m_Output != nullptr || m_Status != AVAssetReaderStatusUnknown || output.m_Reader != nullptr)
        return false;
    if (output.GetTrack().mediaType != AVMediaTypeVideo || output.GetPixelFormat() != kCVPixelFormatType_32BGRA)
        return false;
    // Asking for the tracks loads the asset on this thread if that has not happened yet; the
    // checks above refuse without that cost.
    for (const AVAssetTrack& track : m_Asset->TracksWithMediaType(AVMediaTypeVideo))
        if (track.trackID == output.GetTrack().trackID)
            return true;
    return false;
}

void AVAssetReader::AddOutput(std::shared_ptr<AVAssetReaderTrackOutput> output)
{
    // A refused output is dropped silently, so a caller that needs to know asks CanAddOutput
    // first.
    if (output == nullptr || !CanAddOutput(*output))
        return;
    m_Output = std::move(output);
    m_Output->m_Reader = this;
}

bool AVAssetReader::StartReading()
{
    if (m_Status != AVAssetReaderStatusUnknown || m_Output == nullptr)
    {
        Fail("The reader has no output or was started before.");
        return false;
    }
    m_Decoder = std::make_unique<MovieFrameDecoder>();
    std::string reason;
    if (!m_Decoder->Open(m_Asset->GetLocation(), &reason))
    {
        m_Decoder.reset();
        Fail(reason);
        return false;
    }
    m_Status = AVAssetReaderStatusReading;
    return true;
}

void AVAssetReader::Fail(const std::string& reason)
{
    m_Status = AVAssetReaderStatusFailed;
    m_Error.domain = AVFoundationErrorDomain;
    m_Error.code = kAVErrorDecodeFailed;
    m_Error.localizedDescription = "Cannot Decode";
    m_Error.localizedFailureReason = reason;
}

void AVAssetReader::CancelReading()
{
    m_Decoder.reset();
    // Completed and failed are kept, so a late cancel does not hide how reading ended.
    if (m_Status == AVAssetReaderStatusReading || m_Status == AVAssetReaderStatusUnknown)
        m_Status = AVAssetReaderStatusCancelled;
}

CMSampleBuffer* AVAssetReader::CopyNext()
{
    if (m_Status != AVAssetReaderStatusReading)
        return nullptr;
    CVPixelBuffer* frame = nullptr;
    CMTime time = kCMTimeInvalid;
    while (m_Decoder->ReadFrame(&frame, &time))
    {
        // The range includes its start and excludes its end: with start 2 s and duration 3 s, a
        // frame at 2.0 is returned and one at 5.0 ends the reading. An invalid duration means no
        // end.
        const bool beforeStart = CMTimeCompare(time, m_Start) < 0;
        const bool pastEnd = CMTimeIsValid(m_Duration) &&
            CMTimeGetSeconds(time) >= CMTimeGetSeconds(m_Start) + CMTimeGetSeconds(m_Duration);
        if (!beforeStart && !pastEnd)
            return CMSampleBuffer::Create(frame, time);
        // No sample takes over a frame outside the range, so its reference is dropped here. Early
        // frames are still decoded, one by one, until the start is reached.
        frame->Release();
        if (pastEnd)
            break;
    }
    m_Decoder.reset();
    m_Status = AVAssetReaderStatusCompleted;
    return nullptr;
}
