#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/Encoding.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The base library's text file writer (System.IO.StreamWriter) over POSIX
// files, in the one text encoding it writes (System.Text.Encoding.UTF8,
// without a byte-order mark). Failures of the file raise
// System.IO.IOException with the system's reason in the message; the writer
// closes its file on Close and Dispose even when the last flush fails.
namespace covane
{
struct StreamWriter : Object
{
    static constexpr const char* kScriptTypeName = "System.IO.StreamWriter";
    static constexpr int32_t kDefaultBufferSize = 1024;

    // System.Byte[]: the bytes not yet written; its length is the buffer size.
    Array* m_Buffer;
    int32_t m_Count;
    int32_t m_Fd;  // -1 once closed
    bool m_Open;

    // Opens `path` for writing: appended to when `append` (made when
    // missing), else truncated. `encoding` null or UTF-8; any other raises
    // NotSupportedException. A buffer size of 0 or less raises
    // ArgumentOutOfRangeException, a null path ArgumentNullException, a
    // file that cannot be opened IOException.
    void Construct(String* path, bool append, Encoding* encoding, int32_t bufferSize);
    void ConstructAppend(String* path, bool append);

    // The text as UTF-8, through the buffer. Writing to a closed writer
    // raises ObjectDisposedException.
    void Write(String* text);
    // The text and "\n".
    void WriteLine(String* text);
    // Writes out the buffer.
    void Flush();
    // Flushes and closes; the file is closed also when the flush raises,
    // and the flush's exception then reaches the caller. A second Close
    // does nothing.
    void Close();
    void Dispose() { Close(); }

    // A new writer made as the constructor above makes it.
    static StreamWriter* Open(String* path, bool append, Encoding* encoding, int32_t bufferSize);
};
}
