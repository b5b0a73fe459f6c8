#pragma once

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Files/IFile.h"
#include "Runtime/Files/VirtualFileSystem.h"

// An accessor handler over one IFile, so that code written against entries
// and accessors reads memory data and archive nodes too. It serves one entry
// and destroys itself when that entry is closed.
// Thread safety: as the IFile, one thread at a time.
class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(MemoryLabel label, IFile* file, bool ownsFile);
    ~IFileAdapter() override;

    // Any mode: the IFile is already open, the entry just takes it.
    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written) override;
    // Closes and destroys the IFile when it owns it, then the adapter itself:
    // the entry has no accessor handler afterwards.
    bool Close(VfsEntry& entry) override;
    bool Seek(VfsEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(VfsEntry& entry) override;
    bool SetLength(VfsEntry& entry, uint64_t length) override;
    uint64_t GetSize(VfsEntry& entry) override;

private:
    IFile* FileOf(VfsEntry& entry);

    MemoryLabel m_Label;
    IFile* m_File;
    bool m_OwnsFile;
};

// Makes `entry` an adapter-backed entry over `file`: no handler, the accessor
// handler a new IFileAdapter. With `ownsFile` the file (made with KEMRA_NEW
// and `label`) is destroyed when the entry is closed.
void OpenFileAdapter(VfsEntry& entry, MemoryLabel label, IFile* file, bool ownsFile);
