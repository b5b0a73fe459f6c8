#pragma once

#include <atomic>
#include <cstdint>

// The audio state that the mixer thread shares with the main thread.
// Thread safety: the clock is advanced by the master DSP on the mixer thread
// and read on the main thread; the flags, rate and buffer size are written on
// the main thread and read by effects on the mixer thread. All are atomics,
// so neither side takes a lock.
struct AudioDSPContext
{
    // Bit 0 is set at every update; bit 1 while the player is paused.
    static constexpr uint32_t kFlagUpdated = 1u << 0;
    static constexpr uint32_t kFlagPaused = 1u << 1;

    std::atomic<uint64_t> dspClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<int> sampleRate{0};
    std::atomic<int> dspBufferSize{0};
};

// The one context of the process.
AudioDSPContext& GetAudioDSPContext();
