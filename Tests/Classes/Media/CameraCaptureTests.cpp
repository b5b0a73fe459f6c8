/*
 * Tests the camera controller from its choice of preset and frame rate, through building the
 * capture chain, to frames arriving as textures in the engine's record. The camera is a scripted
 * device whose limits come from test setters and environment variables, and frames follow a clock
 * the tests move by hand. Both the device's settings and the environment outlast a single test, so
 * the fixture puts them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/Media/CameraCapture.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/Foundation/NSException.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/Classes/Media/EngineStandIn.h"
#include "Tests/Classes/Media/MediaTestSupport.h"

namespace
{
// Failed assertions are gathered here instead of stopping the run, so a test can check the message
// and also the fallback value returned after it. The list is at file level because the handler
// captures nothing.
std::vector<std::string> s_Assertions;

class CameraCaptureTests : public MediaFixture
{
protected:
    void SetUp() override
    {
        MediaFixture::SetUp();
        EngineStandIn::Get().Reset();
        s_Assertions.clear();
        NSSetAssertionHandler([](const char*, int line, const char* text) {
            s_Assertions.push_back(std::string(text) + " @" + std::to_string(line));
        });
        m_Camera = AVCaptureDevice::DefaultDeviceWithMediaType(AVMediaTypeVideo);
        ASSERT_NE(nullptr, m_Camera);
        // The camera is looked up rather than created, so settings left on it by other tests are
        // cleared before use.
        m_Camera->ResetForTesting();
    }
    void TearDown() override
    {
        m_Camera->ResetForTesting();
        NSSetAssertionHandler(nullptr);
        // Environment variables belong to the process; one left set would limit or refuse the
        // camera in later tests.
        unsetenv("KEMRA_CAMERA_MAX_PRESET");
        unsetenv("KEMRA_CAMERA_AUTH");
        MediaFixture::TearDown();
    }
    AVCaptureDevice* m_Camera = nullptr;
};

TEST_F(CameraCaptureTests, PresetsAreTheNearestWidthThatTheSessionTakes)
{
    CameraCaptureController controller;
    const struct
    {
        int width;
        const char* maxPreset;
        const char* preset;
    } cases[] = {
        {500, nullptr, AVCaptureSessionPreset640x480},
        {496, nullptr, AVCaptureSessionPreset352x288},
        {3000, nullptr, AVCaptureSessionPreset1920x1080},
        {3000, "1280x720", AVCaptureSessionPreset1280x720},
        {0, nullptr, AVCaptureSessionPreset352x288},
    };
    // Width 500 is 140 from 640 and 148 from 352, so 640 wins. Width 496 is 144 from both, and the
    // tie goes to 352. Width 3000 takes the largest preset, or 1280 when the session's limit shuts
    // out 1920.
    for (const auto& c : cases)
    {
        // Both branches act, so a limit set for one row does not carry over to the next.
        if (c.maxPreset != nullptr)
            setenv("KEMRA_CAMERA_MAX_PRESET", c.maxPreset, 1);
        else
            unsetenv("KEMRA_CAMERA_MAX_PRESET");
        EXPECT_EQ(c.preset, controller.pickPresetFromWidth(c.width, 1)) << c.width;
    }
    // Not even the smallest: the high preset, and the message.
    setenv("KEMRA_CAMERA_MAX_PRESET", "100x100", 1);
    EXPECT_EQ(AVCaptureSessionPresetHigh, controller.pickPresetFromWidth(640, 480));
    // The number after the @ is the line passed to the handler, so this expectation depends on it
    // as well as on the text.
    EXPECT_EQ(std::vector<std::string>{"Cannot pick capture preset @128"}, s_Assertions);
}

TEST_F(CameraCaptureTests, RangesAreTheNearestWithTheFirstOfEquals)
{
    CameraCaptureController controller;
    // The controller learns its device here; the ranges picked below are that device's.
    ASSERT_TRUE(controller.initCapture(m_Camera, 640, 480, 30));
    const struct
    {
        float fps;
        double min;
        double max;
    } cases[] = {{24, 1, 30}, {45, 1, 30}, {50, 60, 60}, {30, 1, 30}, {90, 60, 60}};
    // A rate inside a range is at distance 0, as 24 is in 1 to 30. Rate 45 is 15 from both ranges,
    // so the first is kept; 50 is 20 from the first and 10 from the second, so it moves to 60.
    for (const auto& c : cases)
    {
        const AVFrameRateRange* range = controller.pickFrameRateRange(c.fps);
        ASSERT_NE(nullptr, range) << c.fps;
        EXPECT_EQ(c.min, range->minFrameRate) << c.fps;
        EXPECT_EQ(c.max, range->maxFrameRate) << c.fps;
    }
    m_Camera->SetFrameRateRangesForTesting({});
    EXPECT_EQ(nullptr, controller.pickFrameRateRange(30));
    EXPECT_EQ(std::vector<std::string>{"Cannot pick frame rate range @159"}, s_Assertions);
    m_Camera->SetNoActiveFormatForTesting();
    EXPECT_EQ(nullptr, controller.pickFrameRateRange(30));
    // Without an active format the answer is null as well, but no message is added: the count
    // stays at the one from the empty list.
    EXPECT_EQ(1u, s_Assertions.size());
}

TEST_F(CameraCaptureTests, TheChainTakesTheRangesDurationsOrAWholeRate)
{
    CameraCaptureController withRange;
    ASSERT_TRUE(withRange.initCapture(m_Camera, 640, 480, 50));
    EXPECT_TRUE(withRange.captureOutput()->GetAlwaysDiscardsLateVideoFrames());
    EXPECT_EQ(std::vector<uint32_t>{0x42475241}, withRange.captureOutput()->GetVideoPixelFormats());
    EXPECT_EQ(AVCaptureSessionPreset640x480, withRange.captureSession()->GetSessionPreset());
    // The requested 50 falls to the 60 to 60 range, and both durations come from that range, not
    // from the request.
    EXPECT_NEAR(1.0 / 60, CMTimeGetSeconds(m_Camera->GetActiveVideoMinFrameDuration()), 1e-6);
    EXPECT_NEAR(1.0 / 60, CMTimeGetSeconds(m_Camera->GetActiveVideoMaxFrameDuration()), 1e-6);
    // The device has to be locked to change its timing, and the lock must be given back
    // afterwards.
    EXPECT_FALSE(m_Camera->IsLocked());
    // The size stays 0 until a frame has arrived, whatever was asked for.
    EXPECT_EQ(0u, withRange.width());

    const struct
    {
        float fps;
        double seconds;
    } rates[] = {{29.97f, 1.0 / 29}, {0.5f, 1.0}, {NAN, 1.0}};
    // With no active format the timing goes on the output as a whole rate of at least 1: 29.97 is
    // cut to 29, 0.5 would become 0 and is raised to 1, and a rate that is not a number also gives
    // 1.
    for (const auto& r : rates)
    {
        m_Camera->ResetForTesting();
        m_Camera->SetNoActiveFormatForTesting();
        CameraCaptureController controller;
        ASSERT_TRUE(controller.initCapture(m_Camera, 352, 288, r.fps));
        const CMTime duration = controller.captureOutput()->GetMinFrameDuration();
        ASSERT_TRUE(CMTimeIsValid(duration)) << r.fps;
        EXPECT_DOUBLE_EQ(r.seconds, CMTimeGetSeconds(duration)) << r.fps;
    }
    // A device that cannot be locked keeps its own timing.
    m_Camera->ResetForTesting();
    m_Camera->SetLockFailsForTesting(true);
    CameraCaptureController unlocked;
    ASSERT_TRUE(unlocked.initCapture(m_Camera, 352, 288, 10));
    // Failing to lock does not fail the set-up, and the output's duration is not used as a
    // substitute either.
    EXPECT_FALSE(CMTimeIsValid(m_Camera->GetActiveVideoMinFrameDuration()));
    EXPECT_FALSE(CMTimeIsValid(unlocked.captureOutput()->GetMinFrameDuration()));
}

TEST_F(CameraCaptureTests, DeniedAccessOrNoCameraBuildsNothing)
{
    setenv("KEMRA_CAMERA_AUTH", "2", 1);
    CameraCaptureController denied;
    EXPECT_FALSE(denied.initCapture(m_Camera, 640, 480, 30));
    // A refusal comes before any session is built, so there is nothing to stop or release.
    EXPECT_EQ(nullptr, denied.captureSession());
    unsetenv("KEMRA_CAMERA_AUTH");
    CameraCaptureController none;
    EXPECT_FALSE(none.initCapture(nullptr, 640, 480, 30));
    setenv("KEMRA_NO_CAMERA", "1", 1);
    EXPECT_EQ(nullptr, AVCaptureDevice::DefaultDeviceWithMediaType(AVMediaTypeVideo));
    unsetenv("KEMRA_NO_CAMERA");
    EXPECT_EQ("Kemra Test Camera", m_Camera->GetLocalizedName());
}

// The camera at 640 x 480 and 30 a second: each frame's texture reaches the
// engine's record, read back on Mesa with the pattern's bars and numbers.
TEST_F(CameraCaptureTests, FramesReachTheWebCamRecordInOrder)
{
    WebCamFrameRecord record = {0, nullptr, 5, 0};
    CameraCaptureController controller;
    // Set before the start, so that the first frame already finds the record to fill.
    controller._userData = &record;
    ASSERT_TRUE(controller.initCapture(m_Camera, 640, 480, 30));
    controller.start();
    // Starting delivers nothing by itself; a frame is due once the clock has moved on by a
    // thirtieth of a second.
    NSRunLoop::Main().RunOnce();
    EXPECT_TRUE(EngineStandIn::Get().webCamFrames.empty());
    for (uint32_t frame = 1; frame <= 3; ++frame)
    {
        s_Now = frame / 30.0;
        NSRunLoop::Main().RunOnce();
        ASSERT_EQ(frame, EngineStandIn::Get().webCamFrames.size());
        ASSERT_NE(nullptr, record.latestFrame);
        EXPECT_EQ(1, record.newFrame);
        // Cleared by the test so that the next frame has to set it again.
        record.newFrame = 0;
        const uintptr_t texture = reinterpret_cast<uintptr_t>(record.latestFrame);
        // The first row (row 0 of the texture) carries the frame number.
        const std::array<uint8_t, 4> number = TexturePixel(texture, 100, 0);
        // The frame number sits in the blue channel, which is third when the texture is read back;
        // red and green stay 0.
        EXPECT_EQ(frame, number[2]);
        EXPECT_EQ(0, number[1]);
        EXPECT_EQ(0, number[0]);
        for (int bar = 0; bar < 8; ++bar)
        {
            uint8_t bgr[3] = {};
            CaptureTestBarColour(bar, bgr);
            // Eight bars across 640 pixels are 80 wide, so this samples the middle of a bar, x =
            // 280 for bar 3. Row 240 is well away from the numbered first row.
            const std::array<uint8_t, 4> pixel = TexturePixel(texture, bar * 80 + 40, 240);
            // The expected colour is in blue, green, red order and the pixel read back starts with
            // red, so the indices run opposite ways.
            EXPECT_EQ(bgr[2], pixel[0]) << bar;
            EXPECT_EQ(bgr[1], pixel[1]) << bar;
            EXPECT_EQ(bgr[0], pixel[2]) << bar;
        }
    }
    EXPECT_EQ(640u, controller.width());
    EXPECT_EQ(480u, controller.height());
    // A late turn delivers one frame; the missed ones are gone.
    s_Now = 1.0;
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(4u, EngineStandIn::Get().webCamFrames.size());
    controller.pause();
    s_Now = 2.0;
    NSRunLoop::Main().RunOnce();
    // A whole second has passed since the last frame, so an unchanged count shows that the pause
    // holds frames back.
    EXPECT_EQ(4u, EngineStandIn::Get().webCamFrames.size());
    controller.stop();
    EXPECT_EQ(nullptr, controller.captureSession());
    // Stopping must also let go of the pixel buffers behind the delivered textures, not just the
    // session.
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
}
} // namespace
