#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AVFoundation/CMTime.h"

class AVPlayer;
class MovieFrameDecoder;

// How a player layer fits the movie into its bounds.
constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
constexpr const char* AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

// Shows a player's current frame: it decodes its own copy of the movie's
// video track up to the player's time (starting again after a seek back).
// Thread safety: main thread only.
class AVPlayerLayer
{
public:
    AVPlayerLayer();
    ~AVPlayerLayer();
    const std::shared_ptr<AVPlayer>& GetPlayer() const { return m_Player; }
    void SetPlayer(std::shared_ptr<AVPlayer> player);
    const std::string& GetVideoGravity() const { return m_VideoGravity; }
    void SetVideoGravity(const std::string& gravity) { m_VideoGravity = gravity; }

    // The frame due at the player's time as RGBA rows, bottom row first;
    // false without a player or a decodable frame.
    bool CopyCurrentFrame(std::vector<uint8_t>* rgba, int* width, int* height);
    // The current frame, else one pixel of `background` (RGBA, 0 to 1): what
    // a view showing the layer over its background pictures.
    void CopyPicture(const double* background, std::vector<uint8_t>* rgba, int* width, int* height);

private:
    void Restart();
    std::shared_ptr<AVPlayer> m_Player;
    std::string m_VideoGravity = AVLayerVideoGravityResizeAspect;
    std::unique_ptr<MovieFrameDecoder> m_Decoder;
    std::string m_Location;
    // The frame shown and the one read ahead, as RGBA bottom first.
    std::vector<uint8_t> m_Shown;
    int m_ShownWidth = 0;
    int m_ShownHeight = 0;
    CMTime m_ShownTime = kCMTimeInvalid;
    std::vector<uint8_t> m_Ahead;
    int m_AheadWidth = 0;
    int m_AheadHeight = 0;
    CMTime m_AheadTime = kCMTimeInvalid;
};
