/*
 * Turns a player's time into a picture by decoding the item's movie forward until the next frame
 * lies in the future. One frame is shown while a second waits ahead, so a call compares times and
 * decodes only what the clock has passed. The decoder can only read forward, so a new location or
 * a time before the shown frame drops it and starts again from the first frame.
 */
#include "Platform/AVFoundation/AVPlayerLayer.h"

#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/AVFoundation/MovieFile.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"

namespace
{
// BGRA top row first to RGBA bottom row first, as view pictures hold them.
std::vector<uint8_t> PictureOf(const CVPixelBuffer& buffer)
{
    const int width = buffer.GetWidth();
    const int height = buffer.GetHeight();
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = buffer.GetBaseAddress() + size_t(y) * buffer.GetBytesPerRow();
        // The rows are flipped: with a height of 4, source row 0 lands in target row 3. The source
        // steps by the buffer's own row size, which may exceed width * 4, while the target is
        // packed.
        uint8_t* target = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, source += 4, target += 4)
        {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = 255;
        }
    }
    return rgba;
}
}

AVPlayerLayer::AVPlayerLayer() = default;
AVPlayerLayer::~AVPlayerLayer() = default;

void AVPlayerLayer::SetPlayer(std::shared_ptr<AVPlayer> player)
{
    m_Player = std::move(player);
    m_Location.clear();
    Restart();
}

void AVPlayerLayer::Restart()
{
    m_Decoder.reset();
    m_Shown.clear();
    m_Ahead.clear();
    m_ShownTime = kCMTimeInvalid;
    m_AheadTime = kCMTimeInvalid;
}

bool AVPlayerLayer::CopyCurrentFrame(std::vector<uint8_t>* rgba, int* width, int* height)
{
    if (m_Player == nullptr || m_Player->GetCurrentItem() == nullptr)
        return false;
    const std::string location = m_Player->GetCurrentItem()->GetAsset()->GetLocation();
    const CMTime now = m_Player->GetCurrentTime();
    if (location != m_Location || (CMTimeIsValid(m_ShownTime) && CMTimeCompare(now, m_ShownTime) < 0))
    {
        Restart();
        m_Location = location;
    }
    if (m_Decoder == nullptr)
    {
        m_Decoder = std::make_unique<MovieFrameDecoder>();
        std::string ignored;
        if (!m_Decoder->Open(location, &ignored))
            return false;
    }
    for (;;)
    {
        if (m_Ahead.empty())
        {
            CVPixelBuffer* frame = nullptr;
            // At the end of the track the last frame remains in m_Shown and stays on view.
            if (!m_Decoder->ReadFrame(&frame, &m_AheadTime))
                break;
            m_Ahead = PictureOf(*frame);
            m_AheadWidth = frame->GetWidth();
            m_AheadHeight = frame->GetHeight();
            frame->Release();
        }
        // The first frame is taken even if it is not due yet, so that there is something to show.
        // With frames at 0, 40 and 80 ms and the player at 50 ms, the first two pass through
        // m_Shown and the third stays ahead.
        if (m_Shown.empty() || CMTimeCompare(m_AheadTime, now) <= 0)
        {
            m_Shown.swap(m_Ahead);
            m_Ahead.clear();
            m_ShownWidth = m_AheadWidth;
            m_ShownHeight = m_AheadHeight;
            m_ShownTime = m_AheadTime;
            continue;
        }
        break;
    }
    if (m_Shown.empty())
        return false;
    *rgba = m_Shown;
    *width = m_ShownWidth;
    *height = m_ShownHeight;
    return true;
}

void AVPlayerLayer::CopyPicture(const double* background, std::vector<uint8_t>* rgba, int* width, int* height)
{
    if (CopyCurrentFrame(rgba, width, height))
        return;
    rgba->assign(4, 0);
    for (size_t c = 0; c < 4; ++c)
        (*rgba)[c] = uint8_t(background[c] * 255.0 + 0.5);
    *width = 1;
    *height = 1;
}
