#pragma once

#include <atomic>
#include <memory>

#include "Platform/AVFoundation/AVAsset.h"
#include "Platform/AVFoundation/CMTime.h"

class CVPixelBuffer;

// One decoded frame: its pixel buffer and presentation time. Made with one
// reference, owned by the caller that copied it out.
// Thread safety: Retain and Release from any thread.
class CMSampleBuffer
{
public:
    // Takes over the buffer's reference.
    static CMSampleBuffer* Create(CVPixelBuffer* imageBuffer, CMTime presentationTime);
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    CVPixelBuffer* GetImageBuffer() const { return m_ImageBuffer; }
    CMTime GetPresentationTimeStamp() const { return m_PresentationTime; }
    static int GetLiveCount();

private:
    CMSampleBuffer(CVPixelBuffer* imageBuffer, CMTime presentationTime);
    ~CMSampleBuffer();
    CVPixelBuffer* m_ImageBuffer;
    CMTime m_PresentationTime;
    std::atomic<int> m_References{1};
};

enum AVAssetReaderStatus
{
    AVAssetReaderStatusUnknown = 0,
    AVAssetReaderStatusReading = 1,
    AVAssetReaderStatusCompleted = 2,
    AVAssetReaderStatusFailed = 3,
    AVAssetReaderStatusCancelled = 4,
};

class AVAssetReader;

// Reads one track's frames as BGRA sample buffers. A track with ID 0 (none)
// can be made but not added.
class AVAssetReaderTrackOutput
{
public:
    static std::shared_ptr<AVAssetReaderTrackOutput> AssetReaderTrackOutputWithTrack(
        const AVAssetTrack& track, uint32_t pixelFormat);
    const AVAssetTrack& GetTrack() const { return m_Track; }
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    void SetAlwaysCopiesSampleData(bool copies) { m_AlwaysCopiesSampleData = copies; }
    bool GetAlwaysCopiesSampleData() const { return m_AlwaysCopiesSampleData; }
    // The next frame inside the reader's time range, owned by the caller;
    // null at the end (the reader then completes) or before reading.
    CMSampleBuffer* CopyNextSampleBuffer();

private:
    friend class AVAssetReader;
    AVAssetReaderTrackOutput(const AVAssetTrack& track, uint32_t pixelFormat) : m_Track(track), m_PixelFormat(pixelFormat) {}
    AVAssetTrack m_Track;
    uint32_t m_PixelFormat;
    bool m_AlwaysCopiesSampleData = true;
    AVAssetReader* m_Reader = nullptr;
};

// Decodes an asset's video frames in order (libavcodec, libswscale).
// Thread safety: one thread at a time.
class AVAssetReader
{
public:
    // None, with `error` set, when the asset is not a local file.
    static std::shared_ptr<AVAssetReader> AssetReaderWithAsset(std::shared_ptr<AVURLAsset> asset, AVError* error);
    ~AVAssetReader();

    void SetTimeRange(CMTime start, CMTime duration);
    // Only a video track of this asset, only one output, only before reading.
    bool CanAddOutput(const AVAssetReaderTrackOutput& output) const;
    void AddOutput(std::shared_ptr<AVAssetReaderTrackOutput> output);
    // False, with the status failed and the error kept, when the movie
    // cannot be decoded.
    bool StartReading();
    void CancelReading();
    AVAssetReaderStatus GetStatus() const { return m_Status; }
    const AVError& GetError() const { return m_Error; }

private:
    friend class AVAssetReaderTrackOutput;
    explicit AVAssetReader(std::shared_ptr<AVURLAsset> asset) : m_Asset(std::move(asset)) {}
    CMSampleBuffer* CopyNext();
    void Fail(const std::string& reason);
    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVAssetReaderTrackOutput> m_Output;
    std::unique_ptr<MovieFrameDecoder> m_Decoder;
    AVAssetReaderStatus m_Status = AVAssetReaderStatusUnknown;
    AVError m_Error;
    CMTime m_Start = kCMTimeZero;
    CMTime m_Duration = kCMTimeInvalid;
};
