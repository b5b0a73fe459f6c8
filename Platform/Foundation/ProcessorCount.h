#pragma once

// Processors this process may run on (its affinity mask at the first call,
// so a `taskset` or container limit is honoured), at least 1. Read once and
// cached: later affinity changes do not move it. Thread safety: any thread.
int GetProcessorCount();
// The same count; the job system sizes its workers with it.
int GetProcessorCountForJobs();
// The machine's physical memory in megabytes (0 when unknown), read once and
// cached. Thread safety: any thread.
int GetPhysicalMemoryMB();
