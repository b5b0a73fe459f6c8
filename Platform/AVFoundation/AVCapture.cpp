/*
 * Simulates a camera and delivers its generated frames through a capture session. The device is
 * wrapped in an input, the input and an output are added to a session, and a running session hangs
 * a source on the main run loop. On a turn of that loop the session compares the media clock with
 * the last frame's time and, when a frame is due, draws the pattern at the preset's size and
 * passes it to the output's delegate. Frame timing comes from the output and the device together,
 * the device winning.
 */
#include "Platform/AVFoundation/AVCapture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/Foundation/NSRunLoop.h"

namespace
{
constexpr int kAVErrorDeviceNotConnected = -11814;
constexpr double kDefaultFrameRate = 30.0;

struct SizedPreset
{
    const char* name;
    int width;
    int height;
};

// Ordered from smallest to largest; PresetSize relies on this, since for High it keeps the last
// entry that fits.
const SizedPreset kSizedPresets[] = {
    {AVCaptureSessionPreset352x288, 352, 288},
    {AVCaptureSessionPreset640x480, 640, 480},
    {AVCaptureSessionPreset1280x720, 1280, 720},
    {AVCaptureSessionPreset1920x1080, 1920, 1080},
};

// KEMRA_CAMERA_MAX_PRESET as width and height; 1920 x 1080 when unset or unreadable.
void MaxPresetSize(int* width, int* height)
{
    *width = 1920;
    *height = 1080;
    // Read again on each call, so a change takes effect at once. "1280x720" gives 1280 and 720,
    // while "1280" alone or "0x720" leaves the default.
    const char* text = std::getenv("KEMRA_CAMERA_MAX_PRESET");
    int w = 0;
    int h = 0;
    if (text != nullptr && std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
    {
        *width = w;
        *height = h;
    }
}

std::vector<AVFrameRateRange> DefaultRanges()
{
    return {MakeFrameRateRange(1, 30), MakeFrameRateRange(60, 60)};
}
}

// The rates swap places: the highest rate gives the shortest duration. Adding 0.5 before the cast
// rounds to the nearest microsecond, so a rate of 60 gives 16666.67 and is stored as 16667. Both
// rates are divisors and must be above zero.
AVFrameRateRange MakeFrameRateRange(double minRate, double maxRate)
{
    // Durations in microseconds: exact for the rates a camera offers.
    return AVFrameRateRange{minRate, maxRate, CMTimeMake(int64_t(1000000.0 / maxRate + 0.5), 1000000),
        CMTimeMake(int64_t(1000000.0 / minRate + 0.5), 1000000)};
}

AVCaptureDevice::AVCaptureDevice()
{
    m_Format.videoSupportedFrameRateRanges = DefaultRanges();
}

AVCaptureDevice* AVCaptureDevice::DefaultDeviceWithMediaType(const std::string& mediaType)
{
    // One camera for the whole process, so its settings and lock are shared by all callers and the
    // returned pointer is not theirs to delete. The environment is checked on each call, so the
    // camera can vanish and return without losing its state.
    static AVCaptureDevice camera;
    if (mediaType != AVMediaTypeVideo || std::getenv("KEMRA_NO_CAMERA") != nullptr)
        return nullptr;
    return &camera;
}

const AVCaptureDeviceFormat* AVCaptureDevice::GetActiveFormat() const
{
    return m_HasFormat ? &m_Format : nullptr;
}

bool AVCaptureDevice::LockForConfiguration(AVError* error)
{
    if (m_LockFails)
    {
        if (error != nullptr)
        {
            error->domain = AVFoundationErrorDomain;
            error->code = kAVErrorDeviceNotConnected;
            error->localizedDescription = "Cannot lock the device for configuration";
        }
        return false;
    }
    // A flag, not a count: a second lock succeeds too, and a single unlock ends both.
    m_Locked = true;
    return true;
}

void AVCaptureDevice::SetActiveVideoMinFrameDuration(CMTime duration)
{
    // Without the lock the new duration is ignored and nothing is reported.
    if (m_Locked)
        m_MinFrameDuration = duration;
}

void AVCaptureDevice::SetActiveVideoMaxFrameDuration(CMTime duration)
{
    if (m_Locked)
        m_MaxFrameDuration = duration;
}

void AVCaptureDevice::SetFrameRateRangesForTesting(std::vector<AVFrameRateRange> ranges)
{
    m_HasFormat = true;
    m_Format.videoSupportedFrameRateRanges = std::move(ranges);
}

void AVCaptureDevice::SetNoActiveFormatForTesting()
{
    m_HasFormat = false;
}

void AVCaptureDevice::ResetForTesting()
{
    // The camera outlives any single test, so each setting a test can change has to be put back
    // here, or it leaks into the next one.
    m_HasFormat = true;
    m_Format.videoSupportedFrameRateRanges = DefaultRanges();
    m_Locked = false;
    m_LockFails = false;
    m_MinFrameDuration = kCMTimeInvalid;
    m_MaxFrameDuration = kCMTimeInvalid;
}

std::shared_ptr<AVCaptureDeviceInput> AVCaptureDeviceInput::DeviceInputWithDevice(AVCaptureDevice* device, AVError* error)
{
    if (device == nullptr)
    {
        if (error != nullptr)
        {
            error->domain = AVFoundationErrorDomain;
            error->code = kAVErrorDeviceNotConnected;
            error->localizedDescription = "Cannot use the camera";
        }
        return nullptr;
    }
    return std::shared_ptr<AVCaptureDeviceInput>(new AVCaptureDeviceInput(device));
}

std::shared_ptr<AVCaptureVideoDataOutput> AVCaptureVideoDataOutput::Create()
{
    return std::shared_ptr<AVCaptureVideoDataOutput>(new AVCaptureVideoDataOutput());
}

std::shared_ptr<AVCaptureSession> AVCaptureSession::Create()
{
    return std::shared_ptr<AVCaptureSession>(new AVCaptureSession());
}

AVCaptureSession::~AVCaptureSession()
{
    // The run loop's source calls back through a plain pointer to this session, so it must be gone
    // before the members are.
    StopRunning();
}

void AVCaptureSession::AddInput(std::shared_ptr<AVCaptureDeviceInput> input)
{
    // A second input is ignored while one is attached; to switch, remove the old one first.
    if (CanAddInput(input.get()))
        m_Input = std::move(input);
}

void AVCaptureSession::RemoveInput(const AVCaptureDeviceInput* input)
{
    if (input != nullptr && input == m_Input.get())
        m_Input.reset();
}

void AVCaptureSession::AddOutput(std::shared_ptr<AVCaptureVideoDataOutput> output)
{
    if (CanAddOutput(output.get()))
        m_Output = std::move(output);
}

void AVCaptureSession::RemoveOutput(const AVCaptureVideoDataOutput* output)
{
    if (output != nullptr && output == m_Output.get())
        m_Output.reset();
}

bool AVCaptureSession::CanSetSessionPreset(const std::string& preset) const
{
    if (preset == AVCaptureSessionPresetHigh)
        return true;
    int maxWidth = 0;
    int maxHeight = 0;
    MaxPresetSize(&maxWidth, &maxHeight);
    // Both sides must fit: with a limit of 1000x2000, 640x480 is accepted but 1280x720 is refused
    // for its width.
    for (const SizedPreset& sized : kSizedPresets)
        if (preset == sized.name)
            return sized.width <= maxWidth && sized.height <= maxHeight;
    return false;
}

void AVCaptureSession::PresetSize(int* width, int* height) const
{
    int maxWidth = 0;
    int maxHeight = 0;
    MaxPresetSize(&maxWidth, &maxHeight);
    // High: the largest sized preset the session takes.
    *width = 352;
    *height = 288;
    // A preset named outright returns its own size without checking the limit. High walks the
    // whole table, so a limit of 1300x800 ends at 1280x720; a limit below the smallest entry
    // leaves 352x288, as does an unknown name.
    for (const SizedPreset& sized : kSizedPresets)
    {
        if (m_Preset == sized.name)
        {
            *width = sized.width;
            *height = sized.height;
            return;
        }
        if (m_Preset == AVCaptureSessionPresetHigh && sized.width <= maxWidth && sized.height <= maxHeight)
        {
            *width = sized.width;
            *height = sized.height;
        }
    }
}

double AVCaptureSession::FrameDuration() const
{
    // Later sources override earlier ones: the default of 1/30 s, then the output's minimum
    // duration, then the device's. An output asking for 1/15 s and a device set to 1/60 s give
    // 1/60 s. A result of zero or less falls back to the default, as it would make a frame due on
    // every turn.
    double duration = 1.0 / kDefaultFrameRate;
    if (m_Output != nullptr && CMTimeIsValid(m_Output->GetMinFrameDuration()))
        duration = CMTimeGetSeconds(m_Output->GetMinFrameDuration());
    const AVCaptureDevice* device = m_Input != nullptr ? m_Input->GetDevice() : nullptr;
    if (device != nullptr && CMTimeIsValid(device->GetActiveVideoMinFrameDuration()))
        duration = CMTimeGetSeconds(device->GetActiveVideoMinFrameDuration());
    return duration > 0.0 ? duration : 1.0 / kDefaultFrameRate;
}

void AVCaptureSession::StartRunning()
{
    // A second start would add another source and lose the number needed to remove the first.
    if (m_Running)
        return;
    m_Running = true;
    // The first frame is due one frame duration after the start.
    m_LastFrameAt = AVPlayer::GetClockSeconds();
    m_Source = NSRunLoop::Main().AddInputSource([this] { DeliverIfDue(); });
}

void AVCaptureSession::StopRunning()
{
    if (!m_Running)
        return;
    m_Running = false;
    NSRunLoop::Main().RemoveInputSource(m_Source);
    m_Source = 0;
}

void AVCaptureSession::DeliverIfDue()
{
    // Nothing is drawn or counted without a receiver, and the last frame's time stays put, so a
    // frame may be due as soon as a delegate is set.
    if (m_Input == nullptr || m_Output == nullptr || m_Output->GetSampleBufferDelegate() == nullptr)
        return;
    const double now = AVPlayer::GetClockSeconds();
    const double duration = FrameDuration();
    // A little slack for the clock's rounding of a frame's time.
    if (now - m_LastFrameAt < duration - 1e-9)
        return;
    // Take a last frame at 10.0, a duration of 0.1 and a turn at 10.35. When late frames are
    // discarded, the next is due at 10.45; otherwise the time moves only to 10.1, so following
    // turns each deliver a frame until the backlog is gone.
    m_LastFrameAt = m_Output->GetAlwaysDiscardsLateVideoFrames() ? now : m_LastFrameAt + duration;
    int width = 0;
    int height = 0;
    PresetSize(&width, &height);
    CVPixelBuffer* pixels = MakeCaptureTestFrame(width, height, ++m_FrameNumber);
    if (pixels == nullptr)
        return;
    // The sample takes over the pixel buffer's reference, so the single Release after the
    // delegate's call frees both unless the delegate retained the sample.
    CMSampleBuffer* sample = CMSampleBuffer::Create(pixels, CMTimeMakeWithSeconds(now, 1000000));
    m_Output->GetSampleBufferDelegate()->captureOutputDidOutputSampleBuffer(m_Output.get(), sample);
    sample->Release();
}

void CaptureTestBarColour(int bar, uint8_t bgr[3])
{
    // Bit 0 blue, bit 1 red, bit 2 green, from white down to black.
    static const uint8_t kBars[8][3] = {
        {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
        {255, 0, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0},
    };
    // The mask wraps any index into the table: 8 gives white again.
    std::memcpy(bgr, kBars[bar & 7], 3);
}

CVPixelBuffer* MakeCaptureTestFrame(int width, int height, uint32_t number)
{
    CVPixelBufferAttributes attributes;
    attributes.width = width;
    attributes.height = height;
    attributes.openGLESCompatible = true;
    attributes.metalCompatible = true;
    CVPixelBuffer* buffer = nullptr;
    if (CVPixelBuffer::Create(width, height, kCVPixelFormatType_32BGRA, attributes, &buffer) != 0)
        return nullptr;
    for (int y = 0; y < height; ++y)
    {
        // Step by the buffer's own row size, which may be larger than width times 4.
        uint8_t* row = buffer->GetBaseAddress() + size_t(y) * buffer->GetBytesPerRow();
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = row + size_t(x) * 4;
            // The top row carries the number instead of bars: 258 is stored as B 2, G 1, R 0.
            // Numbers above 24 bits wrap. Below it, x * 8 / width picks the bar, so at width 640
            // pixels 0 to 79 are bar 0 and pixel 80 starts bar 1.
            if (y == 0)
            {
                pixel[0] = uint8_t(number);
                pixel[1] = uint8_t(number >> 8);
                pixel[2] = uint8_t(number >> 16);
            }
            else
                CaptureTestBarColour(x * 8 / width, pixel);
            pixel[3] = 255;
        }
    }
    return buffer;
}
