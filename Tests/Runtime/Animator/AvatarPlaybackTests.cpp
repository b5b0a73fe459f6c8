// The recorder's frames: a ring or a growing list of snapshots, sought by
// time.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/AvatarPlayback.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Records `count` frames a tenth of a second apart; frame k (from 1) holds
// k in its placement's x.
void RecordFrames(AvatarPlayback& playback, int count)
{
    // The first frame's step adds nothing to its time, so frame k lies at 0.1 * (k - 1) seconds,
    // for example frame 5 at 0.4.
    for (int k = 1; k <= count; ++k)
    {
        kinetra::AvatarMemory memory;
        memory.m_AvatarX.t.x = (float)k;
        playback.RecordFrame(0.1f, memory, nullptr);
    }
}

// Lists the slots in storage order, not time order, so a ring that has wrapped begins with newer
// frames. A slot with no avatar yet reads as 0.
std::vector<float> RecordedXs(const AvatarPlayback& playback)
{
    std::vector<float> xs;
    for (const AvatarPlayback::Frame& frame : playback.GetFrames())
        xs.push_back(frame.avatar != nullptr ? frame.avatar->m_AvatarX.t.x : 0.0f);
    return xs;
}
}

TEST(AvatarPlayback, RingsAndGrowingListsKeepTheirFramesInPlace)
{
    struct Case
    {
        int32_t capacity;
        int frames;
        int32_t start;
        int32_t stop;
        std::vector<float> kept;
    };
    // With capacity 3, frames 1 to 3 fill slots 0 to 2, then 4 and 5 overwrite slots 0 and 1: the
    // oldest kept frame is 3 in slot 2, the newest is 5 in slot 1. Capacity 0 gives a list that
    // grows, and a negative capacity acts the same.
    const Case cases[] = {
        {3, 5, 2, 1, {4.0f, 5.0f, 3.0f}},
        {3, 2, 0, 1, {1.0f, 2.0f, 0.0f}},
        {0, 5, 0, 4, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}},
        {-5, 2, 0, 1, {1.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        AvatarPlayback playback(kMemAnimation);
        playback.SetFrameCapacity(c.capacity);
        RecordFrames(playback, c.frames);
        EXPECT_EQ(c.start, playback.GetStartIndex()) << "capacity " << c.capacity;
        EXPECT_EQ(c.stop, playback.GetStopIndex()) << "capacity " << c.capacity;
        EXPECT_EQ(c.stop, playback.GetCursorIndex()) << "capacity " << c.capacity;
        EXPECT_EQ(c.kept, RecordedXs(playback)) << "capacity " << c.capacity;
        EXPECT_FLOAT_EQ(0.1f * (float)(c.frames - 1), playback.GetStopTime()) << "the first frame is at time 0";
    }
}

TEST(AvatarPlayback, SeekingFindsTheLastFrameNotLaterThanTheTime)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetFrameCapacity(3);
    RecordFrames(playback, 5);
    // Kept: frames 3, 4 and 5 at 0.2, 0.3 and 0.4 s.
    struct Case
    {
        float time;
        float found;
        float x;
    };
    // 0.35 lies between two frames and takes the earlier one. 0.0 is before everything kept and
    // takes the oldest, frame 3; 9.0 is past the end and takes the newest, frame 5.
    for (const Case& c : {Case{0.3f, 0.3f, 4.0f}, Case{0.35f, 0.3f, 4.0f}, Case{0.0f, 0.2f, 3.0f}, Case{9.0f, 0.4f, 5.0f}})
    {
        const AvatarPlayback::Frame* frame = nullptr;
        EXPECT_FLOAT_EQ(c.found, playback.Seek(c.time, &frame)) << c.time;
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(c.x, frame->avatar->m_AvatarX.t.x) << c.time;
        EXPECT_FLOAT_EQ(c.found, playback.GetCursorTime());
    }
}

TEST(AvatarPlayback, AnEmptyRecorderHasNoCursorAndFindsNothing)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetFrameCapacity(0);
    EXPECT_EQ(-1.0f, playback.GetCursorTime());
    EXPECT_EQ(-1.0f, playback.GetStopTime());
    const AvatarPlayback::Frame* frame = nullptr;
    // An empty recorder answers a seek with 0, not with the -1 that its cursor and stop times
    // give, so a caller has to test the frame pointer.
    EXPECT_EQ(0.0f, playback.Seek(1.0f, &frame));
    EXPECT_EQ(nullptr, frame);
}

TEST(AvatarPlayback, RecordingWithoutFrameStorageWarnsEachTimeAndKeepsNothing)
{
    LogCapture log;
    AvatarPlayback playback(kMemAnimation);
    // No SetFrameCapacity call comes first, and even capacity 0 counts as having storage.
    RecordFrames(playback, 2);
    EXPECT_EQ(2u, log.CountContaining("Could not record Animator. Frame allocation has failed."));
    EXPECT_EQ(-1, playback.GetStartIndex());
    EXPECT_EQ(-1, playback.GetStopIndex());
    EXPECT_TRUE(playback.GetFrames().empty());
}

TEST(AvatarPlayback, RecordingAfterASeekGoesOnFromTheSoughtFrame)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetFrameCapacity(0);
    RecordFrames(playback, 4);
    const AvatarPlayback::Frame* frame = nullptr;
    // The cursor moves to index 1, the frame at 0.1 s. The next recording goes into index 2 at 0.1
    // + 0.5 = 0.6 s, replacing frame 3, and frame 4 is dropped.
    playback.Seek(0.1f, &frame);
    kinetra::AvatarMemory memory;
    memory.m_AvatarX.t.x = 9.0f;
    playback.RecordFrame(0.5f, memory, nullptr);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 9.0f}), RecordedXs(playback));
    EXPECT_EQ(2, playback.GetStopIndex());
    EXPECT_FLOAT_EQ(0.6f, playback.GetStopTime());
}
