/*
 * Moves texture pixels from files to the graphics device in stages that share one ring buffer. Any
 * thread takes a command, fills it and queues it for a fence. On the main thread ProcessUploads
 * then drives it through a read slot, an optional conversion job, a ready queue and the device
 * upload. Finishing a command advances its completion counter, which is what makes its fence pass,
 * and puts it back on the free list. Slots are issued and polled in the same circular order,
 * because the ring expects its blocks back in the order it gave them out. The ring is resized or
 * dropped only while the issued and finished counts are equal.
 */
#include "Runtime/Graphics/AsyncUploadManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Core/AtomicNodePool.h"
#include "Runtime/Core/AtomicQueue.h"
#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureLevelConversion.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Objects/GameManager.h"

namespace
{
AsyncUploadManager::Clock s_Clock = nullptr;
AsyncUploadManager* s_Manager = nullptr;
constexpr size_t kMegabyte = 1048576;
// The ring and every block in it start on a cache line. Each block is
// copied out whole by the driver's upload, and a wide copy from a source a
// few bytes off a 16-byte boundary runs at about two thirds of its speed.
constexpr size_t kRingAlignment = 64;
constexpr int kCubeDimension = 4;
constexpr int kTwoDimensional = 2;
// With this usage the conversion skips image B, and image A goes to the command's first texture
// instead of its second.
constexpr int kUsageConvertedOnly = 6;

// Asks the kernel to back the 2 MiB-aligned interior of a large ring with
// large pages. The read thread then faults it in a few hundred times fewer
// steps, and giving the ring back unmaps a handful of entries instead of
// thousands of pages: work that otherwise runs beside the next uploads and
// slows them. Only advice: where the system has no such pages the ring works
// the same.
void AdviseLargePages(uint8_t* data, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePageBytes = 2 * kMegabyte;
    // Rounds the start up and the end down, so the advice covers whole large pages inside the
    // block. A 16 MiB ring at address 3 MiB gives 4 MiB to 18 MiB. A block too small to hold an
    // aligned page gives end <= first and is left alone.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePageBytes - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The time source for both the upload slice and the age of the spare ring, so a clock put in
// through SetClock drives both.
double Now()
{
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

// The smallest power of two not below the value: 20 MiB gives 32 MiB, an exact power stays as it
// is, and 0 gives 1.
size_t RoundUpToPowerOfTwo(size_t value)
{
    size_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// A multiple of 4 as the ring requires, and of the ring's alignment, so that
// the next block starts aligned too. The command limit is itself a multiple.
uint64_t RoundUpToBlockSize(uint64_t value)
{
    // Adding 63 and clearing the low six bits rounds up: 100 becomes 163, then 128, while 128
    // stays 128.
    return (value + kRingAlignment - 1) & ~uint64_t(kRingAlignment - 1);
}

// One pixel of slack for uncompressed data: converters may read a word past
// the last pixel.
uint64_t FormatPadding(int format)
{
    return IsCompressedTextureFormat(format) ? 0 : uint64_t(TextureFormatBytesPerPixel(format));
}

// Bytes of `count` images of `size` bytes; false when the product wraps.
bool ImagesBytes(uint64_t size, int count, uint64_t& bytes)
{
    // Divides instead of multiplying, so the check itself cannot wrap. A count of 0 is accepted
    // and gives 0 bytes; on failure `bytes` is left untouched, which IssueRead relies on by
    // starting its totals at 0.
    if (count < 0 || (count > 0 && size > UINT64_MAX / uint64_t(count)))
        return false;
    bytes = size * uint64_t(count);
    return true;
}

// The counter moves on when a command finishes; 0 stays the empty fence's.
void AdvanceCounter(std::atomic<uint32_t>& counter)
{
    // A separate load and store is enough because commands finish on the main thread alone. The
    // release store pairs with the acquire load in IsFencePassed.
    uint32_t next = counter.load(std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    counter.store(next, std::memory_order_release);
}

uint64_t MakeFence(uint32_t index, uint32_t counter)
{
    // The upper half holds the index plus one, so even command 0 has a fence other than the empty
    // one: index 0 with counter 1 gives 0x0000000100000001. CommandOfFence undoes this.
    return (uint64_t(index + 1) << 32) | counter;
}

// Where level `level` of image `image` lies in an image chain of the given layout.
uint8_t* ChainLevel(uint8_t* data, uint64_t imageSize, int width, int height, int format, int image, int level)
{
    // Images lie one after another, each with its full mip chain. The image number picks the
    // chain, and the bytes of the levels before `level` give the place inside it.
    return data + size_t(image) * size_t(imageSize) + size_t(CalculateMipMapBytes(width, height, format, level));
}

uint8_t* ImageLevel(const AsyncUploadImage& target, int image, int level)
{
    return ChainLevel(target.data, target.imageSize, target.width, target.height, target.format, image, level);
}

int LevelSize(int size, int level)
{
    // Halves once per level but stays at 1 or more: a side of 5 gives 5, 2, 1, 1.
    return std::max(1, size >> level);
}

// Image B: the read levels scaled (or, at their own size, converted) into
// what the device samples; a level that cannot be decoded stays zeroed, as
// the device's own decode leaves it.
void ConvertScaledImage(const AsyncUploadCommand& command, int storedLevels, int image)
{
    const AsyncUploadImage& target = command.convertedB;
    for (int level = 0; level < target.mipCount; ++level)
    {
        const int width = LevelSize(target.width, level);
        const int height = LevelSize(target.height, level);
        // The source level is chosen by comparing sizes with the target level, since the target's
        // base size may differ from that of the data read; level numbers of the two chains need
        // not match.
        const int source = MatchingStoredLevel(command.width, command.height, storedLevels, width, height);
        const int sourceWidth = LevelSize(command.width, source);
        const int sourceHeight = LevelSize(command.height, source);
        uint8_t* destination = ImageLevel(target, image, level);
        ImageReference to(
            width, height, int(GetRowBytesFromWidthAndFormat(width, target.format)), target.format, destination);
        const int mode = sourceWidth == width && sourceHeight == height ? kBlitModeCopy : kBlitModeBilinear;
        if (!BlitTextureLevel(to,
                ChainLevel(command.data, command.imageSize, command.width, command.height, command.format, image,
                    source),
                sourceWidth, sourceHeight, command.format, mode))
            std::memset(destination, 0, size_t(CalculateImageSize(width, height, target.format)));
    }
}

// Image A: the read levels padded to the device size; device levels past the
// read chain repeat its last level.
void ConvertPaddedImage(const AsyncUploadCommand& command, int storedLevels, int image)
{
    const AsyncUploadImage& target = command.convertedA;
    for (int level = 0; level < target.mipCount; ++level)
    {
        // With 3 stored levels and 5 device levels, the sources are 0, 1, 2, 2, 2.
        const int source = std::min(level, storedLevels - 1);
        FillPaddedTextureLevel(ImageLevel(target, image, level), LevelSize(target.width, level),
            LevelSize(target.height, level), target.format,
            ChainLevel(command.data, command.imageSize, command.width, command.height, command.format, image, source),
            LevelSize(command.width, source), LevelSize(command.height, source), command.format);
    }
}

// The conversion job: touches only its command's ring block.
void ConvertCommandImages(void* userData)
{
    const AsyncUploadCommand& command = *static_cast<const AsyncUploadCommand*>(userData);
    const AsyncUploadSettings settings = AsyncUploadSettings::Unpack(command.packedSettings);
    // A packed mip count of 0 counts as one level. Without this, ConvertPaddedImage would ask for
    // source level -1.
    const int storedLevels = std::max(settings.mipCount, 1);
    for (int image = 0; image < command.imageCount; ++image)
    {
        // The loop runs over the images that were read, while each converted image has its own
        // count. The checks against those counts keep the writes inside the space IssueRead
        // reserved; a target with no images is skipped.
        if (settings.usage != kUsageConvertedOnly && image < command.convertedB.imageCount)
            ConvertScaledImage(command, storedLevels, image);
        if (image < command.convertedA.imageCount)
            ConvertPaddedImage(command, storedLevels, image);
    }
}

uint64_t ImageBytesWithPadding(const AsyncUploadImage& image)
{
    // An unused image takes no space at all, not even the pixel of padding. IssueRead uses this
    // both for the total and for placing image A behind image B, so the two must agree.
    if (image.imageCount <= 0)
        return 0;
    return image.imageSize * uint64_t(image.imageCount) + FormatPadding(image.format);
}

void CreateManager(void*)
{
    GetAsyncUploadManager();
}

void DestroyManager(void*)
{
    KEMRA_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ManagerRecord(&CreateManager, &DestroyManager, 0);
} // namespace

AsyncUploadRingBuffer::~AsyncUploadRingBuffer()
{
    Free();
}

// Drops the old block before allocating, so a failure leaves the ring empty with capacity 0 rather
// than with its former block. The positions need no reset here, as Free has already cleared them
// through Detach.
bool AsyncUploadRingBuffer::Create(size_t capacity)
{
    Free();
    m_Data = static_cast<uint8_t*>(
        AllocateWithLabel(capacity, kRingAlignment, kMemGfxDevice, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
            __LINE__));
    if (m_Data == nullptr)
        return false;
    AdviseLargePages(m_Data, capacity);
    m_Capacity = capacity;
    return true;
}

void AsyncUploadRingBuffer::Free()
{
    if (uint8_t* data = Detach())
        FreeWithLabel(data, kMemGfxDevice);
}

// Resets all positions along with the block. Blocks handed out before point into memory the ring
// no longer tracks, so the caller must have nothing in flight.
uint8_t* AsyncUploadRingBuffer::Detach()
{
    uint8_t* data = m_Data;
    m_Data = nullptr;
    m_Capacity = 0;
    m_Read.store(0, std::memory_order_release);
    m_Write.store(0, std::memory_order_release);
    m_WrapCount.store(0, std::memory_order_release);
    m_EndMark.store(0, std::memory_order_release);
    return data;
}

void AsyncUploadRingBuffer::Adopt(uint8_t* data, size_t capacity)
{
    Free();
    m_Data = data;
    m_Capacity = capacity;
}

// Hands out the next block at the write position, in one of two states. With wrap count 0 the used
// bytes run from read to write. With wrap count 1 they run from read to the end mark and from 0 to
// write. A false result changes no block in use, so the caller can try again after a Release.
bool AsyncUploadRingBuffer::Allocate(size_t bytes, size_t& offset)
{
    if (m_Data == nullptr || bytes == 0 || bytes > m_Capacity)
        return false;
    const size_t read = m_Read.load(std::memory_order_acquire);
    const size_t write = m_Write.load(std::memory_order_acquire);
    const int wraps = m_WrapCount.load(std::memory_order_acquire);
    if (wraps == 1)
    {
        // The writer is behind the reader: the gap between them, less the
        // byte that tells full from empty.
        if (read <= write || read - write - 1 < bytes)
            return false;
        // With read at 512 and write at 128, the gap is 384 and 383 bytes may be used: a block of
        // 320 fits and moves write to 448, one of 384 does not. Were write to reach read here, the
        // ring would look empty while it is full.
        offset = write;
        m_Write.store(write + bytes, std::memory_order_release);
        return true;
    }
    if (read == write && read != 0)
    {
        // Empty: the whole buffer is free again from the start.
        m_Read.store(0, std::memory_order_release);
        m_Write.store(0, std::memory_order_release);
        // Both positions are now 0, so the nested call skips this branch and goes no deeper.
        return Allocate(bytes, offset);
    }
    if (write + bytes <= m_Capacity)
    {
        offset = write;
        m_Write.store(write + bytes, std::memory_order_release);
        return true;
    }
    // Too little before the end: start again at 0 when the space before the
    // reader holds the block.
    if (bytes >= read)
        return false;
    // In a ring of 1024 with read at 512 and write at 896, a block of 256 would end at 1152. It is
    // smaller than read, so 896 becomes the end mark, the block goes to offset 0 and write becomes
    // 256. The bytes from 896 to 1024 stay unused for this round.
    m_EndMark.store(write, std::memory_order_release);
    m_WrapCount.store(wraps + 1, std::memory_order_release);
    offset = 0;
    m_Write.store(bytes, std::memory_order_release);
    return true;
}

// Works on sizes alone and takes no offset, so callers must give blocks back in the order and with
// the sizes they were allocated.
void AsyncUploadRingBuffer::Release(size_t bytes)
{
    size_t read = m_Read.load(std::memory_order_acquire);
    int wraps = m_WrapCount.load(std::memory_order_acquire);
    // The jump happens at the first release after read reaches the mark, not when it gets there.
    // With the mark at 896 and a block of 256 at the start, read rests at 896, and the next
    // release takes it to 0 and then to 256.
    if (wraps > 0 && read == m_EndMark.load(std::memory_order_acquire))
    {
        read = 0;
        --wraps;
        m_WrapCount.store(wraps, std::memory_order_release);
    }
    read += bytes;
    const size_t write = m_Write.load(std::memory_order_acquire);
    if (wraps == 0 && read > write)
        read = write;
    m_Read.store(read, std::memory_order_release);
}

uint32_t AsyncUploadSettings::Pack() const
{
    // The fields fill all 32 bits without gaps: 8, 6, 4, 4, 3, 2 and 2 bits, then three flags.
    // Values outside a field's width are cut to it, so an anisoLevel of 64 is stored as 0. A
    // mipCount of 10 with dimension 2 and the rest 0 gives 10 + (2 << 14) = 32778. Unpack has to
    // use the same shifts and masks.
    return uint32_t(mipCount & 0xFF) | (uint32_t(anisoLevel & 0x3F) << 8) | (uint32_t(dimension & 0xF) << 14) |
           (uint32_t(usage & 0xF) << 18) | (uint32_t(filterMode & 0x7) << 22) | (uint32_t(wrapMode & 0x3) << 25) |
           (uint32_t(colorSpace & 0x3) << 27) | (uint32_t(needsConversion) << 29) | (uint32_t(uploadSecond) << 30) |
           (uint32_t(hasMipMaps) << 31);
}

AsyncUploadSettings AsyncUploadSettings::Unpack(uint32_t packed)
{
    // Shifts work on an unsigned word, so fields come back non-negative even where Pack was given
    // a negative number: a mipCount of -1 returns as 255.
    AsyncUploadSettings settings;
    settings.mipCount = int(packed & 0xFF);
    settings.anisoLevel = int((packed >> 8) & 0x3F);
    settings.dimension = int((packed >> 14) & 0xF);
    settings.usage = int((packed >> 18) & 0xF);
    settings.filterMode = int((packed >> 22) & 0x7);
    settings.wrapMode = int((packed >> 25) & 0x3);
    settings.colorSpace = int((packed >> 27) & 0x3);
    settings.needsConversion = ((packed >> 29) & 1) != 0;
    settings.uploadSecond = ((packed >> 30) & 1) != 0;
    settings.hasMipMaps = ((packed >> 31) & 1) != 0;
    return settings;
}

// The counter must survive reuse: if it started again at 1, fences from earlier uses could look
// unfinished once more.
void AsyncUploadCommand::ResetForUse()
{
    textureID = secondTextureID = 0;
    imageSize = 0;
    imageCount = width = height = 0;
    uploadFlags = 0;
    mipBias = 0.0f;
    format = 0;
    packedSettings = 0;
    data = nullptr;
    separateData = nullptr;
    convertedA = AsyncUploadImage();
    convertedB = AsyncUploadImage();
    texture = nullptr;
    fileOffset = 0;
    ringBytes = 0;
    jobFence.Clear();
    jobScheduled = false;
    path.clear();
    name.clear();
}

// Each queue has its own node pool. Nodes for new commands are taken by whichever thread queues
// and returned by IssueReads; those for ready commands go round on the main thread. An empty pool
// is no limit, as the callers then make a new node.
AsyncUploadManager::AsyncUploadManager()
    : m_NewCommands(AtomicQueue::Create()), m_ReadyCommands(AtomicQueue::Create()),
      // Queue nodes may become a queue's sentinel, which the queue frees
      // with the thread label.
      m_NewNodes(KEMRA_NEW(AtomicNodePool, kMemGfxDevice)(kPreparedCount, kMemThread)),
      m_ReadyNodes(KEMRA_NEW(AtomicNodePool, kMemGfxDevice)(kPreparedCount, kMemThread)),
      m_FreeCommands(AtomicStack::Create())
{
    for (int i = 0; i < kPreparedCount; ++i)
    {
        if (AsyncUploadCommand* command = GetCommand())
            RecycleCommand(*command);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads and conversions in flight write into the ring: they finish before it goes.
    for (ReadSlot& slot : m_Slots)
    {
        if (slot.read.GetStatus() == kAsyncReadInProgress && GetAsyncReadManager() != nullptr)
            AsyncReadWaitDone(slot.read);
        if (slot.command != nullptr)
            WaitForConversion(*slot.command);
    }
    // Frees a block that a worker has not yet picked up. The ring's own block goes later, when
    // m_Ring is destroyed after this body.
    TakeBackRing();
    if (m_SpareRing != nullptr)
        FreeWithLabel(m_SpareRing, kMemGfxDevice);
    // The free list links run through the commands themselves, so the list is emptied before the
    // commands are deleted.
    while (m_FreeCommands->Pop() != nullptr)
    {
    }
    const uint32_t count = m_CommandCount.load(std::memory_order_acquire);
    // Deletes through the table rather than the free list, so commands still queued, pending or in
    // a slot are deleted too.
    for (uint32_t i = 0; i < count; ++i)
        KEMRA_DELETE(m_Commands[i].load(std::memory_order_relaxed), kMemGfxDevice);
    AtomicStack::Destroy(m_FreeCommands);
    AtomicQueue::Destroy(m_NewCommands);
    AtomicQueue::Destroy(m_ReadyCommands);
    KEMRA_DELETE(m_NewNodes, kMemGfxDevice);
    KEMRA_DELETE(m_ReadyNodes, kMemGfxDevice);
}

AsyncUploadCommand* AsyncUploadManager::GetCommand()
{
    AsyncUploadCommand* command = reinterpret_cast<AsyncUploadCommand*>(m_FreeCommands->Pop());
    if (command == nullptr)
    {
        // Reserves a table index without a lock; two threads that find the free list empty get
        // different numbers. Past the limit the reservation is undone and the caller gets null.
        const uint32_t index = m_CommandCount.fetch_add(1, std::memory_order_acq_rel);
        if (index >= kMaxCommands)
        {
            m_CommandCount.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
        command = KEMRA_NEW(AsyncUploadCommand, kMemGfxDevice)();
        command->index = index;
        // The release store pairs with the acquire load in CommandOfFence, so a thread resolving a
        // fence sees a fully built command.
        m_Commands[index].store(command, std::memory_order_release);
    }
    command->ResetForUse();
    if (command->completionCounter.load(std::memory_order_relaxed) == 0)
        command->completionCounter.store(1, std::memory_order_release);
    return command;
}

uint64_t AsyncUploadManager::QueueCommand(AsyncUploadCommand& command)
{
    AtomicNode* node = m_NewNodes->Pop();
    if (node == nullptr)
        node = m_NewNodes->NewNode();
    // The fence is made before the command is enqueued. Once it is in the queue the main thread
    // may finish it and advance the counter, and a fence made after that would carry the new value
    // and not pass with this upload.
    const uint64_t fence = MakeFence(command.index, command.completionCounter.load(std::memory_order_acquire));
    node->SetData(0, &command);
    m_NewCommands->Enqueue(node);
    m_QueuedCount.fetch_add(1, std::memory_order_acq_rel);
    return fence;
}

AsyncUploadCommand* AsyncUploadManager::CommandOfFence(uint64_t fence) const
{
    const uint64_t number = fence >> 32;
    if (number == 0 || number > m_CommandCount.load(std::memory_order_acquire))
        return nullptr;
    return m_Commands[number - 1].load(std::memory_order_acquire);
}

bool AsyncUploadManager::IsFencePassed(uint64_t fence) const
{
    const AsyncUploadCommand* command = CommandOfFence(fence);
    // Tests for a different counter, not a larger one, so the wrap in AdvanceCounter does no harm.
    // A command queued at counter 5 has passed once the counter is 6. The empty fence and numbers
    // beyond the table resolve to no command and count as passed.
    return command == nullptr || command->completionCounter.load(std::memory_order_acquire) != uint32_t(fence);
}

uint64_t AsyncUploadManager::GetObjectFence(const Object& object) const
{
    if (!object.IsDerivedFromClassID(Texture2D::kClassID))
        return 0;
    return static_cast<const Texture2D&>(object).GetAsyncUploadFence();
}

int AsyncUploadManager::GetBusyReadSlotCount() const
{
    int busy = 0;
    for (const ReadSlot& slot : m_Slots)
        busy += slot.read.GetStatus() != kAsyncReadNotRequested ? 1 : 0;
    return busy;
}

void AsyncUploadManager::SetClock(Clock clock)
{
    // Null goes back to GetTimeSinceStartup. The clock is shared by all managers, and changing it
    // while a spare ring waits also changes how old that ring appears.
    s_Clock = clock;
}

void AsyncUploadManager::ProcessUploads(GfxDevice& device, int timeSliceMS, int ringSizeMB)
{
    // The order of the steps matters. Polling first lets reads that have finished be uploaded in
    // the same call; uploading releases ring space and evens the counts, which AdjustRingBuffer
    // checks; issuing comes last so that it uses the ring as adjusted. The start time is taken
    // before polling, so polling uses up part of the slice.
    const double start = Now();
    PollReadSlots();
    UploadReadyCommands(device, start, double(timeSliceMS) / 1000.0);
    AdjustRingBuffer(ringSizeMB);
    IssueReads();
}

void AsyncUploadManager::PollReadSlots()
{
    // Walks the slots in issue order and stops at the first one that is still reading or
    // converting, even if later ones are done. Commands thus join the ready queue in the order
    // their blocks were allocated. The count limits one call to a single round of the slots.
    for (int visited = 0; visited < kReadSlotCount; ++visited)
    {
        ReadSlot& slot = m_Slots[m_PollPosition];
        const AsyncReadStatus status = slot.read.GetStatus();
        if (status == kAsyncReadDone)
        {
            if (!ConversionDone(*slot.command))
                return;
            AtomicNode* node = m_ReadyNodes->Pop();
            if (node == nullptr)
                node = m_ReadyNodes->NewNode();
            node->SetData(0, slot.command);
            m_ReadyCommands->Enqueue(node);
        }
        else if (status == kAsyncReadFailed)
            FailRead(*slot.command);
        else
            return;
        slot.command = nullptr;
        // The slot goes idle last, after its command has moved on, because IssueReads takes an
        // idle status as leave to fill the slot again.
        slot.read.status.store(kAsyncReadNotRequested, std::memory_order_release);
        m_PollPosition = (m_PollPosition + 1) % kReadSlotCount;
    }
}

bool AsyncUploadManager::ConversionDone(AsyncUploadCommand& command)
{
    if (!AsyncUploadSettings::Unpack(command.packedSettings).needsConversion)
        return true;
    if (!command.jobScheduled)
    {
        command.jobScheduled = true;
        // Without worker threads the conversion runs here on the main thread. The fence then stays
        // empty, which the return below reads as done.
        if (GetJobQueue() != nullptr && GetJobQueueThreadCount() > 0)
            ScheduleJob(command.jobFence, &ConvertCommandImages, &command);
        else
            ConvertCommandImages(&command);
    }
    return command.jobFence.IsEmpty() || IsJobFenceDone(command.jobFence);
}

void AsyncUploadManager::WaitForConversion(AsyncUploadCommand& command)
{
    if (command.jobScheduled && !command.jobFence.IsEmpty())
        WaitForJobFence(command.jobFence);
}

// Also used by IssueRead for commands it refuses. The command finishes like any other, so its
// fence passes and code waiting on it goes on, although nothing was uploaded.
void AsyncUploadManager::FailRead(AsyncUploadCommand& command)
{
    m_Ring.Release(command.ringBytes);
    WaitForConversion(command);
    ConsolePrintf("async texture load: failed to load %s from %s\n", command.name.c_str(), command.path.c_str());
    FinishCommand(command);
}

void AsyncUploadManager::FinishCommand(AsyncUploadCommand& command)
{
    ++m_FinishedCount;
    // The counter moves before the command is recycled. Once on the free list, another thread may
    // take the command and build a fence from its counter, and with the old value that fence would
    // pass as soon as this line ran.
    AdvanceCounter(command.completionCounter);
    RecycleCommand(command);
}

void AsyncUploadManager::RecycleCommand(AsyncUploadCommand& command)
{
    command.texture = nullptr;
    // After the push the command may belong to another thread, so nothing may touch it from here
    // on.
    m_FreeCommands->Push(&command.link);
}

void AsyncUploadManager::UploadReadyCommands(GfxDevice& device, double start, double sliceSeconds)
{
    // The time is checked between commands, not within one, so a large upload can run past the
    // slice. A slice of 0 uploads nothing, and commands left over wait in the queue for the next
    // call.
    while (Now() - start < sliceSeconds)
    {
        AtomicNode* node = m_ReadyCommands->Dequeue();
        if (node == nullptr)
            return;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->GetData(0));
        m_ReadyNodes->Push(node);
        WaitForConversion(command);
        const bool uploaded = UploadCommand(device, command);
        if (command.separateData != nullptr)
            FreeWithLabel(command.separateData, kMemTempJobAlloc);
        command.separateData = nullptr;
        if (!uploaded)
            LogError("AsyncResourceUpload failed.");
        if (!command.name.empty())
            device.SetTextureName(command.textureID, command.name.c_str());
        // The block is released after the upload has read from it, since the next Allocate may
        // hand the same bytes to a new read. A failed upload comes through here as well, so
        // neither its space nor its fence is held back.
        m_Ring.Release(command.ringBytes);
        FinishCommand(command);
    }
}

bool AsyncUploadManager::UploadCommand(GfxDevice& device, AsyncUploadCommand& command)
{
    const AsyncUploadSettings settings = AsyncUploadSettings::Unpack(command.packedSettings);
    // Separate data, when the command has it, replaces the bytes read into the ring for the
    // unconverted and cube paths; converted uploads take their pixels from images A and B.
    const uint8_t* data = command.separateData != nullptr ? command.separateData : command.data;
    const int compareMode = command.texture != nullptr && command.texture->IsDerivedFromClassID(Texture::kClassID)
                                ? static_cast<Texture*>(command.texture)->GetCompareMode()
                                : 2;
    auto parameters = [&](TextureID texture, int dimension) {
        device.SetTextureParams(texture, dimension, settings.filterMode, settings.wrapMode, settings.anisoLevel,
            command.mipBias, settings.hasMipMaps, settings.colorSpace, compareMode);
    };
    auto upload2D = [&](TextureID texture, const uint8_t* bytes, uint64_t size, int width, int height, int format,
                        int mipCount) {
        Texture2D::UploadTexture2DData(texture, bytes, size_t(size), width, height, format, mipCount,
            command.uploadFlags, settings.usage, settings.colorSpace, Texture::GetMasterTextureLimit(), device);
        parameters(texture, kTwoDimensional);
    };
    if (settings.dimension == kTwoDimensional && !settings.needsConversion)
    {
        upload2D(command.textureID, data, command.imageSize, command.width, command.height, command.format,
            settings.mipCount);
        if (settings.uploadSecond)
            upload2D(command.secondTextureID, data, command.imageSize, command.width, command.height, command.format,
                settings.mipCount);
        return true;
    }
    if (settings.dimension == kTwoDimensional)
    {
        const AsyncUploadImage& a = command.convertedA;
        const AsyncUploadImage& b = command.convertedB;
        // Picks which converted image goes where. Normally B goes to the first texture and A, if a
        // second upload is asked for, to the second. With the converted-only usage B was not made,
        // so A goes to the first.
        if (settings.usage == kUsageConvertedOnly)
        {
            upload2D(command.textureID, a.data, a.imageSize, a.width, a.height, a.format, a.mipCount);
            return true;
        }
        upload2D(command.textureID, b.data, b.imageSize, b.width, b.height, b.format, b.mipCount);
        if (settings.uploadSecond)
            upload2D(command.secondTextureID, a.data, a.imageSize, a.width, a.height, a.format, a.mipCount);
        return true;
    }
    if (settings.dimension == kCubeDimension)
    {
        // The images lie back to back in one block, so the total is imageSize times imageCount and
        // imageSize is the step from one to the next.
        device.UploadTextureCube(command.textureID, data, size_t(command.imageSize) * size_t(command.imageCount),
            size_t(command.imageSize), command.width, command.format, settings.mipCount, command.uploadFlags,
            settings.colorSpace);
        parameters(command.textureID, kCubeDimension);
        return true;
    }
    return false;
}

void AsyncUploadManager::AdjustRingBuffer(int ringSizeMB)
{
    // Slots and commands hold addresses inside the ring, so its block may change only when all
    // that was issued has finished.
    if (m_IssuedCount != m_FinishedCount)
        return;
    int issued = m_IssuedCount;
    // The exchange resets the queued count only if it still equals the issued count. With 5 issued
    // and finished but 6 queued it fails, and the ring stays for the sixth. A failed exchange
    // overwrites its expected value, hence the local copy. When idle the counts are all 0 and it
    // succeeds on each call, which keeps the spare ring's age check running.
    if (m_Pending == nullptr && m_QueuedCount.compare_exchange_strong(issued, 0, std::memory_order_acq_rel))
    {
        // Nothing waits: the ring exists only while uploads are outstanding.
        FreeRing();
        GiveBackStaleSpareRing();
        m_RingSizeInUse = 0;
        m_RequestedRingSize = 0;
        m_IssuedCount = 0;
        m_FinishedCount = 0;
        return;
    }
    // While work remains the request can only grow here: it is the larger of the setting and what
    // IssueRead asked for. A negative setting counts as 0.
    m_RequestedRingSize = std::max(size_t(std::max(ringSizeMB, 0)) * kMegabyte, m_RequestedRingSize);
    if (m_RingSizeInUse >= m_RequestedRingSize && m_Ring.Exists())
        return;
    const size_t capacity = RoundUpToPowerOfTwo(m_RequestedRingSize);
    if (m_SpareRing != nullptr && m_SpareRingCapacity == capacity && !m_Ring.Exists())
    {
        m_Ring.Adopt(m_SpareRing, capacity);
        m_SpareRing = nullptr;
        m_SpareRingCapacity = 0;
    }
    else
    {
        GiveBackSpareRing();
        if (!m_Ring.Create(capacity))
        {
            // Create has already dropped the previous block, so the size in use is 0. The next
            // IssueRead then replaces the request with its own command's need, and the following
            // attempt asks for the larger of that and the setting.
            m_RingSizeInUse = 0;
            return;
        }
    }
    m_RingSizeInUse = capacity;
    m_LargestRingSize = std::max(m_LargestRingSize, capacity);
}

namespace
{
// A freed ring on its way to the job worker that gives it back. Whoever
// takes it first frees it: the job, or the main thread before it hands over
// the next ring and when a manager goes. A job that never runs (its queue
// shut down first) leaves the block here for the main thread.
std::atomic<uint8_t*> s_RingToFree{nullptr};

void FreeHandedOverRing(void*)
{
    if (uint8_t* data = s_RingToFree.exchange(nullptr, std::memory_order_acq_rel))
        FreeWithLabel(data, kMemGfxDevice);
}
} // namespace

void AsyncUploadManager::FreeRing()
{
    // The capacity is read before Detach, which sets it to 0. It is kept beside the block because
    // AdjustRingBuffer reuses a spare only when the capacity matches exactly.
    const size_t capacity = m_Ring.GetCapacity();
    uint8_t* data = m_Ring.Detach();
    if (data == nullptr)
        return;
    GiveBackSpareRing();
    m_SpareRing = data;
    m_SpareRingCapacity = capacity;
    m_SpareRingFreedAt = Now();
}

void AsyncUploadManager::GiveBackStaleSpareRing()
{
    if (m_SpareRing != nullptr && Now() - m_SpareRingFreedAt >= kSpareRingSeconds)
        GiveBackSpareRing();
}

void AsyncUploadManager::GiveBackSpareRing()
{
    uint8_t* data = m_SpareRing;
    m_SpareRing = nullptr;
    m_SpareRingCapacity = 0;
    if (data != nullptr)
        GiveBack(data);
}

void AsyncUploadManager::GiveBack(uint8_t* data)
{
    // There is one hand-over place. Emptying it first keeps the store below from overwriting, and
    // so leaking, a block whose job has not run yet.
    FreeHandedOverRing(nullptr);
    if (GetJobQueue() == nullptr || GetJobQueueThreadCount() == 0)
    {
        FreeWithLabel(data, kMemGfxDevice);
        return;
    }
    // Stored before the job is scheduled, so the worker finds the block when it looks.
    s_RingToFree.store(data, std::memory_order_release);
    JobFence fence;
    ScheduleJob(fence, &FreeHandedOverRing, nullptr);
    fence.Clear();
}

void AsyncUploadManager::TakeBackRing()
{
    FreeHandedOverRing(nullptr);
}

void AsyncUploadManager::IssueReads()
{
    for (;;)
    {
        // A command that finds no free slot or no ring space stays in m_Pending and is tried first
        // next time. This keeps the queue order, and AdjustRingBuffer sees that work is still
        // waiting.
        if (m_Pending == nullptr)
        {
            AtomicNode* node = m_NewCommands->Dequeue();
            if (node == nullptr)
                return;
            m_Pending = static_cast<AsyncUploadCommand*>(node->GetData(0));
            m_NewNodes->Push(node);
        }
        if (m_Slots[m_IssuePosition].read.GetStatus() != kAsyncReadNotRequested)
            return;
        if (!IssueRead(*m_Pending))
            return;
        m_Pending = nullptr;
    }
}

// Returns true when the command has been dealt with, whether its read was started or it was
// failed, and false when the ring has no room now and the caller must keep it.
bool AsyncUploadManager::IssueRead(AsyncUploadCommand& command)
{
    uint64_t dataBytes = 0;
    uint64_t need = 0;
    bool fits = ImagesBytes(command.imageSize, command.imageCount, dataBytes) && dataBytes <= kMaxCommandBytes;
    need = dataBytes + FormatPadding(command.format);
    if (fits && AsyncUploadSettings::Unpack(command.packedSettings).needsConversion)
    {
        uint64_t b = 0, a = 0;
        // Each part is held to the limit on its own before the sum is trusted, so the sum cannot
        // wrap when `fits` is true. When it is false, `need` is not used.
        fits = ImagesBytes(command.convertedB.imageSize, command.convertedB.imageCount, b) &&
               ImagesBytes(command.convertedA.imageSize, command.convertedA.imageCount, a) &&
               b <= kMaxCommandBytes && a <= kMaxCommandBytes;
        need += ImageBytesWithPadding(command.convertedB) + ImageBytesWithPadding(command.convertedA);
    }
    need = RoundUpToBlockSize(need);
    if (!fits || need > kMaxCommandBytes || dataBytes == 0)
    {
        // Counted as issued so that the counts still meet when all is done.
        ++m_IssuedCount;
        // No block was allocated, so the release in FailRead must give back 0 bytes.
        command.ringBytes = 0;
        FailRead(command);
        return true;
    }
    // Asks for a larger ring when this one is too small. A need of 20 MiB in a 16 MiB ring sets
    // the request to 20 MiB; Allocate then fails, the command stays pending, and once the reads in
    // flight have finished AdjustRingBuffer makes a ring of 32 MiB.
    if (m_RingSizeInUse <= need)
        m_RequestedRingSize = size_t(need);
    size_t offset = 0;
    if (!m_Ring.Allocate(size_t(need), offset))
        return false;
    uint8_t* block = m_Ring.GetData() + offset;
    command.data = block;
    command.ringBytes = size_t(need);
    if (AsyncUploadSettings::Unpack(command.packedSettings).needsConversion)
    {
        // The block holds the read data, then B, then A, each followed by its padding. With 4096
        // bytes read, 4 bytes of padding and a B of 1024 bytes plus 4, B starts at 4100 and A at
        // 5128. Without an A the block rounds up to 5184.
        command.convertedB.data = block + dataBytes + FormatPadding(command.format);
        command.convertedA.data = command.convertedB.data + ImageBytesWithPadding(command.convertedB);
    }
    ReadSlot& slot = m_Slots[m_IssuePosition];
    slot.command = &command;
    slot.read.fileName = command.path;
    slot.read.buffer = block;
    // The cast loses nothing, as dataBytes was checked against kMaxCommandBytes, which is 2^31.
    slot.read.size = uint32_t(dataBytes);
    slot.read.offset = command.fileOffset;
    slot.read.kind = kAsyncReadKindRead;
    ++m_IssuedCount;
    m_IssuePosition = (m_IssuePosition + 1) % kReadSlotCount;
    // The slot is filled completely before this request, since the read thread works from it
    // afterwards. With no read manager the slot is marked failed instead, and the next
    // PollReadSlots finishes the command and frees its block.
    if (GetAsyncReadManager() != nullptr)
        AsyncReadRequest(slot.read);
    else
        slot.read.status.store(kAsyncReadFailed, std::memory_order_release);
    return true;
}

AsyncUploadManager& GetAsyncUploadManager()
{
    // The creation takes no lock, so the first call has to come before several threads use the
    // manager; CreateManager makes that call during runtime initialization. After DestroyManager
    // has cleared the pointer, a further call would build a new manager.
    if (s_Manager == nullptr)
        s_Manager = KEMRA_NEW(AsyncUploadManager, kMemDefault)();
    return *s_Manager;
}

int GetAsyncUploadTimeSliceMS()
{
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    return quality != nullptr ? quality->GetAsyncUploadTimeSlice() : QualitySetting().asyncUploadTimeSlice;
}

int GetAsyncUploadRingSizeMB()
{
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    return quality != nullptr ? quality->GetAsyncUploadBufferSize() : QualitySetting().asyncUploadBufferSize;
}

void ProcessAsyncUploads()
{
    GetGfxDevice().AsyncResourceUpload(GetAsyncUploadTimeSliceMS(), GetAsyncUploadRingSizeMB());
}
