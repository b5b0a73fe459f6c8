/*
 * Ties IFile objects to entries in two ways. Path handlers finish opening through AdoptOpenedFile
 * and close through DestroyOpenedFile, with the file held by the entry itself; OpenFileAdapter
 * instead creates a handler of its own for the entry, which lasts until that entry is closed.
 */
#include "Runtime/Files/FileAdapter.h"

#include "Runtime/Core/MemoryManager.h"

bool AdoptOpenedFile(VfsEntry& entry, FileSystemHandler* handler, IFile* file)
{
    if (!file->IsOpen())
    {
        // The file is taken over on both outcomes: after a false answer the caller's pointer no
        // longer refers to a live object.
        KEMRA_DELETE(file, kMemFile);
        entry.m_Error = kFileSystemErrorOther;
        return false;
    }
    entry.SetHandlers(handler, handler);
    entry.m_OpenFile = file;
    return true;
}

bool DestroyOpenedFile(VfsEntry& entry)
{
    IFile* file = static_cast<IFile*>(entry.m_OpenFile);
    if (file == nullptr)
        return false;
    KEMRA_DELETE(file, kMemFile);
    entry.m_OpenFile = nullptr;
    entry.m_Error = kFileSystemErrorNone;
    return true;
}

IFileAdapter::IFileAdapter(MemoryLabel label, IFile* file, bool ownsFile)
    : m_Label(label), m_File(file), m_OwnsFile(ownsFile)
{
}

IFileAdapter::~IFileAdapter()
{
    if (m_OwnsFile && m_File != nullptr)
        KEMRA_DELETE(m_File, m_Label);
}

bool IFileAdapter::Open(VfsEntry& entry, FilePermission, int)
{
    entry.SetHandlers(nullptr, this);
    entry.m_OpenFile = m_File;
    return m_File != nullptr;
}

bool IFileAdapter::Close(VfsEntry& entry)
{
    // A borrowed file stays open for its owner.
    if (m_OwnsFile && m_File != nullptr)
        m_File->Close();
    entry.m_OpenFile = nullptr;
    entry.SetHandlers(entry.Handler(), nullptr);
    // The label is copied out because m_Label dies with the adapter. The destructor frees an owned
    // file, and no member may be touched after the delete.
    MemoryLabel label = m_Label;
    KEMRA_DELETE(this, label);
    return true;
}

void OpenFileAdapter(VfsEntry& entry, MemoryLabel label, IFile* file, bool ownsFile)
{
    entry.SetPath("");
    entry.SetHandlers(nullptr, nullptr);
    IFileAdapter* adapter = KEMRA_NEW(IFileAdapter, label)(label, file, ownsFile);
    adapter->Open(entry, kReadPermission, 0);
}
