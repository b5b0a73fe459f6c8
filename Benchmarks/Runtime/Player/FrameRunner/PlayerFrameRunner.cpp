// player-frame-runner <bundle folder> <workers> <warm-up frames> <frames>
//
// Starts the engine on the player data of the bundle folder, as the shell
// does but on the OpenGL ES device over Mesa's headless surface, loads the
// first scene and runs frames back to back without the display link's
// pacing. <workers> is the job queue's worker count, or "all" for the
// engine's own choice from the processor count. After the warm-up frames it
// measures <frames> frames and prints one line
//     frames N wall_ns W cpu_ns C switches S workers K
// where C is the processor time of every thread of the process (Mesa's
// rasteriser threads included, as a user's `time` counts them) and S the
// context switches of all its threads, a figure that a loaded machine
// disturbs less than the times.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"

namespace
{
struct ProcessUsage
{
    long long processorNanoseconds;
    long long contextSwitches;
};

ProcessUsage ReadProcessUsage()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long long user = usage.ru_utime.tv_sec * 1000000000LL + usage.ru_utime.tv_usec * 1000LL;
    const long long system = usage.ru_stime.tv_sec * 1000000000LL + usage.ru_stime.tv_usec * 1000LL;
    return ProcessUsage{user + system, usage.ru_nvcsw + usage.ru_nivcsw};
}

bool ParseCount(const char* text, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000)
        return false;
    out = static_cast<int>(value);
    return true;
}

void RunFrames(int frames)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        if (KemraPlayerLoop() != 0)
        {
            std::fprintf(stderr, "player-frame-runner: the player loop asked to quit at frame %d\n", frame);
            std::fflush(stdout);
            _exit(1);
        }
    }
}
}

int main(int argc, char** argv)
{
    int workers = -1;
    int warmUp = 0;
    int frames = 0;
    if (argc != 5 || (std::strcmp(argv[2], "all") != 0 && !ParseCount(argv[2], workers)) ||
        !ParseCount(argv[3], warmUp) || !ParseCount(argv[4], frames) || frames == 0)
    {
        std::fprintf(stderr, "usage: player-frame-runner <bundle folder> <workers|all> <warm-up frames> <frames>\n");
        return 2;
    }
    const char* arguments[] = {argv[0]};
    KemraSetupCommandLine(1, arguments);
    KemraInitEngineNoGraphics(argv[1]);
    // Made first, the engine's graphics start-up keeps it.
    if (workers >= 0)
        CreateJobSystem(workers);
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
    RunFrames(warmUp);

    const ProcessUsage before = ReadProcessUsage();
    const auto wallBefore = std::chrono::steady_clock::now();
    RunFrames(frames);
    const long long wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wallBefore).count();
    const ProcessUsage after = ReadProcessUsage();
    std::printf("frames %d wall_ns %lld cpu_ns %lld switches %lld workers %d\n", frames, wall,
                after.processorNanoseconds - before.processorNanoseconds,
                after.contextSwitches - before.contextSwitches, GetJobQueueThreadCount());
    std::fflush(stdout);
    KemraCleanupEngine();
    // The engine's threads may still hold what static destructors would free.
    _exit(0);
}
