/*
 * Asks the system for the processor count and memory size, keeping each answer in a function-local
 * static that is filled once, even when threads race for the first call.
 */
#include "Platform/Foundation/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

static int ReadProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    // More processors than a cpu_set_t holds, or no affinity call: the online count.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

int GetProcessorCount()
{
    static const int s_Count = ReadProcessorCount();
    return s_Count;
}

int GetProcessorCountForJobs()
{
    return GetProcessorCount();
}

static int ReadPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Multiplied in 64 bits before dividing: 4194304 pages of 4096 bytes are 2^34 bytes, giving
    // 16384.
    return int((unsigned long long)pages * (unsigned long long)pageSize / (1024ull * 1024ull));
}

int GetPhysicalMemoryMB()
{
    static const int s_MemoryMB = ReadPhysicalMemoryMB();
    return s_MemoryMB;
}
