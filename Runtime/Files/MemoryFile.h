#pragma once

#include "Runtime/Files/IFile.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/VirtualFileSystem.h"

// An opened file over shared memory data; holds one reference on it.
// Thread safety: the position is unguarded, one thread at a time; the data
// locks itself.
class MemoryFile : public IFile
{
public:
    // Adds a reference to `data`; without data a new file of 8192-byte
    // blocks is made with `label`.
    MemoryFile(MemoryLabel label, MemoryFileData* data, FilePermission mode);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(uint64_t size, const void* data, uint64_t* written) override;
    // Origin 3 counts back from the end; the size itself is a valid target.
    bool Seek(int64_t offset, int origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetSize() override;

    MemoryFileData* GetData() { return m_Data; }
    // The label of data the file made itself.
    MemoryLabel GetLabel() const { return m_Label; }

    static constexpr uint32_t kDefaultBlockSize = 8192;

private:
    MemoryFileData* m_Data;
    FilePermission m_Mode;
    MemoryLabel m_Label;
    uint64_t m_Position;
};

// Wraps `buffer` in a single-block memory file in `mode` and installs it into
// `entry` through a file adapter, which destroys it when the entry is closed.
void CreateMemoryFileOverBuffer(VfsEntry& entry, MemoryLabel label, FilePermission mode, void* buffer,
    uint64_t length, bool takeOwnership);
