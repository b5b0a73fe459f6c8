/*
 * Reads the kit's clock through an atomic function pointer, where null means the steady clock, so
 * a source can be swapped while other threads read the time.
 */
#include "Platform/RakNet/RakNetTime.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace RakNet
{

namespace
{
std::atomic<TimeSource> g_TimeSource{nullptr};
}

uint64_t GetTimeMS()
{
    // Loaded once, so the pointer tested is the one called.
    if (TimeSource source = g_TimeSource.load())
        return source();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTimeSource(TimeSource source)
{
    g_TimeSource.store(source);
}

void RakSleep(unsigned milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace RakNet
