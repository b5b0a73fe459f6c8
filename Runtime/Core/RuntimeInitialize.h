#pragma once

#include <cstdint>

// Process-wide objects register an initialise and a cleanup function here from
// their static constructors instead of doing work there; the process-level
// initialisation runs them sorted by order and the clean-up undoes them in
// reverse.
//
// Thread safety: registration and both walks happen on the main thread during
// start-up and shutdown.
typedef void (*RuntimeInitializeCleanupFunction)(void* userData);

class RuntimeInitializeCleanupTable
{
public:
    // The size is a build-time limit: one record more stops the process.
    static constexpr int kMaxRecords = 350;

    constexpr RuntimeInitializeCleanupTable() : m_Records(), m_Count(0) {}

    // Appends a record (either function may be null) and answers the new count.
    int Register(RuntimeInitializeCleanupFunction initialize, RuntimeInitializeCleanupFunction cleanup,
        int32_t order, void* userData = nullptr);
    // Sorts by order (stable: equal orders keep registration order), then runs
    // every initialise function not yet run. Records registered meanwhile run
    // in the same walk.
    void ExecuteInitializations();
    // Runs every cleanup function, last record first.
    void ExecuteCleanup();
    int Count() const { return m_Count; }

private:
    struct Record
    {
        int32_t order = 0;
        void* userData = nullptr;
        RuntimeInitializeCleanupFunction initialize = nullptr;
        RuntimeInitializeCleanupFunction cleanup = nullptr;
        uint8_t done = 0;
    };

    Record m_Records[kMaxRecords];
    int m_Count;
};

// The process's table.
RuntimeInitializeCleanupTable& GetRuntimeInitializeCleanupTable();

// Lets a static initialiser register: a global of this type registers once.
class RegisterRuntimeInitializeAndCleanup
{
public:
    RegisterRuntimeInitializeAndCleanup(RuntimeInitializeCleanupFunction initialize,
        RuntimeInitializeCleanupFunction cleanup, int32_t order = 0, void* userData = nullptr);
};

// The process-level initialisation, called once by the platform layer at start
// on the main thread: records the main thread, sets up the main thread's memory
// manager state (1 MiB temporary stack), then runs the table, whose first
// record (the lowest order) is the file system's when the program has one. The
// platform layer calls ParseCommandLine right after it. A second call does
// nothing.
void RuntimeInitialize();
// The process-level clean-up, once after RuntimeInitialize (nothing
// otherwise): the table's cleanups in reverse (so the file system's last),
// the allocators' clean-up maintenance, the log handlers and the main
// thread's memory state. Fixtures that ran only the table undo it with
// ExecuteCleanup.
void RuntimeCleanup();
bool IsRuntimeInitialized();
