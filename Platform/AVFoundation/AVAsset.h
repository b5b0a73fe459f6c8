#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AVFoundation/CMTime.h"
#include "Platform/AVFoundation/MovieFile.h"
#include "Platform/AVFoundation/AVError.h"
#include "Platform/Foundation/NSURL.h"
#include "Platform/UIKit/UITouch.h"

constexpr const char* AVMediaTypeVideo = "vide";
constexpr const char* AVMediaTypeAudio = "soun";

enum AVKeyValueStatus
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
};

struct AVAssetTrack
{
    int trackID = 0;
    std::string mediaType;
    CGSize naturalSize{0, 0};
};

// A movie at a URL (a file, or http/https through libavformat's client). Its
// keys "tracks", "playable" and "duration" load together, on a background
// thread, the first time they are asked for.
// Thread safety: any thread; m_Lock guards the loaded facts.
class AVURLAsset : public std::enable_shared_from_this<AVURLAsset>
{
public:
    // None for an empty URL.
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const NSURL& url);

    const NSURL& GetURL() const { return m_URL; }
    // Loads the keys on the global queue and then calls `completion` there;
    // the asset is kept alive until it has run.
    void LoadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    // Loaded or failed (with `error` set) once loading ran, else unknown.
    AVKeyValueStatus StatusOfValueForKey(const std::string& key, AVError* error) const;
    // What follows loads the keys on the calling thread when they are not
    // loaded yet.
    bool IsPlayable();
    CMTime GetDuration();
    std::vector<AVAssetTrack> TracksWithMediaType(const std::string& mediaType);
    // Where libavformat reads the movie from.
    std::string GetLocation() const { return m_URL.GetPath(); }

private:
    explicit AVURLAsset(const NSURL& url) : m_URL(url) {}
    void LoadIfNeeded();
    NSURL m_URL;
    mutable std::mutex m_Lock;
    bool m_Loaded = false;  // guarded by m_Lock
    MovieProbe m_Probe;     // guarded by m_Lock
};
