#include "Runtime/Core/RuntimeInitialize.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"

static const size_t kMainThreadTempStackSize = 1 << 20;

int RuntimeInitializeCleanupTable::Register(RuntimeInitializeCleanupFunction initialize,
    RuntimeInitializeCleanupFunction cleanup, int32_t order, void* userData)
{
    if (m_Count >= kMaxRecords)
    {
        // Static initialisers register before anything can report an error,
        // so the message goes straight to standard error.
        fprintf(stderr, "The runtime initialise table is full (%d records); raise RuntimeInitializeCleanupTable::kMaxRecords.\n",
            kMaxRecords);
        abort();
    }
    m_Records[m_Count] = Record{order, userData, initialize, cleanup, 0};
    return ++m_Count;
}

void RuntimeInitializeCleanupTable::ExecuteInitializations()
{
    std::stable_sort(m_Records, m_Records + m_Count,
        [](const Record& a, const Record& b) { return a.order < b.order; });
    // The count is read again after every call: records that an initialiser
    // registers run in this walk, in registration order.
    for (int i = 0; i < m_Count; ++i)
    {
        Record& record = m_Records[i];
        if (record.initialize == nullptr || record.done)
            continue;
        record.initialize(record.userData);
        m_Records[i].done = 1;
    }
}

void RuntimeInitializeCleanupTable::ExecuteCleanup()
{
    for (int i = m_Count - 1; i >= 0; --i)
    {
        if (m_Records[i].cleanup != nullptr)
            m_Records[i].cleanup(m_Records[i].userData);
    }
}

RuntimeInitializeCleanupTable& GetRuntimeInitializeCleanupTable()
{
    // Constant-initialised, so registrars in any translation unit find it ready.
    static constinit RuntimeInitializeCleanupTable s_Table;
    return s_Table;
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(RuntimeInitializeCleanupFunction initialize,
    RuntimeInitializeCleanupFunction cleanup, int32_t order, void* userData)
{
    GetRuntimeInitializeCleanupTable().Register(initialize, cleanup, order, userData);
}

// Main thread only: set by RuntimeInitialize, cleared by RuntimeCleanup.
static bool s_RuntimeInitialized = false;

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    SetCurrentThreadAsMainThread();
    s_RuntimeInitialized = true;
    GetMemoryManager().ThreadInitialize(kMainThreadTempStackSize);
    GetRuntimeInitializeCleanupTable().ExecuteInitializations();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    GetRuntimeInitializeCleanupTable().ExecuteCleanup();
    GetMemoryManager().FrameMaintenance(true);
    ResetLogHandlers();
    GetMemoryManager().ThreadCleanup();
}
