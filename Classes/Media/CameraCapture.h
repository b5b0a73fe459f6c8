#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Display/CMVideoSampling.h"
#include "Platform/AVFoundation/AVCapture.h"

struct WebCamFrameRecord;

// One camera through a capture session: a preset near the requested width,
// a frame-rate range near the requested rate, and each BGRA frame turned into
// a texture and handed to the engine's web-camera record on the main thread.
// Thread safety: main thread only.
class CameraCaptureController : public AVCaptureVideoDataOutputSampleBufferDelegate
{
public:
    CameraCaptureController() = default;
    ~CameraCaptureController() override;
    CameraCaptureController(const CameraCaptureController&) = delete;
    CameraCaptureController& operator=(const CameraCaptureController&) = delete;

    // False when camera access is denied or no input or output can be made.
    bool initCapture(AVCaptureDevice* device, int width, int height, float fps);
    void start();
    void pause();
    void stop();
    std::string pickPresetFromWidth(int width, int height) const;
    // None without an active format or a range.
    const AVFrameRateRange* pickFrameRateRange(float fps) const;
    void captureOutputDidOutputSampleBuffer(AVCaptureVideoDataOutput* output, CMSampleBuffer* sampleBuffer) override;

    AVCaptureDevice* captureDevice() const { return _captureDevice; }
    const std::shared_ptr<AVCaptureSession>& captureSession() const { return _captureSession; }
    const std::shared_ptr<AVCaptureDeviceInput>& captureInput() const { return _captureInput; }
    const std::shared_ptr<AVCaptureVideoDataOutput>& captureOutput() const { return _captureOutput; }
    uint32_t width() const { return _width; }
    uint32_t height() const { return _height; }

    // The engine's web-camera record; set by the creator.
    WebCamFrameRecord* _userData = nullptr;

private:
    void setFrameTiming(float fps);
    AVCaptureDevice* _captureDevice = nullptr;
    std::shared_ptr<AVCaptureSession> _captureSession;
    std::shared_ptr<AVCaptureDeviceInput> _captureInput;
    std::shared_ptr<AVCaptureVideoDataOutput> _captureOutput;
    CMVideoSampling _cmVideoSampling{};
    uint32_t _width = 0;
    uint32_t _height = 0;
};
