/*
 * Answers questions about a movie from a single stored probe of its location. The asynchronous
 * load and the direct getters all go through LoadIfNeeded, which fills m_Probe under m_Lock; the
 * status query only reports what is already there.
 */
#include "Platform/AVFoundation/AVAsset.h"

#include "Platform/Foundation/DispatchGlobalQueue.h"

namespace
{
constexpr int kAVErrorFileFailedToParse = -11829;
}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL& url)
{
    if (url.IsEmpty())
        return nullptr;
    return std::shared_ptr<AVURLAsset>(new AVURLAsset(url));
}

// The keys are ignored because one probe answers them all. The completion runs on the dispatch
// queue, also when the probe failed, so callers check the status afterwards.
void AVURLAsset::LoadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion)
{
    // Keeps the asset alive until the block has run, even if the caller drops its last reference.
    std::shared_ptr<AVURLAsset> self = shared_from_this();
    DispatchGlobalQueue::Async([self, completion = std::move(completion)]() mutable {
        self->LoadIfNeeded();
        if (completion)
            completion();
        // What the completion holds goes now, not whenever the pool drops the block.
        completion = nullptr;
    });
}

void AVURLAsset::LoadIfNeeded()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Loaded)
            return;
    }
    // Probed outside the lock: a remote header may take a while.
    MovieProbe probe = ProbeMovie(GetLocation());
    // Two threads can both get here with a probe; the first to lock stores its result and the
    // other's is discarded, so stored values never change afterwards.
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Loaded)
    {
        m_Probe = std::move(probe);
        m_Loaded = true;
    }
}

// Does not start a load, and fills `error` only when the status is failed.
AVKeyValueStatus AVURLAsset::StatusOfValueForKey(const std::string&, AVError* error) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Loaded)
        return AVKeyValueStatusUnknown;
    if (m_Probe.opened)
        return AVKeyValueStatusLoaded;
    if (error != nullptr)
    {
        error->domain = AVFoundationErrorDomain;
        error->code = kAVErrorFileFailedToParse;
        error->localizedDescription = "The operation could not be completed";
        error->localizedFailureReason = m_Probe.error;
    }
    return AVKeyValueStatusFailed;
}

bool AVURLAsset::IsPlayable()
{
    LoadIfNeeded();
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Probe.opened;
}

CMTime AVURLAsset::GetDuration()
{
    // Probes on the calling thread if nothing is loaded yet, so this can block.
    LoadIfNeeded();
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Probe.duration;
}

std::vector<AVAssetTrack> AVURLAsset::TracksWithMediaType(const std::string& mediaType)
{
    LoadIfNeeded();
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<AVAssetTrack> tracks;
    for (const MovieTrackInfo& info : m_Probe.tracks)
    {
        // A media type other than video or audio matches nothing and yields an empty list.
        const bool matches = (mediaType == AVMediaTypeVideo && info.isVideo) || (mediaType == AVMediaTypeAudio && info.isAudio);
        if (matches)
            tracks.push_back(AVAssetTrack{info.trackID, mediaType, CGSize{double(info.width), double(info.height)}});
    }
    return tracks;
}
