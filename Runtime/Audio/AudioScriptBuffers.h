#pragma once

#include "Runtime/Core/Mutex.h"

// The sample arrays that custom script filters read and write on the mixer
// thread, with the two mutexes that guard them. Script filters are not part
// of the system yet, so no array is made: Allocate keeps nothing.
// Thread safety: m_Mutex guards the arrays, m_FilterMutex the filter calls.
class AudioScriptBuffers
{
public:
    // (Re)creates the script arrays after the script domain was reloaded.
    void Allocate() {}

    Mutex m_Mutex;
    Mutex m_FilterMutex;
};
