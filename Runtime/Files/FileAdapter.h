#pragma once

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Files/IFile.h"
#include "Runtime/Files/VirtualFileSystem.h"

// The per-file operations of a handler whose entries hold an IFile as their
// open file (VfsEntry::m_OpenFile): each forwards to that file and answers
// false (or 0) for an entry without one. Opening and closing stay the
// handler's own.
template<class Handler>
class IFileForwardingHandler : public Handler
{
public:
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr && file->ReadAt(offset, size, buffer, read);
    }
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr && file->Read(size, buffer, read);
    }
    bool WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr && file->WriteAt(offset, size, data, written);
    }
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr && file->Write(size, data, written);
    }
    bool Seek(VfsEntry& entry, int64_t offset, int origin) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr && file->Seek(offset, origin);
    }
    uint64_t GetPosition(VfsEntry& entry) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr ? file->GetPosition() : 0;
    }
    bool SetLength(VfsEntry& entry, uint64_t length) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr && file->SetLength(length);
    }
    uint64_t GetSize(VfsEntry& entry) override
    {
        IFile* file = FileOf(entry);
        return file != nullptr ? file->GetSize() : 0;
    }

protected:
    static IFile* FileOf(VfsEntry& entry) { return static_cast<IFile*>(entry.m_OpenFile); }
};

// The end of a path handler's Open: binds `entry` to `handler` with `file`
// (made with KEMRA_NEW and kMemFile) as its open file. A file that did not
// open is destroyed and the entry keeps error kFileSystemErrorOther.
bool AdoptOpenedFile(VfsEntry& entry, FileSystemHandler* handler, IFile* file);
// A path handler's Close of a kMemFile IFile: destroys it and clears the
// entry's open file and error; false when the entry has none.
bool DestroyOpenedFile(VfsEntry& entry);

// An accessor handler over one IFile, so that code written against entries
// and accessors reads memory data and archive nodes too. It serves one entry
// and destroys itself when that entry is closed.
// Thread safety: as the IFile, one thread at a time.
class IFileAdapter : public IFileForwardingHandler<FileAccessorHandler>
{
public:
    IFileAdapter(MemoryLabel label, IFile* file, bool ownsFile);
    ~IFileAdapter() override;

    // Any mode: the IFile is already open, the entry just takes it.
    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    // Closes and destroys the IFile when it owns it, then the adapter itself:
    // the entry has no accessor handler afterwards.
    bool Close(VfsEntry& entry) override;

private:
    MemoryLabel m_Label;
    IFile* m_File;
    bool m_OwnsFile;
};

// Makes `entry` an adapter-backed entry over `file`: no handler, the accessor
// handler a new IFileAdapter. With `ownsFile` the file (made with KEMRA_NEW
// and `label`) is destroyed when the entry is closed.
void OpenFileAdapter(VfsEntry& entry, MemoryLabel label, IFile* file, bool ownsFile);
