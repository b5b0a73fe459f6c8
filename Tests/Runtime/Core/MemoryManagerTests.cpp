/*
 * Exercises the process-wide memory manager through its labels: how a label leads to an allocator,
 * how a block returns to its owner when the label is wrong, how failures are logged, and how small
 * blocks, thread stacks and operator new behave. The tests share one manager, which must be active
 * on the main thread before they run. They mostly compare an allocator's figures before and after,
 * and give back what they take, since a block left on the main thread's stack would stop a later
 * resize. Worker threads put their results in locals that are checked after join.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/IphoneNewLabelAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Adds up block counts and, for the registered allocators, byte totals as well. The sum means
// nothing as a quantity; it serves to show that a refused request left nothing behind, because a
// stray block or byte would raise it.
size_t TotalAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    size_t total = manager.GetFallbackAllocator()->GetNumberOfAllocations();
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        total += manager.GetRegisteredAllocator(i)->GetNumberOfAllocations() + manager.GetRegisteredAllocator(i)->GetAllocatedMemorySize();
    return total;
}
} // namespace

TEST(MemoryManagerTests, AlignmentRoundsToAPowerOfTwoOfAtLeast16)
{
    // Zero becomes the minimum of 16, and a value that is not a power of two goes up to the next
    // one: 17 gives 32, 48 gives 64.
    const struct { size_t in, out; } cases[] = {
        {0, 16}, {1, 16}, {4, 16}, {16, 16}, {17, 32}, {32, 32}, {48, 64}, {64, 64}, {4096, 4096},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryManager::RoundAlignment(c.in), c.out) << c.in;
}

TEST(MemoryManagerTests, BlocksOfEveryKindAreAligned)
{
    for (MemoryLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete})
    {
        for (size_t alignment : {size_t(4), size_t(16), size_t(48), size_t(64), size_t(4096)})
        {
            void* ptr = AllocateWithLabel(40, alignment, label, 0, __FILE__, __LINE__);
            ASSERT_NE(ptr, nullptr);
            // Checked against the rounded value: a request for 48 must yield an address that is a
            // multiple of 64.
            EXPECT_TRUE(IsAligned(ptr, MemoryManager::RoundAlignment(alignment))) << label << " " << alignment;
            memset(ptr, 0x5A, 40);
            FreeWithLabel(ptr, label);
        }
    }
    BaseAllocator* fallback = GetMemoryManager().GetFallbackAllocator();
    // The fallback heap is called directly here, past the label functions, so the alignments given
    // are already powers of two.
    for (size_t alignment : {size_t(16), size_t(64), size_t(4096)})
    {
        void* ptr = fallback->Allocate(40, alignment);
        ASSERT_NE(ptr, nullptr);
        EXPECT_TRUE(IsAligned(ptr, alignment));
        fallback->Deallocate(ptr);
    }
}

TEST(MemoryManagerTests, ZeroBytesGiveAUsableBlock)
{
    char* ptr = static_cast<char*>(KEMRA_MALLOC(kMemDefault, 0));
    ASSERT_NE(ptr, nullptr);
    ptr[0] = 'x';
    EXPECT_GE(GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(ptr), 1u);
    KEMRA_FREE(kMemDefault, ptr);
}

TEST(MemoryManagerTests, SizesThatOverflow32BitsAreRefused)
{
    // 4294901744 is 65552 below 2^32 and the smallest size refused here; SIZE_MAX would wrap round
    // to a tiny number as soon as anything were added to it.
    const size_t sizes[] = {4294901744u, 4294901760u, SIZE_MAX};
    for (size_t size : sizes)
    {
        LogCapture capture;
        size_t before = TotalAllocations();
        EXPECT_EQ(AllocateWithLabel(size, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr) << size;
        EXPECT_EQ(TotalAllocations(), before);
        // Stops the test on failure, because the next line reads the first entry.
        ASSERT_EQ(capture.CountContaining("Overflow in memory allocator."), 1u);
        EXPECT_EQ(capture.Entries()[0].mode, 0x11);
    }
    LogCapture capture;
    // The return-null option does not silence this error: it is still logged once, with another
    // mode.
    EXPECT_EQ(AllocateWithLabel(SIZE_MAX, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__), nullptr);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].mode, 0x200);

    void* ptr = KEMRA_MALLOC(kMemDefault, 16);
    // A refused reallocation returns null but leaves the old block live at its old size, so the
    // caller still owns it and has to free it.
    EXPECT_EQ(KEMRA_REALLOC(kMemDefault, ptr, SIZE_MAX), nullptr);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(ptr), 16u);
    KEMRA_FREE(kMemDefault, ptr);

    // One byte less than the smallest refused size. Whether nearly 4 GiB can be had depends on the
    // system, so the result is not checked, and a null would go to the free as well.
    void* largest = KEMRA_MALLOC_NULL(kMemDefault, 4294901743u);
    KEMRA_FREE(kMemDefault, largest);
}

TEST(MemoryManagerTests, LabelsRouteToTheirAllocators)
{
    // The labels -1, 122 and 700 are not valid, yet the lookup answers with the default allocator
    // instead of null, so GetName can be called on the result.
    const struct { MemoryLabel label; const char* allocator; } cases[] = {
        {kMemTempLabels, "ALLOC_DEFAULT"}, {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempOverflow, "ALLOC_DEFAULT"}, {kMemDefault, "ALLOC_DEFAULT"}, {kMemNewDelete, "IOS new_delete"},
        {kMemDynamicGeometry, "ALLOC_GFX"}, {kMemBatchedGeometry, "ALLOC_GFX"}, {kMemParticles, "ALLOC_DEFAULT"},
        {kMemTexture, "ALLOC_GFX"}, {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemString, "ALLOC_DEFAULT"}, {kMemEditorMetric, "ALLOC_DEFAULT"},
        {-1, "ALLOC_DEFAULT"}, {122, "ALLOC_DEFAULT"}, {700, "ALLOC_DEFAULT"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetMemoryManager().GetAllocator(c.label)->GetName(), c.allocator) << c.label;
}

TEST(MemoryManagerTests, AllocatorsAreRegisteredInOrder)
{
    // The order matters beyond this test: the out-of-memory report is expected to list the
    // allocators in the same sequence. The fallback heap is not among the seven and has its own
    // accessor.
    const char* expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    MemoryManager& manager = GetMemoryManager();
    ASSERT_EQ(manager.GetRegisteredAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(manager.GetRegisteredAllocator(i)->GetName(), expected[i]);
    EXPECT_STREQ(manager.GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
}

TEST(MemoryManagerTests, InvalidLabelsAreLoggedAndServedAsInvalidAlloc)
{
    for (MemoryLabel label : {-1, 122, 633, 634, 700})
    {
        LogCapture capture;
        BaseAllocator* owner = GetMemoryManager().GetAllocator(kMemInvalidAlloc);
        size_t before = owner->GetNumberOfAllocations();
        void* ptr = AllocateWithLabel(24, 16, label, 0, __FILE__, __LINE__);
        ASSERT_NE(ptr, nullptr);
        EXPECT_TRUE(owner->Contains(ptr));
        EXPECT_TRUE(capture.Contains("Invalid memory label " + std::to_string(label)));
        // The free gets the same invalid label and must still reach the owner, or the owner's
        // count would stay one too high.
        FreeWithLabel(ptr, label);
        EXPECT_EQ(owner->GetNumberOfAllocations(), before);
    }
}

TEST(MemoryManagerTests, FreesWithTheWrongLabelReachTheOwner)
{
    const struct { MemoryLabel allocated, freed; } cases[] = {
        {kMemDefault, kMemBaseObject}, {kMemBaseObject, kMemDefault}, {kMemNewDelete, kMemDefault},
        {kMemDefault, kMemNewDelete}, {kMemDynamicGeometry, kMemString},
    };
    for (const auto& c : cases)
    {
        BaseAllocator* owner = GetMemoryManager().GetAllocator(c.allocated);
        BaseAllocator* other = GetMemoryManager().GetAllocator(c.freed);
        size_t ownerBefore = owner->GetNumberOfAllocations();
        size_t otherBefore = other->GetNumberOfAllocations();
        void* ptr = AllocateWithLabel(100, 16, c.allocated, 0, __FILE__, __LINE__);
        ASSERT_NE(ptr, nullptr);
        ASSERT_TRUE(owner->Contains(ptr));
        // Guards the premise: if one allocator served both labels, the free below would prove
        // nothing.
        EXPECT_FALSE(other->Contains(ptr));
        FreeWithLabel(ptr, c.freed);
        // Both sides are compared, since a free booked on the wrong allocator would leave one
        // count too high and the other too low.
        EXPECT_EQ(owner->GetNumberOfAllocations(), ownerBefore) << c.allocated << "->" << c.freed;
        EXPECT_EQ(other->GetNumberOfAllocations(), otherBefore);
    }
}

TEST(MemoryManagerTests, TemporaryLabelsCheckOwnershipBeforeFreeing)
{
    // A default block freed as a temporary label must not be read as a stack
    // or job-temporary block.
    BaseAllocator* owner = GetMemoryManager().GetAllocator(kMemDefault);
    for (MemoryLabel label : {kMemTempLabels, kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow})
    {
        LogCapture capture;
        size_t before = owner->GetNumberOfAllocations();
        // This block belongs to the game-object allocator. The default allocator, to which
        // kMemTempLabels and kMemTempOverflow lead, is watched alongside and must not book the
        // free.
        void* ptr = KEMRA_MALLOC(kMemBaseObject, 64);
        BaseAllocator* gameObjects = GetMemoryManager().GetAllocator(kMemBaseObject);
        // Taken after the allocation, so the free has to bring it down by one.
        size_t gameObjectsBefore = gameObjects->GetNumberOfAllocations();
        FreeWithLabel(ptr, label);
        EXPECT_EQ(gameObjects->GetNumberOfAllocations(), gameObjectsBefore - 1) << label;
        EXPECT_EQ(owner->GetNumberOfAllocations(), before);
        EXPECT_EQ(capture.Count(), 0u);
    }
}

TEST(MemoryManagerTests, TempAllocOnABareThreadGoesThroughTempOverflow)
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    // Both flags start at the value that fails the checks below, so a thread body that did not set
    // them would be noticed.
    bool usable = true;
    bool ownedByOverflow = false;
    // This thread does not call ThreadInitialize and so has no temporary stack. The allocator that
    // serves the main thread reports itself unusable here, which shows that IsUsable answers for
    // the calling thread.
    std::thread([&] {
        usable = GetMemoryManager().GetAllocator(kMemTempAlloc)->IsUsable();
        void* ptr = KEMRA_MALLOC(kMemTempAlloc, 128);
        ownedByOverflow = ptr != nullptr && overflow->Contains(ptr);
        KEMRA_FREE(kMemTempAlloc, ptr);
    }).join();
    EXPECT_FALSE(usable);
    EXPECT_TRUE(ownedByOverflow);
}

TEST(MemoryManagerTests, WorkerThreadsGetTheirOwnStack)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    size_t mainReserved = temp->GetReservedMemorySize();
    size_t reservedWhileRunning = 0;
    bool contained = false;
    std::thread([&] {
        GetMemoryManager().ThreadInitialize();
        // One allocator object stands for the stacks of all threads, so its reserved size includes
        // this worker's 65536 bytes while the worker runs.
        reservedWhileRunning = temp->GetReservedMemorySize();
        void* ptr = KEMRA_MALLOC(kMemTempAlloc, 256);
        contained = temp->Contains(ptr) && !GetMemoryManager().GetAllocator(kMemTempOverflow)->Contains(ptr);
        KEMRA_FREE(kMemTempAlloc, ptr);
        // Has to run on the worker itself, before it ends: after join the reserved size must be
        // back at what it was.
        GetMemoryManager().ThreadCleanup();
    }).join();
    EXPECT_EQ(reservedWhileRunning, mainReserved + 65536);
    EXPECT_TRUE(contained);
    EXPECT_EQ(temp->GetReservedMemorySize(), mainReserved);
}

TEST(MemoryManagerTests, ReallocatingATemporaryBlockThatCannotGrowMovesIt)
{
    // The main thread's stack is 1 MiB; growing past it must move the block
    // to label 3 instead of asking label 3 to resize a stack pointer.
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    char* ptr = static_cast<char*>(KEMRA_MALLOC(kMemTempAlloc, 64));
    for (int i = 0; i < 64; ++i)
        ptr[i] = (char)i;
    // A later block on the same stack, so ptr is no longer the newest and cannot simply be
    // extended; 2 << 20 is 2 MiB, which would not fit into 1 MiB anyway.
    void* guard = KEMRA_MALLOC(kMemTempAlloc, 16);
    char* grown = static_cast<char*>(KEMRA_REALLOC(kMemTempAlloc, ptr, 2 << 20));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(grown[i], (char)i);
    // Freed under its first label although it has moved off the stack; the free has to find the
    // new owner.
    KEMRA_FREE(kMemTempAlloc, grown);
    KEMRA_FREE(kMemTempAlloc, guard);

    void* job = KEMRA_MALLOC(kMemTempJobAlloc, 64);
    memset(job, 7, 64);
    char* movedJob = static_cast<char*>(KEMRA_REALLOC(kMemTempJobAlloc, job, 300000));
    ASSERT_NE(movedJob, nullptr);
    EXPECT_EQ(movedJob[63], 7);
    // Either home will do for 300000 bytes. What counts is that one of the two owns the block and
    // that byte 63, the last of the old contents, survived.
    EXPECT_TRUE(overflow->Contains(movedJob) || GetMemoryManager().GetAllocator(kMemTempJobAlloc)->Contains(movedJob));
    KEMRA_FREE(kMemTempJobAlloc, movedJob);
}

TEST(MemoryManagerTests, ReallocateWithAForeignLabelMovesTheBlock)
{
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    char* ptr = static_cast<char*>(KEMRA_MALLOC(kMemDefault, 32));
    strcpy(ptr, "kept across the move");
    // The texture label leads to another allocator than the block's owner, so the block cannot be
    // resized where it is: a new one comes from the label's allocator and the contents are copied.
    // The text takes 21 bytes with its terminator, within the old 32.
    char* moved = static_cast<char*>(KEMRA_REALLOC(kMemTexture, ptr, 4096));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "kept across the move");
    EXPECT_TRUE(gfx->Contains(moved));
    KEMRA_FREE(kMemTexture, moved);
}

TEST(MemoryManagerTests, OutOfMemoryReportListsEveryAllocator)
{
    {
        LogCapture capture;
        testing::internal::CaptureStdout();
        // Makes just one request fail, so it is armed last, straight before the call under test;
        // an allocation in between could use it up.
        LowLevelAllocator::FailNextAllocations(1);
        void* ptr = AllocateWithLabel(1000, 32, kMemString, 0, "SomeFile.cpp", 77);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ptr, nullptr);
        ASSERT_EQ(capture.Count(), 1u);
        LogCapture::Entry entry = capture.Entries()[0];
        EXPECT_EQ(entry.mode, 0x8011);
        const std::string& text = entry.message;
        const char* head =
            "Could not allocate memory: System out of memory!\n"
            "Trying to allocate: 1000B with 32 alignment. MemoryLabel: String\n"
            "Allocation happend at: Line:77 in SomeFile.cpp\n"
            "Memory overview\n\n"
            "[ ALLOC_DEFAULT ] used: ";
        // With position 0, rfind can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        size_t last = 0;
        for (const char* name : {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"})
        {
            size_t at = text.find(std::string("[ ") + name + " ] used: ");
            ASSERT_NE(at, std::string::npos) << name;
            // Each name must stand further on than the one before, which checks the order along
            // with the presence. The first is past 0 because the heading comes before it.
            EXPECT_GT(at, last);
            last = at;
    }
    EXPECT_NE(text.find("B | peak: "), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(console.find(text), std::string::npos);
    }

    LogCapture quiet;
    LowLevelAllocator::FailNextAllocations(1);
    // The null-returning form keeps quiet about exhausted memory, unlike a size overflow, which is
    // logged even with the return-null option.
    EXPECT_EQ(KEMRA_MALLOC_NULL(kMemString, 1000), nullptr);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST(MemoryManagerTests, OperatorNewUsesTheNewDeleteLabel)
{
    BaseAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    int* single = new int(5);
    int* array = new int[10];
    // An alignment of 64 is above what plain operator new guarantees, so this type goes through
    // the aligned form of new and delete.
    struct alignas(64) Wide { char bytes[64]; };
    Wide* wide = new Wide;
    // Even an array without elements must get a real pointer that can be deleted.
    char* nothrow = new (std::nothrow) char[0];
    EXPECT_TRUE(newDelete->Contains(single));
    EXPECT_TRUE(newDelete->Contains(array));
    EXPECT_TRUE(newDelete->Contains(wide));
    EXPECT_TRUE(IsAligned(wide, 64));
    EXPECT_TRUE(newDelete->Contains(nothrow));
    EXPECT_GE(newDelete->GetPtrSize(array), 40u);
    delete single;
    delete[] array;
    delete wide;
    delete[] nothrow;
}

TEST(MemoryManagerTests, GrowThreadStackIsRefusedWhileTheStackIsInUse)
{
    // One live block is enough for the refusal: if the stack's memory were replaced, this pointer
    // would dangle.
    void* held = KEMRA_MALLOC(kMemTempAlloc, 32);
    LogCapture capture;
    EXPECT_FALSE(GetMemoryManager().GrowThreadStack(2 * 1048576));
    EXPECT_TRUE(capture.Contains("only be resized while it holds no allocations"));
    KEMRA_FREE(kMemTempAlloc, held);

    bool grown = false;
    size_t reserved = 0;
    std::thread([&] {
        GetMemoryManager().ThreadInitialize();
        // The worker's stack is still empty, so it may grow. The 200000 bytes fit into 262144 but
        // not into the 65536 a worker starts with, so finding the block on the stack proves that
        // the growth took effect.
        grown = GetMemoryManager().GrowThreadStack(262144);
        void* big = KEMRA_MALLOC(kMemTempAlloc, 200000);
        // Holds a yes or no as 1 or 0, not a size.
        reserved = GetMemoryManager().GetAllocator(kMemTempAlloc)->Contains(big) && !GetMemoryManager().GetAllocator(kMemTempOverflow)->Contains(big);
        KEMRA_FREE(kMemTempAlloc, big);
        GetMemoryManager().ThreadCleanup();
    }).join();
    EXPECT_TRUE(grown);
    EXPECT_TRUE(reserved);
}

TEST(MemoryManagerTests, NothrowNewAnswersNullWhenRefused)
{
    LogCapture capture;
    // volatile keeps the compiler from seeing a constant size, which it could warn about or
    // optimise on.
    volatile size_t huge = SIZE_MAX;
    void* ptr = operator new(huge, std::nothrow);
    EXPECT_EQ(ptr, nullptr);
    EXPECT_TRUE(capture.Contains("Overflow in memory allocator."));
}

TEST(MemoryManagerDeathTest, ThrowingNewStopsInsteadOfAnsweringNull)
{
    // The threadsafe style starts the test program anew for the child instead of carrying on from
    // a plain fork, which matters in a process that has run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    volatile size_t huge = SIZE_MAX;
    // The log writes to the console (standard output); death tests read standard error.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            operator delete(operator new(huge));
        },
        "Overflow in memory allocator.");
}

TEST(MemoryManagerTests, NewDeleteBlocksReallocateAndReportTheirSize)
{
    BaseAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    char* ptr = static_cast<char*>(AllocateWithLabel(100, 64, kMemNewDelete, 0, __FILE__, __LINE__));
    ASSERT_TRUE(IsAligned(ptr, 64));
    EXPECT_GE(newDelete->GetPtrSize(ptr), 100u);
    memset(ptr, 'n', 100);
    char* grown = static_cast<char*>(ReallocateWithLabel(ptr, 5000, 16, kMemNewDelete, 0, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[99], 'n');
    EXPECT_TRUE(newDelete->Contains(grown));
    FreeWithLabel(grown, kMemNewDelete);
}

// Operator new's blocks of up to 512 bytes come from its slabs, larger ones
// from the system: the allocator knows both kinds by the 8 bytes below them,
// tells them from the default allocator's small blocks (which share the
// slabs' layout), reports their sizes and moves them when they grow.
TEST(MemoryManagerTests, OperatorNewsSmallAndLargeBlocksAreKnownApart)
{
    if (!kSmallBlockPoolsServe)
        GTEST_SKIP() << "built with AddressSanitizer: every block comes from the system heap";
    BaseAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    BaseAllocator* byDefault = GetMemoryManager().GetAllocator(kMemDefault);
    char* small = static_cast<char*>(operator new(24));
    char* largest = static_cast<char*>(operator new(512));
    // 513 is the first size past the slabs' limit, so this and the block before it test both sides
    // of the border.
    char* large = static_cast<char*>(operator new(513));
    void* other = KEMRA_MALLOC(kMemDefault, 24);
    EXPECT_TRUE(NewDeleteSmallBlockHeader::IsBlock(small));
    EXPECT_TRUE(NewDeleteSmallBlockHeader::IsBlock(largest));
    EXPECT_FALSE(NewDeleteSmallBlockHeader::IsBlock(large));
    for (void* ptr : {small, largest, large})
    {
        EXPECT_TRUE(IsAligned(ptr, 16));
        EXPECT_TRUE(newDelete->Contains(ptr));
        EXPECT_FALSE(byDefault->Contains(ptr));
    }
    EXPECT_FALSE(newDelete->Contains(other));
    EXPECT_FALSE(IphoneNewLabelAllocator::OwnsBlock(other));
    // Slab blocks report exactly the size asked for; for a block from the system only a lower
    // bound is checked.
    EXPECT_EQ(newDelete->GetPtrSize(small), 24u);
    EXPECT_EQ(newDelete->GetPtrSize(largest), 512u);
    EXPECT_GE(newDelete->GetPtrSize(large), 513u);

    memset(small, 's', 24);
    char* grown = static_cast<char*>(ReallocateWithLabel(small, 5000, 16, kMemNewDelete, 0, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[23], 's');
    EXPECT_FALSE(NewDeleteSmallBlockHeader::IsBlock(grown));
    // The freed small block is the next one of its size class handed out.
    char* again = static_cast<char*>(operator new(20));
    EXPECT_EQ(again, small);
    // The size follows the new request, not the former 24.
    EXPECT_EQ(newDelete->GetPtrSize(again), 20u);
    operator delete(again);
    FreeWithLabel(grown, kMemNewDelete);
    operator delete(largest);
    operator delete(large);
    KEMRA_FREE(kMemDefault, other);
}

// Threads that make and release small blocks through operator new at once
// each find their blocks as they left them: the small blocks' slabs and
// lists are shared, so every change to them must be serialised.
TEST(MemoryManagerTests, OperatorNewsSmallBlocksStayIntactAcrossThreads)
{
    constexpr int kThreads = 4;
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &damaged] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int i = 0; i < 100000; ++i)
            {
                // Sizes cover 1 to 512, the whole range of the slabs, and the threads run through
                // them at different offsets.
                const size_t size = 1 + (size_t)(i * 53 + t * 17) % 512;
                unsigned char* block = new unsigned char[size];
                // Each thread has its own range of marks, t * 64 plus 0 to 60: thread 0 writes 0
                // to 60, thread 3 writes 192 to 252. The ranges do not meet and fit into a byte,
                // so another thread's write shows up as a foreign value. A fifth thread would wrap
                // round to thread 0's marks.
                memset(block, (unsigned char)(t * 64 + i % 61), size);
                held.push_back({block, size});
                // Frees every third round, and every round once more than 64 blocks are held, so
                // memory is reused while blocks of mixed age are still live.
                if (held.size() > 64 || i % 3 == 0)
                {
                    const size_t which = (size_t)(i * 7) % held.size();
                    auto [victim, length] = held[which];
                    const unsigned char mark = victim[0];
                    for (size_t k = 0; k < length; ++k)
                        if (victim[k] != mark)
                        {
                            damaged.fetch_add(1);
                            break;
                        }
                    delete[] victim;
                    // The last entry fills the gap, so the rest need not shift; victim and length
                    // are copies and are not affected.
                    held[which] = held.back();
                    held.pop_back();
                }
            }
            for (auto& [block, length] : held)
                delete[] block;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
}

TEST(MemoryManagerTests, LabelledSmallBlocksKeepTheirAllocatorsCountsAndTheRequestCount)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemBaseObject);
    const size_t allocations = allocator->GetNumberOfAllocations();
    const size_t used = allocator->GetAllocatedMemorySize();
    const uint64_t requests = GetMemoryManager().GetAllocationRequestCount();
    std::vector<std::pair<void*, size_t>> blocks;
    size_t bytes = 0;
    for (size_t i = 0; i < 600; ++i)
    {
        // The sizes go 1, 38, 75 and so on, and the 600 rounds reach every value from 1 to 512,
        // because 37 is odd.
        const size_t size = 1 + (i * 37) % 512;
        void* block = KEMRA_MALLOC(kMemBaseObject, size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAligned(block, 16));
        memset(block, (int)(i & 0xFF), size);
        blocks.push_back({block, size});
        bytes += size;
        // Every other block goes at once: the next ones come from the free lists.
        if (i % 2 == 1)
        {
            KEMRA_FREE(kMemBaseObject, blocks.back().first);
            bytes -= blocks.back().second;
            blocks.pop_back();
        }
    }
    // Requests count up and are not taken back: 600, although half of the blocks are gone. The
    // vector grows through operator new during the loop, and that is not part of this number.
    EXPECT_EQ(GetMemoryManager().GetAllocationRequestCount() - requests, 600u);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), allocations + blocks.size());
    // Bytes are booked as requested, without header or rounding, so the plain sum of the sizes
    // must match exactly.
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), used + bytes);
    // Only a lower bound, because earlier use of the allocator may have set a higher peak.
    EXPECT_GE(allocator->GetPeakAllocatedMemorySize(), used + bytes);
    for (const auto& [block, size] : blocks)
    {
        EXPECT_TRUE(allocator->Contains(block));
        EXPECT_EQ(allocator->GetPtrSize(block), size);
        EXPECT_EQ(GetMemoryManager().FindAllocatorContaining(block), allocator);
        KEMRA_FREE(kMemBaseObject, block);
    }
    EXPECT_EQ(allocator->GetNumberOfAllocations(), allocations);
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), used);
}

TEST(MemoryManagerTests, LabelledSmallBlocksAnswerARequestedFailure)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
    // A block taken and given back first: the refused one would otherwise
    // have a free block and a live leaf at hand.
    KEMRA_FREE(kMemDefault, KEMRA_MALLOC(kMemDefault, 48));
    const size_t allocations = allocator->GetNumberOfAllocations();
    LowLevelAllocator::FailNextAllocations(1);
    // The failure covers one request, so the same call succeeds right after it, and the refused
    // request must not be booked in the count.
    EXPECT_EQ(KEMRA_MALLOC_NULL(kMemDefault, 48), nullptr);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), allocations);
    void* block = KEMRA_MALLOC_NULL(kMemDefault, 48);
    EXPECT_NE(block, nullptr);
    KEMRA_FREE(kMemDefault, block);
}

TEST(MemoryManagerTests, LabelledSmallBlocksStayIntactAcrossThreads)
{
    constexpr int kThreads = 4;
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
    // Compared again once all threads are joined. The vectors and thread objects take their memory
    // through operator new, under another label, and do not disturb these figures.
    const size_t allocations = allocator->GetNumberOfAllocations();
    const size_t used = allocator->GetAllocatedMemorySize();
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Works like the operator new test above, but through the label functions: sizes from 1 to
        // 512, and marks from t * 64 to t * 64 + 60 that tell the threads' bytes apart.
        threads.emplace_back([t, &damaged] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int i = 0; i < 50000; ++i)
            {
                const size_t size = 1 + (size_t)(i * 53 + t * 17) % 512;
                unsigned char* block = static_cast<unsigned char*>(KEMRA_MALLOC(kMemDefault, size));
                memset(block, (unsigned char)(t * 64 + i % 61), size);
                held.push_back({block, size});
                if (held.size() > 64 || i % 3 == 0)
                {
                    const size_t which = (size_t)(i * 7) % held.size();
                    auto [victim, length] = held[which];
                    const unsigned char mark = victim[0];
                    for (size_t k = 0; k < length; ++k)
                        if (victim[k] != mark)
                        {
                            damaged.fetch_add(1);
                            break;
                        }
                    KEMRA_FREE(kMemDefault, victim);
                    held[which] = held.back();
                    held.pop_back();
                }
            }
            for (auto& [block, length] : held)
                KEMRA_FREE(kMemDefault, block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), allocations);
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), used);
}

TEST(MemoryManagerTests, FrameMaintenanceGrowsTheMainStackAfterOverflow)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    size_t before = temp->GetReservedMemorySize();
    // Asks for 1000 bytes more than the whole stack holds, so the block has to come from elsewhere
    // and the manager has a shortage to act on.
    void* big = KEMRA_MALLOC(kMemTempAlloc, before + 1000);
    ASSERT_NE(big, nullptr);
    // Maintenance leaves the stack alone while the block is live; the growth comes with the call
    // after the free.
    GetMemoryManager().FrameMaintenance(false);
    EXPECT_EQ(temp->GetReservedMemorySize(), before);
    KEMRA_FREE(kMemTempAlloc, big);
    GetMemoryManager().FrameMaintenance(false);
    EXPECT_GT(temp->GetReservedMemorySize(), before);
    // The same request again, now that the stack is larger. The main thread keeps the grown stack
    // after this test.
    void* fits = KEMRA_MALLOC(kMemTempAlloc, before + 1000);
    EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemTempJobAlloc)->Contains(fits));
    KEMRA_FREE(kMemTempAlloc, fits);
}
