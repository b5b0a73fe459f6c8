/*
 * Runs one camera and passes its frames to the engine as textures. initCapture builds the input,
 * output and session and applies the frame rate and preset; start and pause then only switch the
 * session on and off. stop takes it all apart, so initCapture must run again before another start
 * has an effect. The output delivers frames to captureOutputDidOutputSampleBuffer, which makes the
 * texture, records its size and reports it to the engine with _userData.
 */
#include "Classes/Media/CameraCapture.h"

#include <cmath>
#include <cstdlib>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/Foundation/NSException.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
const char* const kCameraCaptureFile = "Classes/Kemra/CameraCapture";
constexpr int kVideoMediaKind = 1;
constexpr int kAuthorizationDenied = 2;

struct Preset
{
    const char* name;
    int width;
};

const Preset kPresets[] = {
    {AVCaptureSessionPreset352x288, 352},
    {AVCaptureSessionPreset640x480, 640},
    {AVCaptureSessionPreset1280x720, 1280},
    {AVCaptureSessionPreset1920x1080, 1920},
};

// A rate below 1 frame a second (or not a number) counts as 1: its whole part
// would make the frame duration 1 / 0.
int32_t WholeFrameRate(float fps)
{
    if (!(fps >= 1.0f))
        return 1;
    // The cap keeps the conversion in range, since int32_t ends at 2147483647; below it the
    // fraction is dropped, so 29.97 gives 29.
    return fps >= 1e9f ? 1000000000 : int32_t(fps);
}
}

CameraCaptureController::~CameraCaptureController()
{
    stop();
}

bool CameraCaptureController::initCapture(AVCaptureDevice* device, int width, int height, float fps)
{
    if (KemraGetCameraAuthorizationStatus(kVideoMediaKind) == kAuthorizationDenied)
        return false;
    _captureDevice = device;
    AVError error;
    _captureInput = AVCaptureDeviceInput::DeviceInputWithDevice(device, &error);
    _captureOutput = AVCaptureVideoDataOutput::Create();
    if (_captureOutput == nullptr || _captureInput == nullptr)
        return false;
    _captureOutput->SetAlwaysDiscardsLateVideoFrames(true);
    setFrameTiming(fps);
    _captureOutput->SetSampleBufferDelegate(this);
    _captureOutput->SetVideoPixelFormats({kCVPixelFormatType_32BGRA});
    _captureSession = AVCaptureSession::Create();
    _captureSession->AddInput(_captureInput);
    _captureSession->AddOutput(_captureOutput);
    // Chosen after the input and output are added, as what a session accepts depends on them.
    _captureSession->SetSessionPreset(pickPresetFromWidth(width, height));
    VideoSamplingSetUp(&_cmVideoSampling);
    _width = 0;
    _height = 0;
    return true;
}

void CameraCaptureController::setFrameTiming(float fps)
{
    if (!_captureDevice->LockForConfiguration(nullptr))
        return;
    if (const AVFrameRateRange* range = pickFrameRateRange(fps))
    {
        // The limits of the whole range are applied rather than the exact rate, so with a range of
        // 5 to 30 the camera may run anywhere between them.
        _captureDevice->SetActiveVideoMinFrameDuration(range->minFrameDuration);
        _captureDevice->SetActiveVideoMaxFrameDuration(range->maxFrameDuration);
    }
    else
        _captureOutput->SetMinFrameDuration(CMTimeMake(1, WholeFrameRate(fps)));
    _captureDevice->UnlockForConfiguration();
}

std::string CameraCaptureController::pickPresetFromWidth(int width, int) const
{
    // The check needs a session; a controller asked before it has one uses a fresh one.
    std::shared_ptr<AVCaptureSession> session = _captureSession != nullptr ? _captureSession : AVCaptureSession::Create();
    const char* best = nullptr;
    int bestWidth = -10000;
    for (const Preset& preset : kPresets)
    {
        // A width of 1000 is 648 from 352, 360 from 640, 280 from 1280 and 920 from 1920, so 1280
        // wins if the session accepts it. On a tie, such as 960 between 640 and 1280, the one
        // listed first stays.
        if (std::abs(width - preset.width) < std::abs(width - bestWidth) && session->CanSetSessionPreset(preset.name))
        {
            best = preset.name;
            bestWidth = preset.width;
        }
    }
    if (best != nullptr)
        return best;
    NSHandleAssertionFailure(kCameraCaptureFile, 128, "Cannot pick capture preset");
    return AVCaptureSessionPresetHigh;
}

const AVFrameRateRange* CameraCaptureController::pickFrameRateRange(float fps) const
{
    const AVCaptureDeviceFormat* format = _captureDevice != nullptr ? _captureDevice->GetActiveFormat() : nullptr;
    if (format == nullptr)
        return nullptr;
    const AVFrameRateRange* best = nullptr;
    float bestDistance = INFINITY;
    for (const AVFrameRateRange& range : format->videoSupportedFrameRateRanges)
    {
        // The rate is moved to the nearest end of the range, or left alone inside it: for 30, a
        // range of 1 to 24 is 6 away and one of 60 to 60 is 30 away, so the first is taken.
        const float reachable = std::fmin(std::fmax(fps, float(range.minFrameRate)), float(range.maxFrameRate));
        const float distance = std::fabs(fps - reachable);
        // The null test takes the first range even when the rate is not a number, where no
        // comparison holds.
        if (best == nullptr || distance < bestDistance)
        {
            best = &range;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        NSHandleAssertionFailure(kCameraCaptureFile, 159, "Cannot pick frame rate range");
    return best;
}

void CameraCaptureController::start()
{
    if (_captureSession != nullptr)
        _captureSession->StartRunning();
}

void CameraCaptureController::pause()
{
    if (_captureSession != nullptr)
        _captureSession->StopRunning();
}

void CameraCaptureController::stop()
{
    if (_captureSession != nullptr)
    {
        _captureSession->StopRunning();
        _captureSession->RemoveInput(_captureInput.get());
        _captureSession->RemoveOutput(_captureOutput.get());
    }
    // The output is shared and may be held elsewhere, so it must lose its pointer to this object
    // before the object goes.
    if (_captureOutput != nullptr)
        _captureOutput->SetSampleBufferDelegate(nullptr);
    _captureDevice = nullptr;
    _captureInput.reset();
    _captureOutput.reset();
    _captureSession.reset();
    VideoSamplingTearDown(&_cmVideoSampling);
}

void CameraCaptureController::captureOutputDidOutputSampleBuffer(AVCaptureVideoDataOutput*, CMSampleBuffer* sampleBuffer)
{
    int width = 0;
    int height = 0;
    const uintptr_t texture =
        VideoSamplingTakeFrame(&_cmVideoSampling, sampleBuffer->GetImageBuffer(), &width, &height);
    // Stored before the report, so width() and height() already match the frame the engine is
    // handed.
    _width = uint32_t(width);
    _height = uint32_t(height);
    KemraWebCamFrameArrived(reinterpret_cast<void*>(texture), _userData);
}
