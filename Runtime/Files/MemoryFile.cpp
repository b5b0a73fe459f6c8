/*
 * Gives shared memory data the form of an open file, with a position, a permission mode and one
 * counted reference. Read and Write go through ReadAt and WriteAt, which check the mode and leave
 * the position after the bytes handled. Once closed, the file has no data: reads and writes fail
 * and the size is zero.
 */
#include "Runtime/Files/MemoryFile.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/FileAdapter.h"

MemoryFile::MemoryFile(MemoryLabel label, MemoryFileData* data, FilePermission mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // Data made here already starts with the one reference the file keeps, so only data passed in
    // needs AddRef.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = KEMRA_NEW(MultiBlocksMemoryFileData, label)(label, kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        // Clearing the pointer afterwards lets the destructor call Close again without releasing
        // twice.
        m_Data->ReleaseData();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    if (m_Data == nullptr || (m_Mode != kReadPermission && m_Mode != kReadWritePermission))
        return false;
    if (read != nullptr)
        *read = 0;
    // At or past the end the read succeeds with zero bytes and the position stays where it was.
    if (offset < m_Data->GetSize())
    {
        uint64_t count = m_Data->Read(offset, size, buffer);
        m_Position = offset + count;
        if (read != nullptr)
            *read = count;
    }
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, size, buffer, read);
}

bool MemoryFile::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* written)
{
    if (m_Data == nullptr || m_Mode == kReadPermission)
        return false;
    uint64_t count = m_Data->Write(offset, size, data);
    m_Position = offset + count;
    if (written != nullptr)
        *written = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* written)
{
    return WriteAt(m_Position, size, data, written);
}

bool MemoryFile::Seek(int64_t offset, int origin)
{
    uint64_t size = GetSize();
    // Signed arithmetic, so that targets before the start are refused too.
    int64_t target;
    // In a 100-byte file, kSeekEnd with offset 10 gives 90; offset -1 gives 101 and is refused.
    if (origin == kSeekEnd)
        target = (int64_t)size - offset;
    else if (origin == kSeekCurrent)
        target = (int64_t)m_Position + offset;
    else
        target = offset;
    if (target < 0 || (uint64_t)target > size)
        return false;
    m_Position = (uint64_t)target;
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kReadPermission)
        return false;
    // The position is not moved, so after shortening it may lie past the end.
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::GetSize()
{
    return m_Data != nullptr ? m_Data->GetSize() : 0;
}

void CreateMemoryFileOverBuffer(VfsEntry& entry, MemoryLabel label, FilePermission mode, void* buffer,
    uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data =
        KEMRA_NEW(SingleBlockMemoryFileData, label)(label, buffer, length, takeOwnership);
    MemoryFile* file = KEMRA_NEW(MemoryFile, label)(label, data, mode);
    // The file holds the only reference from here on.
    data->ReleaseData();
    OpenFileAdapter(entry, label, file, true);
}
