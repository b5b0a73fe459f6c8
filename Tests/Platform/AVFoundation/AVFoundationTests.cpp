/*
 * Exercises the movie classes on small generated files: loading an asset's keys, reading frames,
 * playing an item and receiving audio route changes. Players take their time from s_Now, which the
 * tests move by hand, and work meant for the main thread waits until a test turns
 * NSRunLoop::Main(). The playback and route tests therefore change something, turn the loop and
 * then check. The clock, the main loop and the notification centre are process-wide, so the
 * fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "Platform/AVFoundation/AVAssetReader.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/AVFoundation/MovieFile.h"
#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Tests/Support/MovieFixtureSupport.h"

namespace
{
// A file that cannot be opened gives an empty string and no error, so callers must rule out empty
// results themselves.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::shared_ptr<AVURLAsset> FixtureAsset(const char* fileName)
{
    return AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath(MovieFixturePath(fileName)));
}

// Seconds the players read; each test sets them.
double s_Now = 0.0;

class AVFoundationTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 0.0;
        // The function reads s_Now at each call, so assigning to the variable is enough to move
        // time.
        AVPlayer::SetClock([] { return s_Now; });
    }
    void TearDown() override
    {
        AVPlayer::SetClock(nullptr);
        NSRunLoop::Main().Reset();
        // Handlers registered by the tests hold references to local variables, so none may stay
        // registered once a test has ended.
        NSNotificationCenter::Default().Reset();
    }
};

// Keeps every reported value in order, repeats included, so a test can compare the whole history.
struct StatusRecorder : NSKeyValueObserver
{
    std::vector<long long> statuses;
    void ObserveValueForKeyPath(const std::string&, const void*, const NSKeyValueChange& change, void*) override
    {
        statuses.push_back(change.number);
    }
};

TEST_F(AVFoundationTests, FixturesAreTheSameBytesEveryRun)
{
    const std::string first = FileBytes(MovieFixturePath("movie.mkv"));
    // Two missing files would both read as empty and compare equal, so content is required first.
    ASSERT_FALSE(first.empty());
    const std::string again = ProcessTemporaryFolder("kemra-movies-again");
    std::string error;
    ASSERT_TRUE(WriteMovieFixtures(again, &error)) << error;
    for (const MovieFixture& fixture : GetMovieFixtures())
        EXPECT_EQ(FileBytes(MovieFixturePath(fixture.fileName)), FileBytes(again + "/" + fixture.fileName))
            << fixture.fileName;
    std::error_code ignored;
    // The error_code form does not throw, so a failed clean-up does not fail the test.
    std::filesystem::remove_all(again, ignored);
}

TEST_F(AVFoundationTests, KeysLoadOnABackgroundThreadWithTracksAndDuration)
{
    std::shared_ptr<AVURLAsset> asset = FixtureAsset("movie-audio.mkv");
    ASSERT_NE(nullptr, asset);
    // Creating the asset loads nothing; the keys stay unknown until somebody asks for them.
    EXPECT_EQ(AVKeyValueStatusUnknown, asset->StatusOfValueForKey("tracks", nullptr));
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread::id loadingThread;
    // The callback uses local variables by reference, so the test must not go on before it has
    // run.
    asset->LoadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] {
        std::lock_guard<std::mutex> guard(lock);
        loadingThread = std::this_thread::get_id();
        finished = true;
        // Notifying under the lock keeps the test from waking and destroying the condition
        // variable while this call is still using it.
        done.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition also covers a callback that finished before the wait began.
        done.wait(guard, [&] { return finished; });
    }
    EXPECT_NE(std::this_thread::get_id(), loadingThread);
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->StatusOfValueForKey("tracks", nullptr));
    EXPECT_TRUE(asset->IsPlayable());
    EXPECT_DOUBLE_EQ(2.0, CMTimeGetSeconds(asset->GetDuration()));
    const std::vector<AVAssetTrack> video = asset->TracksWithMediaType(AVMediaTypeVideo);
    ASSERT_EQ(1u, video.size());
    EXPECT_EQ(32, video[0].naturalSize.width);
    EXPECT_EQ(16, video[0].naturalSize.height);
    EXPECT_EQ(1u, asset->TracksWithMediaType(AVMediaTypeAudio).size());
    EXPECT_TRUE(FixtureAsset("audio-only.mkv")->TracksWithMediaType(AVMediaTypeVideo).empty());
}

TEST_F(AVFoundationTests, AMissingFileFailsToLoadWithAReason)
{
    std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath("/nonexistent/movie.mkv"));
    // No load was requested, yet the status below is failed and not unknown: asking whether the
    // asset is playable loads it on the spot.
    EXPECT_FALSE(asset->IsPlayable());
    AVError error;
    EXPECT_EQ(AVKeyValueStatusFailed, asset->StatusOfValueForKey("tracks", &error));
    EXPECT_FALSE(error.localizedDescription.empty());
    EXPECT_NE(std::string::npos, error.localizedFailureReason.find("No such file"));
    // An empty URL gives no asset at all, unlike a missing file, which gives one that fails on
    // loading.
    EXPECT_EQ(nullptr, AVURLAsset::URLAssetWithURL(NSURL{}));
}

// The codec libraries load on the first movie opened: when one is missing,
// every open fails naming it (the asset's reason, the reader's and the
// probe's), the log says so once, and with the libraries back the same
// movie opens.
TEST_F(AVFoundationTests, AMissingCodecLibraryFailsEveryOpenWithItsNameLoggedOnce)
{
    const std::vector<std::string> usual = GetMovieCodecLibraries();
    ASSERT_EQ(4u, usual.size());
    EXPECT_NE(std::string::npos, usual[3].find("libavformat.so."));
    std::vector<std::string> missing = usual;
    // Only one of the four names is replaced, so the error has to pick out the right library.
    missing[2] = "libkemra-missing-codec.so";
    std::vector<std::string> logged;
    // The observer writes into a local vector, so it is removed below before that vector goes
    // away.
    NSLogSetObserver([&logged](const std::string& message) { logged.push_back(message); });
    SetMovieCodecLibrariesForTesting(missing);

    std::shared_ptr<AVURLAsset> asset = FixtureAsset("movie.mkv");
    EXPECT_FALSE(asset->IsPlayable());
    AVError error;
    EXPECT_EQ(AVKeyValueStatusFailed, asset->StatusOfValueForKey("tracks", &error));
    EXPECT_NE(std::string::npos, error.localizedFailureReason.find("libkemra-missing-codec.so")) << error.localizedFailureReason;
    MovieFrameDecoder decoder;
    std::string reason;
    EXPECT_FALSE(decoder.Open(MovieFixturePath("movie.mkv"), &reason));
    EXPECT_NE(std::string::npos, reason.find("could not be loaded")) << reason;
    EXPECT_FALSE(ProbeMovie(MovieFixturePath("movie.mkv")).opened);
    NSLogSetObserver(nullptr);
    // The asset, the decoder and the probe have each failed by now, but only the first failure is
    // logged.
    ASSERT_EQ(1u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("Movies cannot be opened")) << logged[0];
    EXPECT_NE(std::string::npos, logged[0].find("libkemra-missing-codec.so")) << logged[0];

    // An empty list brings back the usual libraries, as the next line confirms.
    SetMovieCodecLibrariesForTesting({});
    EXPECT_EQ(usual, GetMovieCodecLibraries());
    EXPECT_TRUE(FixtureAsset("movie.mkv")->IsPlayable());
    EXPECT_TRUE(MovieFrameDecoder().Open(MovieFixturePath("movie.mkv"), &reason)) << reason;
}

TEST_F(AVFoundationTests, TheReaderDeliversEveryFrameInOrderAsBGRA)
{
    std::shared_ptr<AVURLAsset> asset = FixtureAsset("movie.mkv");
    std::shared_ptr<AVAssetReader> reader = AVAssetReader::AssetReaderWithAsset(asset, nullptr);
    ASSERT_NE(nullptr, reader);
    reader->SetTimeRange(kCMTimeZero, asset->GetDuration());
    auto output = AVAssetReaderTrackOutput::AssetReaderTrackOutputWithTrack(
        asset->TracksWithMediaType(AVMediaTypeVideo)[0], kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(reader->CanAddOutput(*output));
    reader->AddOutput(output);
    // The output has already been added, so it cannot be added again.
    EXPECT_FALSE(reader->CanAddOutput(*output));
    ASSERT_TRUE(reader->StartReading());
    for (int k = 0; k < kMovieFixtureFrameCount; ++k)
    {
        CMSampleBuffer* sample = output->CopyNextSampleBuffer();
        ASSERT_NE(nullptr, sample) << k;
        // Frames are a tenth of a second apart: frame 7 belongs at 0.7 seconds.
        EXPECT_NEAR(k * 0.1, CMTimeGetSeconds(sample->GetPresentationTimeStamp()), 1e-9);
        const CVPixelBuffer* pixels = sample->GetImageBuffer();
        ASSERT_EQ(32, pixels->GetWidth());
        ASSERT_EQ(16, pixels->GetHeight());
        const MovieFixtureRGB colour = MovieFixtureColour(k);
        // Points to the last pixel, row 15 and column 31. Rows are stepped by GetBytesPerRow,
        // since a row may be longer than its 32 * 4 bytes of pixels.
        const uint8_t* last = pixels->GetBaseAddress() + pixels->GetBytesPerRow() * 15 + 31 * 4;
        EXPECT_EQ(colour.b, last[0]) << k;
        EXPECT_EQ(colour.g, last[1]) << k;
        EXPECT_EQ(colour.r, last[2]) << k;
        // The caller owns each copied sample. Its pixels are read before this release, and a
        // forgotten one would show in the live counts below.
        sample->Release();
    }
    EXPECT_EQ(nullptr, output->CopyNextSampleBuffer());
    // Null alone does not tell the end from a failure; the status does.
    EXPECT_EQ(AVAssetReaderStatusCompleted, reader->GetStatus());
    EXPECT_EQ(0, CMSampleBuffer::GetLiveCount());
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
}

TEST_F(AVFoundationTests, ReadersRefuseRemoteAssetsAndTracksWithoutVideo)
{
    AVError error;
    // The refusal comes from the kind of URL, so nothing has to listen at this address.
    EXPECT_EQ(nullptr,
        AVAssetReader::AssetReaderWithAsset(AVURLAsset::URLAssetWithURL(NSURL{"http://127.0.0.1:1/m.mkv"}), &error));
    EXPECT_FALSE(error.localizedDescription.empty());
    std::shared_ptr<AVAssetReader> reader = AVAssetReader::AssetReaderWithAsset(FixtureAsset("audio-only.mkv"), nullptr);
    // An empty track stands in for the video track that this file does not have.
    auto output = AVAssetReaderTrackOutput::AssetReaderTrackOutputWithTrack(AVAssetTrack{}, kCVPixelFormatType_32BGRA);
    EXPECT_FALSE(reader->CanAddOutput(*output));
}

TEST_F(AVFoundationTests, TheItemBecomesReadyOnTheNextTurnAndThePlayerFollowsTheClock)
{
    std::shared_ptr<AVPlayerItem> item = AVPlayerItem::PlayerItemWithAsset(FixtureAsset("movie.mkv"));
    StatusRecorder recorder;
    item->AddObserver(&recorder, "status", NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew, nullptr);
    std::shared_ptr<AVPlayer> player = AVPlayer::PlayerWithPlayerItem(item);
    // The initial option reports the current value at once, here 0. The change to 1 comes only
    // when the loop turns.
    EXPECT_EQ((std::vector<long long>{0}), recorder.statuses);
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ((std::vector<long long>{0, 1}), recorder.statuses);
    EXPECT_DOUBLE_EQ(2.0, CMTimeGetSeconds(item->GetDuration()));

    int ends = 0;
    NSNotificationCenter::Default().AddObserver(
        AVPlayerItemDidPlayToEndTimeNotification, item.get(), [&](const NSNotification&) { ++ends; });
    // The clock starts away from zero, so the position must be counted from Play: 10.35 - 10 =
    // 0.35.
    s_Now = 10.0;
    player->Play();
    s_Now = 10.35;
    EXPECT_NEAR(0.35, CMTimeGetSeconds(player->GetCurrentTime()), 1e-6);
    // Whole seconds, cut toward zero.
    player->SeekToTime(CMTimeMakeWithSeconds(1.7, 1));
    EXPECT_DOUBLE_EQ(1.0, CMTimeGetSeconds(player->GetCurrentTime()));
    // The seek put position 1.0 at clock 10.35, so the end at 2.0 falls on 11.35. At 11.3 the
    // position is 1.95, and at 11.4 the end has passed.
    s_Now = 11.3;
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(0, ends);
    s_Now = 11.4;
    NSRunLoop::Main().RunOnce();
    // A further turn must not announce the end a second time.
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(1, ends);
    EXPECT_EQ(0.0f, player->GetRate());
    // The position stops at the duration, although the clock would give 2.05.
    EXPECT_DOUBLE_EQ(2.0, CMTimeGetSeconds(player->GetCurrentTime()));
    // The item outlives the recorder, which was declared after it, so the recorder has to be
    // removed first.
    item->RemoveObserver(&recorder, "status");
    // This should be the last reference; the count shows that neither the loop nor the item keeps
    // the player alive.
    player.reset();
    EXPECT_EQ(0, AVPlayer::GetLiveCount());
}

TEST_F(AVFoundationTests, RouteChangesArriveAsNotificationsOnTheMainThread)
{
    AVAudioSession& session = AVAudioSession::SharedInstance();
    int changes = 0;
    NSNotificationCenter::Default().AddObserver(AVAudioSessionRouteChangeNotification, nullptr, [&](const NSNotification& n) {
        EXPECT_EQ(&session, n.object);
        ++changes;
    });
    AudioSessionPostRouteChange(kAudioSessionRouteChangeReason_NewDeviceAvailable);
    // Waits for the other thread to hand the change over. The count is still 0 afterwards, because
    // delivery is left to the main loop.
    ASSERT_TRUE(AudioSessionWaitForNotifications(30.0));
    EXPECT_EQ(0, changes);
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(1, changes);
}
} // namespace
