/*
 * Drives the upload manager by hand against a device that records its calls. A test fills a
 * command from the pool, queues it for a fence, and then calls ProcessUploads, each call standing
 * for a frame, until the fence passes. Reads come from a real file and end in their own time, so
 * the loops yield between frames and wait on fences or counters, not on a number of frames. Clock
 * and console output are file-level state that the fixture resets for each test. The ring buffer
 * and the packed settings are also tested alone, without a manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// In seconds. It stands still unless a test or TimedDevice moves it, so the speed of the machine
// does not decide how many uploads fit into a slice.
double s_Now = 0.0;
double TestClock()
{
    return s_Now;
}

// Each 2D upload takes a millisecond of the test clock.
class TimedDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override
    {
        RecordingGfxDevice::UploadTexture2D(
            texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
        // Moved on after the recording, so the manager sees the cost when it reads the clock after
        // the upload.
        s_Now += 0.001;
    }
};

// Appended to and only cleared in SetUp, so a test can search it for one line whatever else was
// printed.
std::string s_Console;
int RecordConsole(int, const char* format, va_list args)
{
    s_Console += VFormatString(format, args).c_str();
    return 0;
}

// The manager is made after the clock and the console hook are in place, and goes away before they
// are taken back.
class AsyncUploadManagerTests : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        s_Now = 0.0;
        s_Console.clear();
        AsyncUploadManager::SetClock(&TestClock);
        SetConsolePrintHook(&RecordConsole);
        m_Manager = std::make_unique<AsyncUploadManager>();
        // ctest runs these tests side by side, one process each: a file of its
        // own keeps one test's TearDown from removing another's pixels mid-read.
        m_Path = testing::TempDir() + "async_upload_pixels-" + std::to_string(getpid()) + ".resS";
        // Four images of 16 * 16 * 4 = 1024 bytes, one after the other: 4096 bytes in all.
        m_Pixels.resize(16 * 16 * 4 * 4);
        for (size_t i = 0; i < m_Pixels.size(); ++i)
            m_Pixels[i] = uint8_t(i * 7 + 3);
        FILE* out = std::fopen(m_Path.c_str(), "wb");
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(nullptr, out);
        std::fwrite(m_Pixels.data(), 1, m_Pixels.size(), out);
        std::fclose(out);
    }
    void TearDown() override
    {
        // The order matters: the reads end while the manager and its ring still exist, the manager
        // goes while its clock and hook are still set, and the file is removed when nobody reads
        // it any more. The fixture comes last because draining still uploads to its device.
        DrainReads();
        m_Manager.reset();
        SetConsolePrintHook(nullptr);
        AsyncUploadManager::SetClock(nullptr);
        std::remove(m_Path.c_str());
        TextureFixture::TearDown();
    }

    // A 16 x 16 RGBA32 image at `image` (0-3) of the pixel file.
    AsyncUploadCommand& Command(int image = 0, uint64_t imageSize = 16 * 16 * 4, int imageCount = 1)
    {
        // The command is filled but not queued, so a test can still change fields before it calls
        // QueueCommand.
        AsyncUploadCommand* command = m_Manager->GetCommand();
        EXPECT_NE(nullptr, command);
        // Image 1 goes to texture 101, which lets a test tell from the recorded ID which image
        // arrived.
        command->textureID = TextureID(100 + image);
        command->imageSize = imageSize;
        command->imageCount = imageCount;
        command->width = 16;
        command->height = 16;
        command->format = kTexFormatRGBA32;
        // The empty braces clear the other settings, so there is no conversion and no second
        // upload unless a test asks for them.
        AsyncUploadSettings settings = {};
        settings.mipCount = 1;
        // Dimension 2 lets the upload through; OtherDimensionsFailTheUpload puts 3 here and
        // expects an error instead.
        settings.dimension = 2;
        settings.filterMode = 1;
        command->packedSettings = settings.Pack();
        // Widened before the multiplication. Image 3 starts at byte 3 * 1024 = 3072 and is the
        // last that fits into the file.
        command->fileOffset = uint64_t(image) * 16 * 16 * 4;
        command->path = m_Path.c_str();
        command->name = "pixels";
        return *command;
    }

    // Frames of uploads until the fence passed (bounded by the watchdog).
    void RunUntilPassed(uint64_t fence, int sliceMS = 100)
    {
        // Tested before the first frame, so a fence that has already passed runs no frame at all.
        while (!m_Manager->IsFencePassed(fence))
        {
            m_Manager->ProcessUploads(m_Device, sliceMS, 4);
            std::this_thread::yield();
        }
    }
    // Lets every issued read end so that nothing writes into a freed ring.
    void DrainReads()
    {
        if (m_Manager == nullptr)
            return;
        // Equal counts mean that no read is under way; this also holds after the manager has set
        // both back to 0. The limit of 10000 frames lets TearDown go on even if a read never ends.
        for (int i = 0; i < 10000 && m_Manager->GetIssuedCount() != m_Manager->GetFinishedCount(); ++i)
        {
            m_Manager->ProcessUploads(m_Device, 1000, 4);
            std::this_thread::yield();
        }
    }

    // Needed because RunUntilPassed and the waiting loops in the tests have no limit of their own.
    // As the first member it is destroyed last, after the manager.
    TestWatchdog m_Watchdog{60.0, "the upload test"};
    std::unique_ptr<AsyncUploadManager> m_Manager;
    std::string m_Path;
    std::vector<uint8_t> m_Pixels;
};
} // namespace

TEST(AsyncUploadRingBufferTests, BlocksWrapAtTheEndAndReleaseInAllocationOrder)
{
    AsyncUploadRingBuffer ring;
    ASSERT_TRUE(ring.Create(16));
    // 99 lies outside the 16-byte ring, so an Allocate that succeeds without setting the offset
    // fails in row 0.
    size_t offset = 99;
    // The positions and the wrap count are compared after each step. The offset counts only where
    // an allocation succeeds; in the other rows its 0 is a filler.
    struct Step
    {
        char op;  // 'a' allocate, 'r' release
        size_t bytes;
        bool ok;
        size_t offset, read, write;
        int wraps;
    };
    // Equal positions mean an empty ring, so the writer may never catch up with the reader from
    // behind. In row 6 the writer is at 4 and the reader at 8: another 4 bytes would bring both to
    // 8 and make a full ring look empty, so the request is refused. Row 4 ends exactly at 12 + 4 =
    // 16; the writer stays at 16 there and goes back to 0 only with the next block.
    const Step steps[] = {
        {'a', 8, true, 0, 0, 8, 0},    {'a', 4, true, 8, 0, 12, 0},  {'r', 8, true, 0, 8, 12, 0},
        // Neither before the end nor before the reader (one byte stays free).
        {'a', 8, false, 0, 8, 12, 0},  {'a', 4, true, 12, 8, 16, 0},
        // Starts again at 0; the end mark keeps where the data ends.
        // Behind the reader, one byte short of 4 free.
        {'a', 4, true, 0, 8, 4, 1},    {'a', 4, false, 0, 8, 4, 1},
        {'r', 4, true, 0, 12, 4, 1},   {'r', 4, true, 0, 16, 4, 1},
        // At the end mark the reader jumps back to 0.
        {'r', 4, true, 0, 4, 4, 0},
        // Empty: the whole buffer again.
        {'a', 16, true, 0, 0, 16, 0},  {'r', 16, true, 0, 16, 16, 0},
        // A release never passes the writer.
        {'r', 4, true, 0, 16, 16, 0},
    };
    int row = 0;
    for (const Step& step : steps)
    {
        if (step.op == 'a')
        {
            EXPECT_EQ(step.ok, ring.Allocate(step.bytes, offset)) << "row " << row;
            if (step.ok)
            {
                EXPECT_EQ(step.offset, offset) << "row " << row;
            }
        }
        else
            ring.Release(step.bytes);
        EXPECT_EQ(step.read, ring.GetReadPosition()) << "row " << row;
        EXPECT_EQ(step.write, ring.GetWritePosition()) << "row " << row;
        EXPECT_EQ(step.wraps, ring.GetWrapCount()) << "row " << row;
        ++row;
    }
    // The ring is empty by now, with both positions at 16, so this is refused for its size alone
    // and not for blocks still in use.
    EXPECT_FALSE(ring.Allocate(32, offset));
}

TEST(AsyncUploadSettingsTests, PackedSettingsKeepTheirBits)
{
    // Each field gets a value other than zero, so one that Pack leaves out would come back as 0
    // and differ.
    AsyncUploadSettings settings = {};
    settings.mipCount = 11;
    settings.anisoLevel = 9;
    settings.dimension = 4;
    settings.usage = 6;
    settings.filterMode = 2;
    settings.wrapMode = 1;
    settings.colorSpace = 1;
    settings.needsConversion = true;
    settings.uploadSecond = true;
    settings.hasMipMaps = true;
    const uint32_t packed = settings.Pack();
    // Read by shift and mask instead of Unpack: a change that moves a field in Pack and Unpack
    // alike would survive the round trip below but fails here. The mip count 11 sits in the low
    // byte, the dimension 4 in the four bits from bit 14.
    EXPECT_EQ(11u, packed & 0xFF);
    EXPECT_EQ(4u, (packed >> 14) & 0xF);
    EXPECT_EQ(1u, packed >> 31);
    EXPECT_EQ(1u, (packed >> 30) & 1);
    const AsyncUploadSettings back = AsyncUploadSettings::Unpack(packed);
    EXPECT_EQ(9, back.anisoLevel);
    EXPECT_EQ(6, back.usage);
    EXPECT_EQ(2, back.filterMode);
    EXPECT_EQ(1, back.wrapMode);
    EXPECT_EQ(1, back.colorSpace);
    EXPECT_TRUE(back.needsConversion);
}

TEST_F(AsyncUploadManagerTests, ReadPixelsUploadIntoTheTextureWithItsParameters)
{
    AsyncUploadCommand& command = Command(1);
    const uint64_t fence = m_Manager->QueueCommand(command);
    // Fence 0 counts as passed from the start, so a queued command must never get it.
    EXPECT_NE(0u, fence);
    // No frame has run yet, so the fence cannot have passed, however fast the disk is.
    EXPECT_FALSE(m_Manager->IsFencePassed(fence));
    RunUntilPassed(fence);
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    const RecordingGfxDevice::TextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(TextureID(101), upload.texture);
    EXPECT_EQ(16, upload.width);
    ASSERT_EQ(size_t(16 * 16 * 4), upload.bytes.size());
    // Image 1 begins 1024 bytes into the file, so the command's file offset has to reach the read.
    EXPECT_EQ(0, std::memcmp(m_Pixels.data() + 16 * 16 * 4, upload.bytes.data(), upload.bytes.size()));
    ASSERT_EQ(1u, m_Device.textureParams.size());
    EXPECT_EQ(TextureID(101), m_Device.textureParams[0].texture);
    EXPECT_EQ(1, m_Device.textureParams[0].filter);
    ASSERT_EQ(1u, m_Device.textureNames.size());
    EXPECT_EQ("pixels", m_Device.textureNames[0].second);
}

TEST_F(AsyncUploadManagerTests, ASixMegabyteCommandWaitsForTheRingToGrowToEight)
{
    // The data bytes are read from a file too short for them: only the ring matters here.
    AsyncUploadCommand& command = Command(0, 6 * 1048576);
    // Six megabytes do not fit into the 4 MB ring that the first frame makes, so that frame leaves
    // the command pending with no read issued. The next frame grows the ring to 8 MB and issues
    // the read.
    const uint64_t fence = m_Manager->QueueCommand(command);
    m_Manager->ProcessUploads(m_Device, 2, 4);
    EXPECT_EQ(size_t(4 * 1048576), m_Manager->GetRingCapacity());
    EXPECT_TRUE(m_Manager->HasPendingCommand());
    EXPECT_EQ(0, m_Manager->GetIssuedCount());
    m_Manager->ProcessUploads(m_Device, 2, 4);
    EXPECT_EQ(size_t(8 * 1048576), m_Manager->GetRingCapacity());
    EXPECT_FALSE(m_Manager->HasPendingCommand());
    EXPECT_EQ(1, m_Manager->GetIssuedCount());
    // The file holds 4096 bytes of the 6291456 asked for, yet the fence has to pass.
    RunUntilPassed(fence);
}

TEST_F(AsyncUploadManagerTests, ATwoMillisecondSliceTakesTwoOneMillisecondUploads)
{
    TimedDevice device;
    SetGfxDevice(&device);
    std::vector<uint64_t> fences;
    for (int i = 0; i < 4; ++i)
        fences.push_back(m_Manager->QueueCommand(Command(i)));
    // A slice of 0 uploads nothing: the reads finish and wait as ready.
    do
    {
        // Both conditions are needed. Four issued reads may still be running, and no slot is busy
        // before the first read goes out either.
        m_Manager->ProcessUploads(device, 0, 4);
        std::this_thread::yield();
    } while (m_Manager->GetIssuedCount() < 4 || m_Manager->GetBusyReadSlotCount() > 0);
    EXPECT_TRUE(device.textureUploads.empty());
    // Each upload moves the clock by 1 ms, so a 2 ms slice is used up after two; the other two
    // wait for the next frame.
    m_Manager->ProcessUploads(device, 2, 4);
    EXPECT_EQ(2u, device.textureUploads.size());
    m_Manager->ProcessUploads(device, 2, 4);
    EXPECT_EQ(4u, device.textureUploads.size());
    for (uint64_t fence : fences)
        EXPECT_TRUE(m_Manager->IsFencePassed(fence));
    // The device is a local of this test, so the global must not point to it afterwards. The
    // checks above are all EXPECT, which does not return early, so this line is reached even when
    // one fails.
    SetGfxDevice(&m_Device);
}

TEST_F(AsyncUploadManagerTests, AMissingFilePrintsTheLineAndPassesTheFence)
{
    AsyncUploadCommand& command = Command();
    command.path = (testing::TempDir() + "no_such_pixels.resS").c_str();
    command.name = "Grass";
    const uint64_t fence = m_Manager->QueueCommand(command);
    // A read that fails has to pass the fence as well, or whoever waits for the texture would wait
    // forever.
    RunUntilPassed(fence);
    EXPECT_NE(std::string::npos,
        s_Console.find("async texture load: failed to load Grass from " + testing::TempDir() + "no_such_pixels.resS\n"))
        << s_Console;
    EXPECT_TRUE(m_Device.textureUploads.empty());
}

TEST_F(AsyncUploadManagerTests, AReusedCommandsOldFenceNeverMatchesAndTheCounterSkipsZero)
{
    AsyncUploadCommand& first = Command();
    const uint64_t firstFence = m_Manager->QueueCommand(first);
    RunUntilPassed(firstFence);
    AsyncUploadCommand& again = Command();
    // The rest of the test means something only if the pool hands out the same command again,
    // hence the fatal check.
    ASSERT_EQ(&first, &again);
    const uint64_t secondFence = m_Manager->QueueCommand(again);
    EXPECT_NE(firstFence, secondFence);
    // The command is busy again, but its first use is over: the old fence must not be taken for
    // the new one.
    EXPECT_TRUE(m_Manager->IsFencePassed(firstFence));
    EXPECT_FALSE(m_Manager->IsFencePassed(secondFence));
    RunUntilPassed(secondFence);
    EXPECT_TRUE(m_Manager->IsFencePassed(firstFence));
    EXPECT_TRUE(m_Manager->IsFencePassed(0));

    // At the end of its range the counter goes on at 1, never at 0.
    AsyncUploadCommand& wrapping = Command();
    // Set before queueing, as the fence is made there. One more than 0xFFFFFFFF would be 0 in 32
    // bits, so the counter has to step over it to 1.
    wrapping.completionCounter.store(0xFFFFFFFFu);
    const uint64_t lastFence = m_Manager->QueueCommand(wrapping);
    RunUntilPassed(lastFence);
    EXPECT_EQ(1u, wrapping.completionCounter.load());
}

TEST_F(AsyncUploadManagerTests, EveryBlockOfTheRingStartsOnACacheLine)
{
    // Each command needs its bytes plus one pixel of padding: without rounding,
    // every block after the first would start 4 bytes further off the line.
    struct Row
    {
        int image;
        int imageCount;
    };
    // The row with three images starts at image 0, so its 3072 bytes lie within the file.
    const Row rows[] = {{0, 1}, {1, 1}, {0, 3}, {2, 1}, {3, 1}};
    std::vector<AsyncUploadCommand*> commands;
    std::vector<uint64_t> fences;
    for (const Row& row : rows)
    {
        AsyncUploadCommand& command = Command(row.image, 16 * 16 * 4, row.imageCount);
        commands.push_back(&command);
        fences.push_back(m_Manager->QueueCommand(command));
    }
    // With a slice of 0 the reads go out but nothing is uploaded, so the commands still hold their
    // blocks when they are checked below.
    m_Manager->ProcessUploads(m_Device, 0, 4);
    ASSERT_EQ(int(std::size(rows)), m_Manager->GetIssuedCount());
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const AsyncUploadCommand& command = *commands[i];
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(command.data) % 64) << "row " << i;
        // One image needs 1024 + 4 = 1028 bytes, and the next multiple of 64 is 1088. Three images
        // need 3076, which becomes 3136.
        EXPECT_EQ(0u, command.ringBytes % 64) << "row " << i;
        EXPECT_GE(command.ringBytes, size_t(rows[i].imageCount) * 16 * 16 * 4 + 4) << "row " << i;
    }
    for (uint64_t fence : fences)
        RunUntilPassed(fence);
}

TEST_F(AsyncUploadManagerTests, TheRingIsFreedAndTheCountsStartAgainWhenAllIsDone)
{
    const uint64_t fence = m_Manager->QueueCommand(Command());
    m_Manager->ProcessUploads(m_Device, 2, 4);
    EXPECT_EQ(size_t(4 * 1048576), m_Manager->GetRingCapacity());
    EXPECT_EQ(1, m_Manager->GetIssuedCount());
    EXPECT_EQ(1, m_Manager->GetQueuedCount());
    // The frame that finishes the last upload lets the ring go.
    RunUntilPassed(fence);
    // The counts go back to 0 together with the ring, so they cover one burst of work and not the
    // manager's lifetime. Code that waits for a total has to allow for that.
    EXPECT_EQ(0u, m_Manager->GetRingCapacity());
    EXPECT_EQ(0, m_Manager->GetIssuedCount());
    EXPECT_EQ(0, m_Manager->GetFinishedCount());
    EXPECT_EQ(0, m_Manager->GetQueuedCount());
}

TEST_F(AsyncUploadManagerTests, AFreedRingsBlockServesTheNextBurstOfItsCapacityWithinASecond)
{
    struct Case
    {
        double idleSeconds;
        uint64_t nextImageSize;
        size_t nextCapacity;
        bool sameBlock;
    };
    // The three cases are a block taken up again in time, one that waited too long, and one in
    // time whose 4 MB are too small for the next image.
    const Case cases[] = {
        {0.5, 16 * 16 * 4, 4 * 1048576, true},
        {AsyncUploadManager::kSpareRingSeconds + 0.5, 16 * 16 * 4, 4 * 1048576, false},
        {0.5, 6 * 1048576, 8 * 1048576, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.idleSeconds);
        SCOPED_TRACE(c.nextCapacity);
        // A new manager for each case, so no spare block or count is left from the one before. The
        // DrainReads at the end of the loop makes sure the old one has no read under way when it
        // is destroyed here.
        m_Manager = std::make_unique<AsyncUploadManager>();
        s_Now = 10.0;
        const uint64_t firstFence = m_Manager->QueueCommand(Command(1));
        m_Manager->ProcessUploads(m_Device, 2, 4);
        const uint8_t* first = m_Manager->GetRingData();
        ASSERT_NE(nullptr, first);
        EXPECT_FALSE(m_Manager->HasSpareRing());
        RunUntilPassed(firstFence);
        // Freed as the work is done; only its block waits aside.
        EXPECT_EQ(0u, m_Manager->GetRingCapacity());
        EXPECT_EQ(0, m_Manager->GetIssuedCount());
        EXPECT_TRUE(m_Manager->HasSpareRing());

        s_Now += c.idleSeconds;
        m_Manager->ProcessUploads(m_Device, 2, 4);
        EXPECT_EQ(c.idleSeconds < AsyncUploadManager::kSpareRingSeconds, m_Manager->HasSpareRing());

        // Cleared so that entry 0 below belongs to the second burst.
        m_Device.textureUploads.clear();
        const uint64_t fence = m_Manager->QueueCommand(Command(3, c.nextImageSize));
        m_Manager->ProcessUploads(m_Device, 2, 4);
        // The larger image takes two frames: the first has only a 4 MB ring, the second grows it
        // to 8 MB.
        if (c.nextCapacity != 4 * 1048576)
            m_Manager->ProcessUploads(m_Device, 2, 4);
        EXPECT_EQ(c.nextCapacity, m_Manager->GetRingCapacity());
        EXPECT_FALSE(m_Manager->HasSpareRing());
        // Only the reuse is checked by address. The opposite cannot be, since the allocator may
        // hand out the same address for a new block.
        if (c.sameBlock)
        {
            EXPECT_EQ(first, m_Manager->GetRingData());
        }
        RunUntilPassed(fence);
        // The 6 MB read runs past the end of the file, so only the small images have pixels to
        // compare.
        if (c.nextImageSize == 16 * 16 * 4)
        {
            // The kept block holds the new read, not the last burst's pixels.
            ASSERT_EQ(1u, m_Device.textureUploads.size());
            EXPECT_EQ(0, std::memcmp(m_Pixels.data() + 3 * 16 * 16 * 4, m_Device.textureUploads[0].bytes.data(),
                             16 * 16 * 4));
        }
        DrainReads();
    }
}

TEST_F(AsyncUploadManagerTests, ThirtyTwoBusySlotsKeepTheThirtyThirdPending)
{
    std::vector<uint64_t> fences;
    // One more than there are read slots. At 1088 bytes each, the 33 blocks take 35904 bytes of a
    // 4 MB ring, so it is the slots that run out and not the space.
    for (int i = 0; i < 33; ++i)
        fences.push_back(m_Manager->QueueCommand(Command(i % 4)));
    // The first frame makes the ring; the reads go out as long as slots are idle.
    m_Manager->ProcessUploads(m_Device, 0, 4);
    EXPECT_EQ(32, m_Manager->GetIssuedCount());
    EXPECT_TRUE(m_Manager->HasPendingCommand());
    RunUntilPassed(fences.back());
    EXPECT_EQ(33u, m_Device.textureUploads.size());
}

TEST_F(AsyncUploadManagerTests, ACommandOverTwoGigabytesFailsAsARead)
{
    // 2^31 bytes an image, two images: more than a 32-bit need can hold.
    AsyncUploadCommand& command = Command(0, uint64_t(1) << 31, 2);
    command.name = "Huge";
    const uint64_t fence = m_Manager->QueueCommand(command);
    RunUntilPassed(fence);
    EXPECT_NE(std::string::npos, s_Console.find("async texture load: failed to load Huge from ")) << s_Console;
    EXPECT_TRUE(m_Device.textureUploads.empty());
    // No block was made for it: the ring kept its configured size.
    EXPECT_LE(m_Manager->GetRingCapacity(), size_t(4 * 1048576));
    // A single image of 2^31 bytes needs its padding on top: refused as well.
    AsyncUploadCommand& single = Command(0, uint64_t(1) << 31, 1);
    RunUntilPassed(m_Manager->QueueCommand(single));
    EXPECT_TRUE(m_Device.textureUploads.empty());
}

TEST_F(AsyncUploadManagerTests, OtherDimensionsFailTheUpload)
{
    AsyncUploadCommand& command = Command();
    // Unpacked, changed and packed again, so the other settings from Command stay as they were.
    AsyncUploadSettings settings = AsyncUploadSettings::Unpack(command.packedSettings);
    settings.dimension = 3;
    command.packedSettings = settings.Pack();
    LogCapture log;
    RunUntilPassed(m_Manager->QueueCommand(command));
    EXPECT_EQ(1u, log.CountContaining("AsyncResourceUpload failed."));
    EXPECT_TRUE(m_Device.textureUploads.empty());
}

TEST_F(AsyncUploadManagerTests, ALoadingThreadQueuesWhileTheMainThreadUploads)
{
    constexpr int kCount = 200;
    std::vector<uint64_t> fences(kCount);
    std::vector<AsyncUploadCommand*> commands(kCount);
    // All commands are taken on this thread before the loader starts, which then only queues them.
    // Both vectors have their full size from the start, so the loader writes to elements that do
    // not move.
    for (int i = 0; i < kCount; ++i)
        commands[size_t(i)] = &Command(i % 4);
    std::atomic<int> queued{0};
    std::thread loader([&]() {
        for (int i = 0; i < kCount; ++i)
        {
            fences[size_t(i)] = m_Manager->QueueCommand(*commands[size_t(i)]);
            queued.store(i + 1, std::memory_order_release);
        }
    });
    while (queued.load(std::memory_order_acquire) < kCount || m_Manager->GetFinishedCount() < kCount)
    {
        m_Manager->ProcessUploads(m_Device, 1000, 1);
        std::this_thread::yield();
        // The finished count may never reach 200: whenever the manager catches up with the loader
        // it sets its counts back to 0. Everything queued with both counts at 0 therefore ends the
        // wait too.
        if (queued.load(std::memory_order_acquire) == kCount && m_Manager->GetIssuedCount() == 0 &&
            m_Manager->GetFinishedCount() == 0)
            break;
    }
    // Joined before the fences are read here. The loop below then finishes any command that was
    // queued but not yet issued when the wait ended.
    loader.join();
    for (uint64_t fence : fences)
        RunUntilPassed(fence);
    EXPECT_EQ(size_t(kCount), m_Device.textureUploads.size());
}

namespace
{
// A 16 x 16 image converted into a 32 x 32 scaled copy (B) and padded copy (A).
void MakeConverted(AsyncUploadCommand& command, int usage)
{
    AsyncUploadSettings settings = AsyncUploadSettings::Unpack(command.packedSettings);
    settings.needsConversion = true;
    // With usage 6 there is no scaled copy, and the padded one goes to the command's own texture
    // instead of the second.
    settings.uploadSecond = usage != 6;
    settings.usage = usage;
    command.packedSettings = settings.Pack();
    command.secondTextureID = TextureID(200);
    for (AsyncUploadImage* image : {&command.convertedA, &command.convertedB})
    {
        image->width = image->height = 32;
        image->format = kTexFormatRGBA32;
        image->mipCount = 1;
        image->imageCount = 1;
        image->imageSize = 32 * 32 * 4;
    }
    // The loop filled both images; the scaled one is emptied again here.
    if (usage == 6)
        command.convertedB = AsyncUploadImage();
}

const uint8_t* Pixel(const std::vector<uint8_t>& bytes, int width, int x, int y)
{
    // The width is that of the image the bytes belong to, 32 for a copy and 16 for the source. In
    // a 32-wide image, x 1 and y 2 give byte (2 * 32 + 1) * 4 = 260. Nothing checks the range.
    return bytes.data() + (size_t(y) * width + x) * 4;
}
} // namespace

TEST_F(AsyncUploadManagerTests, AConvertedCommandUploadsItsScaledAndPaddedCopies)
{
    struct Case
    {
        const char* what;
        int workers;
        int usage;
    };
    const Case cases[] = {
        {"inline without workers", 0, 0},
        {"on the workers", 2, 0},
        {"padded only (usage 6)", 2, 6},
    };
    for (const Case& c : cases)
    {
        if (c.workers > 0)
            CreateJobSystem(c.workers);
        m_Device.textureUploads.clear();
        AsyncUploadCommand& command = Command();
        MakeConverted(command, c.usage);
        RunUntilPassed(m_Manager->QueueCommand(command));
        // Taken down before the fatal checks below, so a failing one cannot leave the workers
        // running for the next test.
        if (c.workers > 0)
            DestroyJobSystem();

        const size_t expectedUploads = c.usage == 6 ? 1 : 2;
        ASSERT_EQ(expectedUploads, m_Device.textureUploads.size()) << c.what;
        // The padded copy is uploaded last, so back() finds it whether there are two uploads or
        // one.
        const RecordingGfxDevice::TextureUpload& padded = m_Device.textureUploads.back();
        EXPECT_EQ(c.usage == 6 ? TextureID(100) : TextureID(200), padded.texture) << c.what;
        // Fatal, like the size check that follows, because Pixel would otherwise read past the end
        // of a smaller copy. In the loops below, position (31, 7) must equal source pixel (15, 7).
        ASSERT_EQ(32, padded.width) << c.what;
        ASSERT_EQ(size_t(32 * 32 * 4), padded.bytes.size()) << c.what;
        // The image at the top left, its last column and row repeated over the rest.
        for (int y : {0, 7, 15, 16, 31})
            for (int x : {0, 9, 15, 16, 31})
                EXPECT_EQ(0, std::memcmp(Pixel(padded.bytes, 32, x, y), Pixel(m_Pixels, 16, std::min(x, 15), std::min(y, 15)), 4))
                    << c.what << " at " << x << ", " << y;
        if (c.usage == 6)
            continue;
        const RecordingGfxDevice::TextureUpload& scaled = m_Device.textureUploads.front();
        EXPECT_EQ(TextureID(100), scaled.texture) << c.what;
        EXPECT_EQ(32, scaled.width) << c.what;
        EXPECT_EQ(kTexFormatRGBA32, scaled.format) << c.what;
        // Scaled, not padded: the right half is not the last column repeated.
        EXPECT_NE(0, std::memcmp(Pixel(scaled.bytes, 32, 31, 0), Pixel(scaled.bytes, 32, 16, 0), 4)) << c.what;
    }
}
