#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class AtomicNodePool;
class AtomicQueue;
class AtomicStack;
class GfxDevice;
class Object;
class Texture2D;

// The upload manager's staging memory: one block of a power-of-two capacity
// handed out front to back and released in the same order. A block that does
// not fit before the end starts again at offset 0, leaving an end mark where
// the old write position was; releases jump back at that mark.
// Thread safety: Allocate and Release on the main thread; the positions are
// atomics so that the read thread and conversion jobs see where their blocks
// lie.
class AsyncUploadRingBuffer
{
public:
    AsyncUploadRingBuffer() = default;
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    // Owns a fresh block of `capacity` bytes (a power of two, 16-byte aligned).
    bool Create(size_t capacity);
    void Free();
    // Empties the ring like Free but hands its block to the caller, who
    // frees it (label GfxDevice); null when there is none.
    uint8_t* Detach();
    // Owns `data`, a block an earlier Create made for the same capacity and
    // Detach handed out, as if Create had just made it.
    void Adopt(uint8_t* data, size_t capacity);
    bool Exists() const { return m_Data != nullptr; }
    size_t GetCapacity() const { return m_Capacity; }

    // The offset of `bytes` (a multiple of 4) or false when there is no room.
    bool Allocate(size_t bytes, size_t& offset);
    // Gives back the oldest `bytes`; never past the write position.
    void Release(size_t bytes);
    uint8_t* GetData() const { return m_Data; }

    size_t GetReadPosition() const { return m_Read.load(std::memory_order_acquire); }
    size_t GetWritePosition() const { return m_Write.load(std::memory_order_acquire); }
    int GetWrapCount() const { return m_WrapCount.load(std::memory_order_acquire); }
    size_t GetEndMark() const { return m_EndMark.load(std::memory_order_acquire); }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    std::atomic<size_t> m_Read{0};
    std::atomic<size_t> m_Write{0};
    std::atomic<int> m_WrapCount{0};
    std::atomic<size_t> m_EndMark{0};
};

// An image the conversion leaves for the upload.
struct AsyncUploadImage
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    int width = 0;
    int height = 0;
    int imageCount = 0;
    int format = 0;
    int mipCount = 0;
};

// The upload's packed settings, one 32-bit word.
struct AsyncUploadSettings
{
    int mipCount;
    int anisoLevel;
    int dimension;
    int usage;
    int filterMode;
    int wrapMode;
    int colorSpace;
    bool needsConversion;
    bool uploadSecond;
    bool hasMipMaps;

    uint32_t Pack() const;
    static AsyncUploadSettings Unpack(uint32_t packed);
};

// One texture's upload: made and filled by the texture, then queued; the
// manager reads its pixels into the ring, uploads them on the main thread and
// counts it finished. Commands are recycled, never freed, and numbered: the
// number and the completion counter make the 64-bit fence.
struct AsyncUploadCommand
{
    // First: the command free list links commands through it.
    AtomicNode link;
    uint32_t index = 0;
    TextureID textureID = 0;
    TextureID secondTextureID = 0;
    // Bytes of one image with all its mips, 64-bit so that no need wraps.
    uint64_t imageSize = 0;
    int imageCount = 0;
    int width = 0;
    int height = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    int format = 0;
    // With the conversion bit the mip count names the levels the read data
    // holds; converted images A and B carry their own.
    uint32_t packedSettings = 0;
    uint8_t* data = nullptr;
    // Freed after the upload (TempJobAlloc), or null.
    uint8_t* separateData = nullptr;
    AsyncUploadImage convertedA;
    AsyncUploadImage convertedB;
    Object* texture = nullptr;
    uint64_t fileOffset = 0;
    // Starts at 1 and grows when the command finishes; never 0.
    std::atomic<uint32_t> completionCounter{1};
    size_t ringBytes = 0;
    // The conversion job's, when it runs on a worker.
    JobFence jobFence;
    bool jobScheduled = false;
    EngineString path;
    EngineString name;

    // Clears what the previous use left, keeping the index and the counter.
    void ResetForUse();
};

// Streams texture pixels from resource files into a ring buffer through the
// asynchronous read thread and uploads them on the main thread within the
// current quality level's time slice. A fence names (command, counter when
// queued); it has passed once the counter moved on. 0 is the empty fence.
//
// Thread safety: GetCommand, QueueCommand, IsFencePassed and GetObjectFence
// from any thread (the loading thread queues); everything else on the main
// thread.
class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int kPreparedCount = 32;
    // Commands alive at once: a fence keeps its command's number in 32 bits,
    // the table is fixed so that fences resolve without a lock.
    static constexpr uint32_t kMaxCommands = 4096;
    // A command needing more than this finishes as a failed read.
    static constexpr uint64_t kMaxCommandBytes = uint64_t(1) << 31;

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // A clean command from the free list (or a new one); null when all
    // kMaxCommands are in use.
    AsyncUploadCommand* GetCommand();
    // Queues the filled command and answers its fence.
    uint64_t QueueCommand(AsyncUploadCommand& command);
    bool IsFencePassed(uint64_t fence) const;
    // A two-dimensional texture's own upload fence; the empty fence otherwise.
    uint64_t GetObjectFence(const Object& object) const;
    // Polls reads, uploads ready commands while the slice lasts, adjusts the
    // ring (only while nothing is in flight) and issues new reads.
    void ProcessUploads(GfxDevice& device, int timeSliceMS, int ringSizeMB);

    // For tests and the checks of the counts.
    int GetIssuedCount() const { return m_IssuedCount; }
    int GetFinishedCount() const { return m_FinishedCount; }
    int GetQueuedCount() const { return m_QueuedCount.load(std::memory_order_acquire); }
    size_t GetRingCapacity() const { return m_Ring.GetCapacity(); }
    const uint8_t* GetRingData() const { return m_Ring.GetData(); }
    // A freed ring's block still kept for the next ring of its capacity.
    bool HasSpareRing() const { return m_SpareRing != nullptr; }
    // How long a freed ring's block waits for the next burst of uploads.
    static constexpr double kSpareRingSeconds = 1.0;
    size_t GetRequestedRingSize() const { return m_RequestedRingSize; }
    bool HasPendingCommand() const { return m_Pending != nullptr; }
    // Read slots not idle (reading, or read and not polled yet).
    int GetBusyReadSlotCount() const;

    // The seconds the time slice is measured in; tests put in their own.
    typedef double (*Clock)();
    static void SetClock(Clock clock);

private:
    struct ReadSlot
    {
        AsyncReadCommand read;
        AsyncUploadCommand* command = nullptr;
    };

    void PollReadSlots();
    // Starts the conversion once; true when its images are ready.
    bool ConversionDone(AsyncUploadCommand& command);
    static void WaitForConversion(AsyncUploadCommand& command);
    void UploadReadyCommands(GfxDevice& device, double start, double sliceSeconds);
    void AdjustRingBuffer(int ringSizeMB);
    void IssueReads();
    bool IssueRead(AsyncUploadCommand& command);
    void FinishCommand(AsyncUploadCommand& command);
    void FailRead(AsyncUploadCommand& command);
    bool UploadCommand(GfxDevice& device, AsyncUploadCommand& command);
    void RecycleCommand(AsyncUploadCommand& command);
    AsyncUploadCommand* CommandOfFence(uint64_t fence) const;
    // Frees the ring when nothing is waiting. Its block is kept aside for
    // kSpareRingSeconds: uploads come in bursts (a level, a streamed area),
    // and a block given back between two of them comes back as fresh pages
    // that the read thread faults in and the kernel zeroes while the next
    // burst runs. A block left unused that long is given back.
    void FreeRing();
    void GiveBackStaleSpareRing();
    void GiveBackSpareRing();
    // Giving tens of megabytes back to the system takes milliseconds, so a
    // job worker does it when there is one, off the main thread's frame;
    // nothing ever waits for that job.
    static void GiveBack(uint8_t* data);
    // Frees a ring handed over earlier that no job has freed yet.
    void TakeBackRing();

    int m_IssuedCount = 0;
    int m_FinishedCount = 0;
    std::atomic<int> m_QueuedCount{0};
    size_t m_RingSizeInUse = 0;
    size_t m_RequestedRingSize = 0;
    size_t m_LargestRingSize = 0;
    int m_PollPosition = 0;
    int m_IssuePosition = 0;
    AtomicQueue* m_NewCommands = nullptr;
    AtomicQueue* m_ReadyCommands = nullptr;
    AsyncUploadCommand* m_Pending = nullptr;
    ReadSlot m_Slots[kReadSlotCount];
    AsyncUploadRingBuffer m_Ring;
    uint8_t* m_SpareRing = nullptr;
    size_t m_SpareRingCapacity = 0;
    double m_SpareRingFreedAt = 0.0;
    AtomicNodePool* m_NewNodes = nullptr;
    AtomicNodePool* m_ReadyNodes = nullptr;
    AtomicStack* m_FreeCommands = nullptr;
    std::atomic<AsyncUploadCommand*> m_Commands[kMaxCommands] = {};
    std::atomic<uint32_t> m_CommandCount{0};
};

AsyncUploadManager& GetAsyncUploadManager();
// The current quality level's upload slice (milliseconds) and ring size
// (megabytes); the defaults of a new level before the levels are loaded.
int GetAsyncUploadTimeSliceMS();
int GetAsyncUploadRingSizeMB();
// Lets the device run the uploads with the current quality level's slice and
// ring size (once per frame and per loading step).
void ProcessAsyncUploads();
