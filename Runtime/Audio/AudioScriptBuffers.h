#pragma once

#include "Runtime/Core/Mutex.h"
#include "Runtime/Objects/ScriptingTypes.h"

// The managed sample arrays that custom script filters (and clips fed by
// script sample callbacks) fill on the mixer thread, each kept alive by a
// strong handle, with the two mutexes that guard them. The filter array is
// sized for the kit's block (buffer length x output channels), so the usual
// callback allocates nothing. The arrays come from scripting through the audio scripting seam;
// without it (or before scripting starts) none is kept.
//
// Thread safety: m_FilterMutex serialises filter callbacks and the
// re-allocation, m_ClipReaderMutex the clip-reader array. Allocate takes the
// filter mutex first, then the clip-reader mutex.
class AudioScriptBuffers
{
public:
    static constexpr int kClipReaderLength = 4096;

    AudioScriptBuffers();
    ~AudioScriptBuffers();
    AudioScriptBuffers(const AudioScriptBuffers&) = delete;
    AudioScriptBuffers& operator=(const AudioScriptBuffers&) = delete;

    // (Re)creates both arrays from the kit's block length and channel counts
    // (at construction and after the script domain or the kit is restarted).
    void Allocate();

    // The held array when it is exactly `count` long, else a new temporary
    // array (not kept). Callers hold the matching mutex and are attached to
    // the script runtime.
    ScriptingArrayPtr GetFilterArray(int count) const;
    ScriptingArrayPtr GetClipReaderArray(int count) const;

    int GetFilterLength() const { return m_FilterLength; }
    int GetClipReaderLength() const { return m_ClipReaderLength; }

    Mutex m_FilterMutex;
    Mutex m_ClipReaderMutex;

private:
    void FreeArrays();

    ScriptingArrayPtr m_ClipReaderArray = nullptr;
    ScriptingGCHandle m_ClipReaderHandle = 0;
    int m_ClipReaderLength = 0;
    ScriptingArrayPtr m_FilterArray = nullptr;
    ScriptingGCHandle m_FilterHandle = 0;
    int m_FilterLength = 0;
};
