#include "Runtime/Files/FileAdapter.h"

#include "Runtime/Core/MemoryManager.h"

IFileAdapter::IFileAdapter(MemoryLabel label, IFile* file, bool ownsFile)
    : m_Label(label), m_File(file), m_OwnsFile(ownsFile)
{
}

IFileAdapter::~IFileAdapter()
{
    if (m_OwnsFile && m_File != nullptr)
        KEMRA_DELETE(m_File, m_Label);
}

IFile* IFileAdapter::FileOf(VfsEntry& entry)
{
    return static_cast<IFile*>(entry.m_OpenFile);
}

bool IFileAdapter::Open(VfsEntry& entry, FilePermission, int)
{
    entry.SetHandlers(nullptr, this);
    entry.m_OpenFile = m_File;
    return m_File != nullptr;
}

bool IFileAdapter::ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->ReadAt(offset, size, buffer, read);
}

bool IFileAdapter::Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->Read(size, buffer, read);
}

bool IFileAdapter::WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->WriteAt(offset, size, data, written);
}

bool IFileAdapter::Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->Write(size, data, written);
}

bool IFileAdapter::Close(VfsEntry& entry)
{
    // A borrowed file stays open for its owner.
    if (m_OwnsFile && m_File != nullptr)
        m_File->Close();
    entry.m_OpenFile = nullptr;
    entry.SetHandlers(entry.Handler(), nullptr);
    MemoryLabel label = m_Label;
    KEMRA_DELETE(this, label);
    return true;
}

bool IFileAdapter::Seek(VfsEntry& entry, int64_t offset, int origin)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t IFileAdapter::GetPosition(VfsEntry& entry)
{
    IFile* file = FileOf(entry);
    return file != nullptr ? file->GetPosition() : 0;
}

bool IFileAdapter::SetLength(VfsEntry& entry, uint64_t length)
{
    IFile* file = FileOf(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t IFileAdapter::GetSize(VfsEntry& entry)
{
    IFile* file = FileOf(entry);
    return file != nullptr ? file->GetSize() : 0;
}

void OpenFileAdapter(VfsEntry& entry, MemoryLabel label, IFile* file, bool ownsFile)
{
    entry.SetPath("");
    entry.SetHandlers(nullptr, nullptr);
    IFileAdapter* adapter = KEMRA_NEW(IFileAdapter, label)(label, file, ownsFile);
    adapter->Open(entry, kReadPermission, 0);
}
