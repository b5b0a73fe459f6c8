#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAssetReader.h"
#include "Platform/AVFoundation/AVCaptureAuthorization.h"
#include "Platform/AVFoundation/AVError.h"
#include "Platform/AVFoundation/CMTime.h"

// Camera capture on this host: one synthetic camera, "Kemra Test Camera",
// whose frames are a deterministic test pattern (colour bars; the frame
// number, counted from 1, in every pixel of the first row as B, G, R = its
// low, middle and high bytes). KEMRA_NO_CAMERA empties the device list,
// KEMRA_CAMERA_AUTH gives the authorisation status (3, authorised, by
// default) and KEMRA_CAMERA_MAX_PRESET ("WxH", 1920x1080 by default) the
// largest preset a session takes.
// Thread safety: main thread only.

constexpr const char* AVCaptureSessionPreset352x288 = "AVCaptureSessionPreset352x288";
constexpr const char* AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
constexpr const char* AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
constexpr const char* AVCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";

struct AVFrameRateRange
{
    double minFrameRate;
    double maxFrameRate;
    // 1 / maxFrameRate and 1 / minFrameRate.
    CMTime minFrameDuration;
    CMTime maxFrameDuration;
};

struct AVCaptureDeviceFormat
{
    std::vector<AVFrameRateRange> videoSupportedFrameRateRanges;
};

AVFrameRateRange MakeFrameRateRange(double minRate, double maxRate);

class AVCaptureDevice
{
public:
    // The synthetic camera for "vide", none without a camera or for any
    // other media type.
    static AVCaptureDevice* DefaultDeviceWithMediaType(const std::string& mediaType);
    static AVAuthorizationStatus AuthorizationStatusForMediaType(const std::string& mediaType)
    {
        return AVCaptureAuthorizationStatusForMediaType(mediaType);
    }

    const std::string& GetLocalizedName() const { return m_Name; }
    // None when the device has no active format.
    const AVCaptureDeviceFormat* GetActiveFormat() const;
    bool LockForConfiguration(AVError* error);
    void UnlockForConfiguration() { m_Locked = false; }
    bool IsLocked() const { return m_Locked; }
    // Each only under the configuration lock.
    void SetActiveVideoMinFrameDuration(CMTime duration);
    void SetActiveVideoMaxFrameDuration(CMTime duration);
    CMTime GetActiveVideoMinFrameDuration() const { return m_MinFrameDuration; }
    CMTime GetActiveVideoMaxFrameDuration() const { return m_MaxFrameDuration; }

    // Tests: the active format's ranges (by default 1-30 and 60-60), no
    // active format at all, a lock that fails; back to the defaults.
    void SetFrameRateRangesForTesting(std::vector<AVFrameRateRange> ranges);
    void SetNoActiveFormatForTesting();
    void SetLockFailsForTesting(bool fails) { m_LockFails = fails; }
    void ResetForTesting();

private:
    AVCaptureDevice();
    std::string m_Name = "Kemra Test Camera";
    AVCaptureDeviceFormat m_Format;
    bool m_HasFormat = true;
    bool m_Locked = false;
    bool m_LockFails = false;
    CMTime m_MinFrameDuration = kCMTimeInvalid;
    CMTime m_MaxFrameDuration = kCMTimeInvalid;
};

class AVCaptureDeviceInput
{
public:
    // None, with `error` set, without a device.
    static std::shared_ptr<AVCaptureDeviceInput> DeviceInputWithDevice(AVCaptureDevice* device, AVError* error);
    AVCaptureDevice* GetDevice() const { return m_Device; }

private:
    explicit AVCaptureDeviceInput(AVCaptureDevice* device) : m_Device(device) {}
    AVCaptureDevice* m_Device;
};

class AVCaptureVideoDataOutput;

class AVCaptureVideoDataOutputSampleBufferDelegate
{
public:
    virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
    // The buffer is borrowed for the call.
    virtual void captureOutputDidOutputSampleBuffer(AVCaptureVideoDataOutput* output, CMSampleBuffer* sampleBuffer) = 0;
};

class AVCaptureVideoDataOutput
{
public:
    static std::shared_ptr<AVCaptureVideoDataOutput> Create();
    bool GetAlwaysDiscardsLateVideoFrames() const { return m_DiscardsLate; }
    void SetAlwaysDiscardsLateVideoFrames(bool discards) { m_DiscardsLate = discards; }
    CMTime GetMinFrameDuration() const { return m_MinFrameDuration; }
    void SetMinFrameDuration(CMTime duration) { m_MinFrameDuration = duration; }
    // The pixel formats asked for; only 32-bit BGRA is delivered.
    const std::vector<uint32_t>& GetVideoPixelFormats() const { return m_PixelFormats; }
    void SetVideoPixelFormats(std::vector<uint32_t> formats) { m_PixelFormats = std::move(formats); }
    // Frames go to the delegate (borrowed) on the main queue; this host
    // delivers on the main queue whatever queue is named.
    void SetSampleBufferDelegate(AVCaptureVideoDataOutputSampleBufferDelegate* delegate) { m_Delegate = delegate; }
    AVCaptureVideoDataOutputSampleBufferDelegate* GetSampleBufferDelegate() const { return m_Delegate; }

private:
    AVCaptureVideoDataOutput() = default;
    bool m_DiscardsLate = false;
    CMTime m_MinFrameDuration = kCMTimeInvalid;
    std::vector<uint32_t> m_PixelFormats;
    AVCaptureVideoDataOutputSampleBufferDelegate* m_Delegate = nullptr;
};

// Joins an input and an output. While running, one frame of the preset's
// size reaches the output's delegate per frame duration of the media clock
// (AVPlayer's, tests replace it), on a turn of the main run loop; a turn
// that comes late delivers one frame, the missed ones are discarded.
class AVCaptureSession
{
public:
    static std::shared_ptr<AVCaptureSession> Create();
    ~AVCaptureSession();

    bool CanAddInput(const AVCaptureDeviceInput* input) const { return input != nullptr && m_Input == nullptr; }
    void AddInput(std::shared_ptr<AVCaptureDeviceInput> input);
    void RemoveInput(const AVCaptureDeviceInput* input);
    bool CanAddOutput(const AVCaptureVideoDataOutput* output) const { return output != nullptr && m_Output == nullptr; }
    void AddOutput(std::shared_ptr<AVCaptureVideoDataOutput> output);
    void RemoveOutput(const AVCaptureVideoDataOutput* output);
    // The four sized presets up to KEMRA_CAMERA_MAX_PRESET, and High.
    bool CanSetSessionPreset(const std::string& preset) const;
    void SetSessionPreset(const std::string& preset) { m_Preset = preset; }
    const std::string& GetSessionPreset() const { return m_Preset; }
    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return m_Running; }
    // The frames delivered since the session was made.
    uint32_t GetDeliveredFrameCount() const { return m_FrameNumber; }

private:
    AVCaptureSession() = default;
    void DeliverIfDue();
    double FrameDuration() const;
    void PresetSize(int* width, int* height) const;
    std::shared_ptr<AVCaptureDeviceInput> m_Input;
    std::shared_ptr<AVCaptureVideoDataOutput> m_Output;
    std::string m_Preset = AVCaptureSessionPresetHigh;
    bool m_Running = false;
    double m_LastFrameAt = 0.0;
    uint32_t m_FrameNumber = 0;
    int m_Source = 0;
};

// The test pattern's frame `number` at the size.
CVPixelBuffer* MakeCaptureTestFrame(int width, int height, uint32_t number);
// Bar i (0-7) of the pattern as B, G, R: white, yellow, cyan, green,
// magenta, red, blue, black.
void CaptureTestBarColour(int bar, uint8_t bgr[3]);
