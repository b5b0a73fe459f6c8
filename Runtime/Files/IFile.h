#pragma once

#include <cstdint>

// An opened file that is not a handler's own stream: memory files and the
// node files of archives. The order of the virtual functions is part of the
// interface: keep it.
// Thread safety: one thread at a time per file.
class IFile
{
public:
    IFile() {}
    virtual ~IFile() {}
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;

    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* written) = 0;
    // Origin as FileOrigin.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() = 0;
    // Answered true everywhere; no caller depends on it.
    virtual bool ReservedQuery() { return true; }
};
