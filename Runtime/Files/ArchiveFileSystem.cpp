/*
 * Mounting an archive indexes its nodes by key in one ordered map, and opening a path looks its
 * key up there and wraps the reader and the node's record in a file object. That object turns
 * offsets within the node into offsets in the archive's data and keeps its own reference, so it
 * goes on reading without the map or the lock. Readers mounted by path belong to the file system
 * until it is destroyed, while readers handed in stay the caller's. The map points into the
 * readers' own node records, so a reader has to outlive its entries.
 */
#include "Runtime/Files/ArchiveFileSystem.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"

// ---- ArchiveReadFile ----

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNodeRecord* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    // The reference comes before the open, and a failed open gives it back. The null reader then
    // marks this file as not open.
    m_Reader->AddRef();
    if (!m_Reader->OpenFile())
    {
        m_Reader->ReleaseReader();
        m_Reader = nullptr;
    }
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

// The null reader makes a second call harmless, which the destructor relies on after an explicit
// close.
bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->ReleaseReader();
        m_Reader = nullptr;
    }
    return true;
}

// Clips the read at the node's end and leaves the position behind the bytes read, so a following
// Read goes on from there. In a node of 100 bytes, 20 bytes asked at 90 give 10 and the position
// 100. After a failed read the position is the offset asked for.
bool ArchiveReadFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (m_Reader == nullptr || offset > m_Node->size)
        return false;
    // Cannot wrap, since offsets beyond the node's size were refused above.
    uint64_t count = std::min(size, m_Node->size - offset);
    uint64_t got = 0;
    bool ok = m_Reader->ReadData(m_Node->offset + offset, count, buffer, &got);
    // A read of nothing at the node's end is a read of nothing, not a fault.
    if (!ok && count == 0)
        ok = true;
    m_Position = ok ? offset + got : offset;
    if (read != nullptr)
        *read = ok ? got : 0;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, size, buffer, read);
}

bool ArchiveReadFile::Seek(int64_t offset, int origin)
{
    int64_t size = (int64_t)m_Node->size;
    // Signed, so that targets before the start are refused as well.
    int64_t target;
    // From the end, the offset counts backwards: 10 in a node of 100 bytes gives 90.
    if (origin == kSeekEnd)
        target = size - offset;
    else if (origin == kSeekCurrent)
        target = (int64_t)m_Position + offset;
    else
        target = offset;
    if (target < 0 || target >= size)
        return false;
    m_Position = (uint64_t)target;
    return true;
}

// ---- ArchiveFileSystem ----

size_t ArchiveFileSystem::PathHash::operator()(const EngineString& text) const
{
    // The arithmetic wraps at 32 bits whatever the width of size_t, and unsigned bytes keep
    // characters above 127 from being sign-extended. For "a": 5381 * 33 = 177573, and ^ 97 gives
    // 177604.
    uint32_t hash = 5381;
    for (unsigned char c : text)
        hash = (hash * 33) ^ c;
    return hash;
}

ArchiveFileSystem::ArchiveFileSystem(const char* prefix) : PrefixedFileSystem(prefix), m_Readers(kMemDynamicArray)
{
    // Keys are paths, never empty: the empty text marks free buckets.
    m_ArchivesByPath.set_empty_key(EngineString());
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    MutexAutoLock lock(m_Mutex);
    // Only readers mounted by path are released here; those from MountReader were never put in
    // this map.
    for (auto& archive : m_ArchivesByPath)
        archive.second->ReleaseReader();
}

EngineString ArchiveFileSystem::KeyOf(const char* path) const
{
    if (path == nullptr)
        path = "";
    if (!m_Prefix.empty() && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0)
        path += m_Prefix.size();
    if (*path == '/')
        ++path;
    return EngineString(path);
}

// The result points into the map, where an unmount can erase it, so use it before giving up the
// lock.
const ArchiveFileSystem::NodeRef* ArchiveFileSystem::FindNode(const EngineString& key)
{
    NodeMap::iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? &it->second : nullptr;
}

// Call it under the lock. The map keeps the addresses of the reader's records, so its node list
// must not change while mounted.
void ArchiveFileSystem::AddNodes(ArchiveStorageReader* reader)
{
    m_Readers.push_back(reader);
    for (const ArchiveNodeRecord& node : reader->GetNodes())
        m_Nodes[reader->GetMountName() + node.path] = NodeRef(reader, &node);
}

bool ArchiveFileSystem::MountArchive(const char* path, const char* mountName)
{
    if (path == nullptr || *path == '\0')
        return false;
    // The archive is read before the lock is taken, so lookups in other archives need not wait for
    // it.
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(path, 0) != kArchiveReadSuccess)
    {
        reader->ReleaseReader();
        return false;
    }
    reader->SetMountName(mountName != nullptr ? EngineString(mountName) : EngineString());
    MutexAutoLock lock(m_Mutex);
    // Check and insert share one hold of the lock, so of two threads mounting the same path only
    // one succeeds and the other drops its reader.
    if (m_ArchivesByPath.find(EngineString(path)) != m_ArchivesByPath.end())
    {
        // A successful Initialize leaves the file open, so from then on both ways out close it.
        reader->CloseFile();
        reader->ReleaseReader();
        return false;
    }
    m_ArchivesByPath[EngineString(path)] = reader;
    AddNodes(reader);
    // Node files open it again when they are opened.
    reader->CloseFile();
    return true;
}

// Takes no reference and makes no entry by path, so the same reader is not released by the
// destructor.
bool ArchiveFileSystem::MountReader(ArchiveStorageReader* reader)
{
    MutexAutoLock lock(m_Mutex);
    AddNodes(reader);
    return true;
}

// Finds the reader by its address; one that is not mounted changes nothing and still gives true.
bool ArchiveFileSystem::UnmountReader(ArchiveStorageReader* reader)
{
    MutexAutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Readers.size(); ++i)
    {
        if (m_Readers[i] != reader)
            continue;
        // The keys are built again from the mount name, which therefore has to be the one used at
        // mounting.
        for (const ArchiveNodeRecord& node : reader->GetNodes())
            m_Nodes.erase(reader->GetMountName() + node.path);
        // Closes the gap and keeps the mount order: removing index 1 of 3 moves one pointer down.
        memmove(m_Readers.data() + i, m_Readers.data() + i + 1, (m_Readers.size() - i - 1) * sizeof(reader));
        m_Readers.pop_back();
        break;
    }
    return true;
}

bool ArchiveFileSystem::HasMounts()
{
    MutexAutoLock lock(m_Mutex);
    return !m_Readers.empty();
}

bool ArchiveFileSystem::Open(VfsEntry& entry, FilePermission mode, int)
{
    if (mode != kReadPermission)
        return false;
    ArchiveReadFile* file = nullptr;
    {
        // The file takes its reference while the lock is still held, so the reader cannot be
        // unmounted between the lookup and that moment.
        MutexAutoLock lock(m_Mutex);
        const NodeRef* node = FindNode(KeyOf(entry.Path()));
        if (node == nullptr)
            return false;
        file = KEMRA_NEW(ArchiveReadFile, kMemFile)(node->first, node->second);
    }
    return AdoptOpenedFile(entry, this, file);
}

bool ArchiveFileSystem::Close(VfsEntry& entry)
{
    return DestroyOpenedFile(entry);
}

uint64_t ArchiveFileSystem::GetSize(VfsEntry& entry)
{
    // An open entry answers from its own file without the lock; otherwise the path is looked up,
    // and an unknown one has size 0.
    if (IFile* file = FileOf(entry))
        return file->GetSize();
    MutexAutoLock lock(m_Mutex);
    const NodeRef* node = FindNode(KeyOf(entry.Path()));
    return node != nullptr ? node->second->size : 0;
}

bool ArchiveFileSystem::IsHandled(const char* path)
{
    return path != nullptr && strstr(path, m_Prefix.c_str()) != nullptr;
}

bool ArchiveFileSystem::HasNode(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    return FindNode(KeyOf(path)) != nullptr;
}

bool ArchiveFileSystem::IsDir(VfsEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    const NodeRef* node = FindNode(KeyOf(entry.Path()));
    return node != nullptr && (node->second->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(VfsEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    return FindNode(KeyOf(entry.Path())) != nullptr;
}

// Node records carry no time, so every entry reports a cleared date.
FileDateTime ArchiveFileSystem::GetLastModified(VfsEntry&)
{
    FileDateTime zero;
    zero.Clear();
    return zero;
}

// Walks the ordered map, where keys that begin with the same text lie side by side, and stops at
// the first that does not begin with the directory's key. A directory needs a node of its own to
// be listed; the empty key starts at the first node.
bool ArchiveFileSystem::Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int*, uint32_t flags)
{
    const bool absolute = IsAbsolute(entry.Path());
    const EngineString key = ListedDirectoryKey(KeyOf(entry.Path()));
    MutexAutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.begin();
    if (!key.empty())
    {
        it = m_Nodes.find(key);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }
    // The position behind the directory's slash. For "data" it is 5, so "data/a.txt" is listed,
    // while "data/sub/b.txt" has another slash at 8 and is left out unless the listing is
    // recursive.
    size_t childStart = key.empty() ? 0 : key.size() + 1;
    for (; it != m_Nodes.end() && it->first.compare(0, key.size(), key) == 0; ++it)
    {
        if (!recursive && it->first.find('/', childStart) != EngineString::npos)
            continue;
        FileEntryInfo info = ListedEntry(it->first, absolute);
        info.m_IsDirectory = (it->second.second->flags & kArchiveNodeDirectory) != 0;
        info.m_Modified.Clear();
        const char* name = strrchr(info.m_Path, '/');
        if (IsExcludedFromListing(name != nullptr ? name + 1 : info.m_Path, info.m_IsDirectory, flags))
            continue;
        listing.push_back(info);
    }
    return true;
}

namespace
{
FileSystemHandler* CreateArchiveFileSystem(const char* prefix)
{
    return KEMRA_NEW(ArchiveFileSystem, kMemFile)(prefix);
}

// The cast is unchecked, so the handler must come from CreateArchiveFileSystem. Without a mount
// name the nodes' own paths are the keys.
bool MountArchiveInHandler(FileSystemHandler* handler, const char* archivePath)
{
    return static_cast<ArchiveFileSystem*>(handler)->MountArchive(archivePath, nullptr);
}

void DestroyArchiveFileSystem(FileSystemHandler* handler)
{
    KEMRA_DELETE(static_cast<ArchiveFileSystem*>(handler), kMemFile);
}

// Filled by position: create, mount, destroy.
const ArchiveFileSystemFactory kArchiveFileSystemFactory = {CreateArchiveFileSystem, MountArchiveInHandler,
    DestroyArchiveFileSystem};
}

const ArchiveFileSystemFactory& GetArchiveFileSystemFactory()
{
    return kArchiveFileSystemFactory;
}
