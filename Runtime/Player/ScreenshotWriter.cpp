/*
 * Runs one caller-supplied function at a time on a named thread, with a single heap record serving
 * both as the thread's argument and as the sign that a writer exists. The function's return does
 * not clear that sign: a started writer counts as running until it is stopped, and a new start is
 * refused until then.
 */
#include "Runtime/Player/ScreenshotWriter.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"

namespace
{
struct WriterState
{
    Thread thread;
    ScreenshotWriterFunction write = nullptr;
    void* userData = nullptr;
};

WriterState* s_Writer = nullptr;

uint32_t WriterMain(void* userData)
{
    WriterState& state = *static_cast<WriterState*>(userData);
    state.write(state.userData);
    return 0;
}
}

bool StartScreenshotWriter(ScreenshotWriterFunction write, void* userData)
{
    if (s_Writer != nullptr || write == nullptr)
        return false;
    s_Writer = KEMRA_NEW(WriterState, kMemThread)();
    s_Writer->write = write;
    s_Writer->userData = userData;
    s_Writer->thread.SetName("ScreenshotWriter");
    if (!s_Writer->thread.Run(WriterMain, s_Writer))
    {
        KEMRA_DELETE(s_Writer, kMemThread);
        s_Writer = nullptr;
        return false;
    }
    return true;
}

void StopScreenshotWriter()
{
    if (s_Writer == nullptr)
        return;
    // Joined before the delete, since the thread reads its function and data from this record.
    s_Writer->thread.WaitForExit();
    KEMRA_DELETE(s_Writer, kMemThread);
    s_Writer = nullptr;
}

bool IsScreenshotWriterRunning()
{
    return s_Writer != nullptr;
}
