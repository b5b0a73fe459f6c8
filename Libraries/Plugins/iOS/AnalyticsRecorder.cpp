/*
 * Keeps a list of analytics calls behind one mutex, which every method takes for its whole body.
 */
#include "Libraries/Plugins/iOS/AnalyticsRecorder.h"

void AnalyticsRecorder::Record(Call call)
{
    MutexAutoLock lock(m_Mutex);
    m_Calls.push_back(std::move(call));
}

AnalyticsRecorder::CallArray AnalyticsRecorder::GetCalls()
{
    MutexAutoLock lock(m_Mutex);
    // The copy is made under the lock, so later records don't change it.
    return m_Calls;
}

size_t AnalyticsRecorder::GetCallCount()
{
    MutexAutoLock lock(m_Mutex);
    return m_Calls.size();
}

void AnalyticsRecorder::Clear()
{
    MutexAutoLock lock(m_Mutex);
    m_Calls.clear();
}

AnalyticsRecorder& GetAnalyticsRecorder()
{
    static AnalyticsRecorder s_Recorder;
    return s_Recorder;
}
