/*
 * Drives the video player through loading, drawing into a texture or a view, seeking, volume,
 * errors and unloading, with a delegate that records each report. Loading is asynchronous:
 * loadVideo only starts it, and the run loop must turn before ready or error arrives, so tests go
 * through a helper that waits for either. From then on the shared test clock decides which frame
 * is due. The fixture movie has ten frames a second and lasts two seconds, and every frame is
 * recognised by its colour. The last tests need no player and check the static decisions about
 * scaling and URLs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <httplib.h>

#include "Classes/Media/VideoPlayer.h"
#include "Platform/AVFoundation/AVAssetReader.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Tests/Classes/Media/MediaTestSupport.h"

namespace
{
// Counts reports instead of acting on them, so a test can tell a report that came once from one
// that came twice or not at all.
struct RecordingDelegate : VideoPlayerDelegate
{
    int ready = 0;
    int finished = 0;
    std::vector<bool> errors;  // true: an error object came
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    // Notes only whether an object came; the pointer itself is not kept past the call.
    void onPlayerError(const AVError* error) override { errors.push_back(error != nullptr); }
};

class VideoPlayerTests : public MediaFixture
{
protected:
    // A player of the URL, run until it is ready or failed.
    std::shared_ptr<VideoPlayer> Loaded(const NSURL& url)
    {
        std::shared_ptr<VideoPlayer> player = VideoPlayer::Create();
        // A fresh delegate for each load starts the counts at zero, and it is attached before
        // loading so no report is missed. The fixture's own reference keeps the counts readable
        // after the player is gone.
        m_Delegate = std::make_shared<RecordingDelegate>();
        player->delegate = m_Delegate;
        EXPECT_TRUE(player->loadVideo(url));
        EXPECT_TRUE(NSRunLoop::Main().RunUntil([&] { return m_Delegate->ready > 0 || !m_Delegate->errors.empty(); }, 60.0));
        return player;
    }
    std::shared_ptr<VideoPlayer> LoadedFixture(const char* fileName)
    {
        return Loaded(NSURL::FileURLWithPath(MovieFixturePath(fileName)));
    }
    std::shared_ptr<RecordingDelegate> m_Delegate;
};

TEST_F(VideoPlayerTests, TexturesShowTheFrameDueAtThePlayersTime)
{
    std::shared_ptr<VideoPlayer> player = LoadedFixture("movie.mkv");
    ASSERT_EQ(1, m_Delegate->ready);
    // Being ready is not enough: there is no texture until playToTexture has succeeded.
    EXPECT_EQ(0u, player->curFrameTexture());
    ASSERT_TRUE(player->playToTexture());
    EXPECT_TRUE(player->isPlaying());
    // The times fall in the middle of a frame, away from rounding trouble: 0.35 s times ten is
    // 3.5, so frame 3, and 1.95 s gives 19.5, so frame 19.
    const struct
    {
        double clock;
        int frame;
    } cases[] = {{0.05, 0}, {0.35, 3}, {1.95, 19}};
    for (const auto& c : cases)
    {
        s_Now = c.clock;
        const uintptr_t texture = player->curFrameTexture();
        ASSERT_NE(0u, texture) << c.clock;
        EXPECT_EQ(FrameColour(c.frame), TexturePixel(texture, 5, 7)) << c.clock;
        // Within one tick of the player the same texture answers again.
        EXPECT_EQ(texture, player->curFrameTexture());
        EXPECT_EQ(FrameColour(c.frame), TexturePixel(texture, 5, 7)) << c.clock;
    }
    EXPECT_EQ(32, player->videoSize().width);
    EXPECT_EQ(16, player->videoSize().height);
    player->unloadPlayer();
    // The player object still exists here, so it is unloadPlayer, not destruction, that has to
    // release the sample and pixel buffers.
    EXPECT_EQ(0, CMSampleBuffer::GetLiveCount());
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
}

TEST_F(VideoPlayerTests, SeekingGoesToWholeSecondsAndReadsFromThere)
{
    std::shared_ptr<VideoPlayer> player = LoadedFixture("movie.mkv");
    ASSERT_TRUE(player->playToTexture());
    s_Now = 1.95;
    ASSERT_NE(0u, player->curFrameTexture());
    // The fraction is dropped: 1.7 becomes 1.0 s, so frame 10 is due although the clock still
    // reads 1.95.
    player->seekTo(1.7f);
    EXPECT_DOUBLE_EQ(1.0, CMTimeGetSeconds(player->player()->GetCurrentTime()));
    const uintptr_t texture = player->curFrameTexture();
    ASSERT_NE(0u, texture);
    EXPECT_EQ(FrameColour(10), TexturePixel(texture, 0, 0));
    // The clock moves on by 0.30 s, which takes the player from 1.0 to 1.3 s and so to frame 13.
    s_Now = 2.25;
    EXPECT_EQ(FrameColour(13), TexturePixel(player->curFrameTexture(), 0, 0));
    player->rewind();
    EXPECT_EQ(FrameColour(0), TexturePixel(player->curFrameTexture(), 0, 0));
}

TEST_F(VideoPlayerTests, TheEndIsReportedAtTheDuration)
{
    std::shared_ptr<VideoPlayer> player = LoadedFixture("movie.mkv");
    EXPECT_FLOAT_EQ(2.0f, player->durationSeconds());
    ASSERT_TRUE(player->playVideoPlayer());
    // Just short of the two seconds; the turn that follows must not report the end early.
    s_Now = 1.99;
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(0, m_Delegate->finished);
    s_Now = 2.0;
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(1, m_Delegate->finished);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(VideoPlayerTests, ARemoteMoviePlaysToAViewButNotToATexture)
{
    std::ifstream file(MovieFixturePath("movie.mkv"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    httplib::Server server;
    server.Get("/movie.mkv", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, "video/x-matroska");
    });
    // Binding before the thread starts makes the chosen port known in time to build the URL.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const NSURL url = NSURL::URLWithString("http://127.0.0.1:" + std::to_string(port) + "/movie.mkv");
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(url));
    std::shared_ptr<VideoPlayer> player = Loaded(url);
    ASSERT_EQ(1, m_Delegate->ready);
    ::testing::internal::CaptureStdout();
    // The load succeeded, so this refusal is about the kind of URL. It reaches the delegate
    // without an error object, hence the single false in the list.
    EXPECT_FALSE(player->playToTexture());
    EXPECT_EQ("[prepareReader]Error: non-file url. no video to texture.\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::vector<bool>{false}, m_Delegate->errors);

    VideoPlayerView* view = VideoPlayerView::Create(32, 16);
    // The refused texture playback leaves the player usable: the same one now plays to a view.
    ASSERT_TRUE(player->playToView(view));
    EXPECT_EQ(player->player(), view->GetPlayer());
    // 0.55 s times ten is 5.5, so frame 5 is due.
    s_Now = 0.55;
    const std::vector<uint8_t>* picture = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(view->GetPicture(&picture, &width, &height));
    EXPECT_EQ(32, width);
    const std::array<uint8_t, 4> expected = FrameColour(5);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture->begin()));
    view->Release();
    player.reset();
    // Stopping the server lets listen_after_bind return, without which the join would wait
    // forever. The player has been let go before that.
    server.stop();
    serving.join();
}

TEST_F(VideoPlayerTests, DurationAndVolumeWaitForReadiness)
{
    std::shared_ptr<VideoPlayer> player = VideoPlayer::Create();
    EXPECT_EQ(0.0f, player->durationSeconds());
    EXPECT_FALSE(player->setAudioVolume(0.5f));
    EXPECT_FALSE(player->playToTexture());

    player = LoadedFixture("movie.mkv");
    ASSERT_TRUE(player->setAudioVolume(0.5f));
    ASSERT_NE(nullptr, player->player()->GetCurrentItem()->GetAudioMix());
    // A movie without sound still accepts a volume; the mix exists but has no entries.
    EXPECT_TRUE(player->player()->GetCurrentItem()->GetAudioMix()->inputParameters.empty());

    player = LoadedFixture("movie-audio.mkv");
    ASSERT_TRUE(player->setAudioVolume(0.25f));
    const std::vector<AVAudioMixInputParameters>& inputs =
        player->player()->GetCurrentItem()->GetAudioMix()->inputParameters;
    ASSERT_EQ(1u, inputs.size());
    EXPECT_EQ(2, inputs[0].trackID);
    EXPECT_EQ(0.25f, inputs[0].volume);
    // The volume is set from time zero, so it covers the movie from its beginning.
    EXPECT_EQ(0, CMTimeCompare(kCMTimeZero, inputs[0].time));
}

TEST_F(VideoPlayerTests, AMovieWithoutVideoKeepsASizeOfZero)
{
    std::shared_ptr<VideoPlayer> player = LoadedFixture("audio-only.mkv");
    // A missing video track is no load error: the movie becomes ready, and only the request for a
    // texture fails.
    ASSERT_EQ(1, m_Delegate->ready);
    EXPECT_EQ(0, player->videoSize().width);
    EXPECT_EQ(0, player->videoSize().height);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(player->playToTexture());
    EXPECT_EQ("[prepareReader]Error: canAddOutput returned false\n", ::testing::internal::GetCapturedStdout());
}

TEST_F(VideoPlayerTests, AFileThatCannotBeReadReportsItsError)
{
    std::shared_ptr<VideoPlayer> player = VideoPlayer::Create();
    m_Delegate = std::make_shared<RecordingDelegate>();
    player->delegate = m_Delegate;
    // An empty URL is refused at once by the return value. The missing file below is accepted and
    // fails later through the delegate.
    EXPECT_FALSE(player->loadVideo(NSURL{}));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(player->loadVideo(NSURL::FileURLWithPath("/nonexistent/movie.mkv")));
    // The completion holds the player: the caller may let go at once.
    std::weak_ptr<VideoPlayer> weak = player;
    // This was the test's only owning pointer. The error must still arrive, and afterwards the
    // player must really be freed, which the weak pointer shows.
    player.reset();
    ASSERT_TRUE(NSRunLoop::Main().RunUntil([&] { return !m_Delegate->errors.empty(); }, 60.0));
    EXPECT_EQ("[prepareAsset]Error: The operation could not be completed\nNo such file or directory\n",
        ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::vector<bool>{true}, m_Delegate->errors);
    EXPECT_EQ(0, m_Delegate->ready);
    EXPECT_TRUE(NSRunLoop::Main().RunUntil([&] { return weak.expired(); }, 60.0));
}

// A route change restarts a texture player found stopped once; a pause by the
// game afterwards holds.
TEST_F(VideoPlayerTests, ARouteChangeResumesAStoppedTexturePlayerOnce)
{
    std::shared_ptr<VideoPlayer> player = LoadedFixture("movie.mkv");
    ASSERT_TRUE(player->playToTexture());
    player->player()->Pause();
    // The post is answered asynchronously, so the helper waits for its delivery and then turns the
    // main run loop once. A failed assertion inside leaves only the lambda, not the test.
    const auto routeChange = [] {
        AudioSessionPostRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
        ASSERT_TRUE(AudioSessionWaitForNotifications(30.0));
        NSRunLoop::Main().RunOnce();
    };
    routeChange();
    // The route change alone restarts nothing; the next request for a frame does.
    EXPECT_FALSE(player->isPlaying());
    player->curFrameTexture();
    EXPECT_TRUE(player->isPlaying());

    player->pause();
    // Ten calls over one second of clock time show that the restart was used up and does not
    // override the pause.
    for (int call = 0; call < 10; ++call)
    {
        s_Now += 0.1;
        player->curFrameTexture();
    }
    EXPECT_FALSE(player->isPlaying());

    // A new route change allows one more restart, even though the game had paused the player
    // itself.
    routeChange();
    player->curFrameTexture();
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VideoPlayerTests, UnloadingReturnsEveryFieldToItsStart)
{
    std::shared_ptr<VideoPlayer> player = LoadedFixture("movie.mkv");
    ASSERT_TRUE(player->playToTexture());
    s_Now = 0.5;
    player->curFrameTexture();
    player->unloadPlayer();
    EXPECT_FALSE(player->readyToPlay());
    EXPECT_EQ(nullptr, player->player());
    EXPECT_EQ(0, player->videoSize().width);
    EXPECT_EQ(0.0f, player->durationSeconds());
    EXPECT_EQ(0u, player->curFrameTexture());
    EXPECT_FALSE(player->playToTexture());
    // Checked while the test still holds the player object, so unloading alone must have released
    // the platform player and removed the observers.
    EXPECT_EQ(0, AVPlayer::GetLiveCount());
    EXPECT_EQ(0u, NSNotificationCenter::Default().GetObserverCount());
}

TEST(VideoPlayerAspectTests, AspectFillOnlyWhenItCropsLessThanAPixel)
{
    // Filling scales by the larger ratio and crops the rest. 1136 x 640 on 1137 x 640 becomes
    // about 640.6 high, a loss under one pixel. On 1280 x 720 it becomes about 721.1 high, over
    // one pixel, so it does not fill. 1280 x 720 on 1136 x 640 becomes about 1137.8 wide and loses
    // nearly two.
    const struct
    {
        CGSize video;
        CGSize screen;
        bool fill;
    } cases[] = {
        {{640, 480}, {1024, 768}, true},
        {{1136, 640}, {1137, 640}, true},
        {{1136, 640}, {1280, 720}, false},
        {{1280, 720}, {1136, 640}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fill, VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen))
            << c.video.width << "x" << c.video.height << " on " << c.screen.width << "x" << c.screen.height;
}

TEST(VideoPlayerAspectTests, OnlyFileURLsPlayToTextures)
{
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(NSURL::FileURLWithPath("/a/movie.mkv")));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(NSURL::URLWithString("https://example.invalid/movie.mkv")));
}
} // namespace
