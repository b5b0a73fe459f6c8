/*
 * Speeds up short sequential reads by keeping a window of bytes ahead of the last one. The caller
 * tries Copy, then Fill, and after a straight read reports it with NoteRead, which is what lets
 * the next Fill recognise a run.
 */
#include "Runtime/Files/AsyncReadAhead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"

AsyncReadAhead::~AsyncReadAhead()
{
    if (m_Window != nullptr)
        KEMRA_FREE(kMemFile, m_Window);
}

bool AsyncReadAhead::Holds(const char* path, uint64_t offset, uint64_t size) const
{
    // Compared by subtraction so that offset + size can't overflow. With 500 bytes held from 1000,
    // a read of 100 at 1400 fits (400 <= 400), one of 101 doesn't (400 <= 399).
    return m_Length != 0 && offset >= m_Offset && size <= m_Length && offset - m_Offset <= m_Length - size &&
        m_Path == path;
}

bool AsyncReadAhead::Copy(const char* path, uint64_t offset, void* buffer, uint64_t size)
{
    if (!Holds(path, offset, size))
        return false;
    memcpy(buffer, m_Window + (offset - m_Offset), size);
    NoteRead(path, offset, size);
    return true;
}

bool AsyncReadAhead::Fill(File& file, const char* path, uint64_t offset, void* buffer, uint64_t size)
{
    if (size > kLargestRead || offset != m_RunEnd || m_Path != path)
        return false;
    const uint64_t fill = std::max(m_FillSize, size);
    // Grown with the runs met, so a process that only reads short ones never
    // holds the largest window.
    if (m_Capacity < fill)
    {
        // The old bytes needn't be kept, as the read below replaces the whole window.
        if (m_Window != nullptr)
            KEMRA_FREE(kMemFile, m_Window);
        m_Window = static_cast<uint8_t*>(KEMRA_MALLOC(kMemFile, fill));
        m_Capacity = fill;
    }
    m_Offset = offset;
    // May be short near the end of the file; Copy then checks whether the request is still
    // covered.
    m_Length = file.ReadAt(offset, m_Window, fill);
    m_FillSize = std::min(m_FillSize * 2, kWindowSize);
    return Copy(path, offset, buffer, size);
}

void AsyncReadAhead::NoteRead(const char* path, uint64_t offset, uint64_t size)
{
    if (m_Path != path)
    {
        m_Path = path;
        m_Length = 0;
    }
    // A read elsewhere, or of another file, starts a new run, small again.
    if (offset != m_RunEnd || m_Length == 0)
        m_FillSize = kFirstWindowSize;
    m_RunEnd = offset + size;
}

void AsyncReadAhead::Forget(const char* path)
{
    if (m_Path == path)
    {
        m_Path.clear();
        m_Length = 0;
        m_RunEnd = 0;
        m_FillSize = kFirstWindowSize;
    }
}
