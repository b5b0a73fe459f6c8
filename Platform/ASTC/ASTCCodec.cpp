/*
 * Decodes ASTC levels to RGBA by looking up the footprint's slot, checking the sizes, fetching or
 * building that slot's astcenc context, and decompressing under the slot's own lock. One setup
 * mutex guards creation, and a per-slot flag lets later calls skip it.
 */
#include "Platform/ASTC/ASTCCodec.h"

#include <atomic>

#include <astcenc.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Mutex.h"

namespace
{
// A footprint's position here is also its slot in g_Codecs, which is sized from this table.
constexpr int kFootprints[] = {4, 5, 6, 8, 10, 12};
constexpr int kFootprintCount = sizeof(kFootprints) / sizeof(kFootprints[0]);

int FootprintIndex(int footprint)
{
    for (int i = 0; i < kFootprintCount; ++i)
        if (kFootprints[i] == footprint)
            return i;
    return -1;
}

// One decompress-only context per footprint, created on first use and kept for
// the life of the process.
struct FootprintCodec
{
    // True once setup has been tried, even if it failed; `context` may be read without
    // g_SetupMutex only after this is seen as true.
    std::atomic<bool> ready{false};
    astcenc_context* context = nullptr;
    Mutex decodeMutex;
};

Mutex g_SetupMutex;
FootprintCodec g_Codecs[kFootprintCount];
std::atomic<int> g_SetupCount{0};

// Null when the codec refuses the footprint (reported through the error hook).
astcenc_context* SetUpContext(int index)
{
    FootprintCodec& codec = g_Codecs[index];
    // This acquire pairs with the release store below, so a thread that sees the flag also sees
    // the finished context pointer.
    if (codec.ready.load(std::memory_order_acquire))
        return codec.context;
    MutexAutoLock lock(g_SetupMutex);
    if (codec.ready.load(std::memory_order_relaxed))
        return codec.context;
    const unsigned footprint = static_cast<unsigned>(kFootprints[index]);
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY,
            &config) != ASTCENC_SUCCESS)
        ASTCencInternalError(__FILE__, __LINE__);
    else if (astcenc_context_alloc(&config, 1, &codec.context) != ASTCENC_SUCCESS)
    {
        ASTCencInternalError(__FILE__, __LINE__);
        // Later callers get this pointer without another attempt, so a failure has to leave it
        // null.
        codec.context = nullptr;
    }
    g_SetupCount.fetch_add(1, std::memory_order_relaxed);
    // Set after failures too, so a refused footprint is reported once and not retried on each
    // decode.
    codec.ready.store(true, std::memory_order_release);
    return codec.context;
}
}

bool ASTCIsSupportedFootprint(int footprint)
{
    return FootprintIndex(footprint) >= 0;
}

size_t ASTCLevelBytes(int footprint, int width, int height)
{
    if (footprint <= 0 || width <= 0 || height <= 0)
        return 0;
    // Rounds up to whole blocks: a 10 by 5 level at footprint 4 is 13 / 4 = 3 across and 8 / 4 = 2
    // down, so 96 bytes. Widening to size_t first keeps the sum from overflowing int.
    const size_t across = (static_cast<size_t>(width) + footprint - 1) / footprint;
    const size_t down = (static_cast<size_t>(height) + footprint - 1) / footprint;
    return across * down * 16;
}

bool ASTCDecodeLevel(int footprint, const uint8_t* blocks, size_t blockBytes, int width, int height, uint8_t* rgba)
{
    const int index = FootprintIndex(footprint);
    if (index < 0 || width <= 0 || height <= 0 || blocks == nullptr || rgba == nullptr)
        return false;
    const size_t needed = ASTCLevelBytes(footprint, width, height);
    if (blockBytes < needed)
        return false;
    astcenc_context* context = SetUpContext(index);
    if (context == nullptr)
        return true;

    void* slices[] = {rgba};
    astcenc_image image = {static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    MutexAutoLock lock(g_Codecs[index].decodeMutex);
    // Passes `needed` rather than `blockBytes`, so bytes after the level's last block are ignored.
    if (astcenc_decompress_image(context, blocks, needed, &image, &identity, 0) != ASTCENC_SUCCESS)
        ASTCencInternalError(__FILE__, __LINE__);
    // Runs after a failed decompression too, still under the lock, so the next decode starts from
    // a reset context.
    if (astcenc_decompress_reset(context) != ASTCENC_SUCCESS)
        ASTCencInternalError(__FILE__, __LINE__);
    return true;
}

void ASTCencInternalError(const char* file, int line)
{
    ConsolePrintf("ASTCenc: Internal error: File=%s Line=%d\n", file, line);
}

int ASTCGetContextSetupCount()
{
    return g_SetupCount.load(std::memory_order_relaxed);
}
