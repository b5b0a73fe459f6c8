/*
 * Keeps files and directories as nodes in one sorted map; a node with data is a file, a node with
 * null data a directory. Operations turn the path into a key with KeyOf, then look the node up
 * under the recursive lock. Open puts a MemoryFile over the node's data into the caller's entry
 * and marks the node for reading or writing; Close destroys that file and unmarks the node once
 * nothing else refers to the data. Delete and Enumerate walk forward from a directory's key.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"

MemoryFileSystem::MemoryFileSystem(const char* prefix) : PrefixedFileSystem(prefix)
{
    // The root directory has the empty key. Delete and Move refuse that key, so the root lasts as
    // long as the handler.
    CreateNode(EngineString(), false);
}

MemoryFileSystem::~MemoryFileSystem()
{
    MutexAutoLock lock(m_Mutex);
    while (!m_Nodes.empty())
        FreeNode(m_Nodes.begin());
}

// With the prefix "mem:", "mem:/Data/A.txt/" loses the prefix, then the slashes at both ends, and
// becomes "data/a.txt". A path without the prefix is treated as already relative, and null gives
// the root's empty key.
EngineString MemoryFileSystem::KeyOf(const char* path) const
{
    if (path == nullptr)
        path = "";
    const char* found = m_Prefix.empty() ? nullptr : strstr(path, m_Prefix.c_str());
    const char* rest = found != nullptr ? found + m_Prefix.size() : path;
    while (*rest == '/')
        ++rest;
    EngineString key = StripTrailingSlash(rest);
    ToLowerInPlace(key);
    return key;
}

bool MemoryFileSystem::IsChildKey(const EngineString& key, const EngineString& parent)
{
    if (parent.empty())
        return !key.empty();
    // For the parent "a", "a/b" and "a/b/c" match but "ab" does not, as the character after the
    // parent must be "/". The size test comes first so that this index is in range.
    return key.size() > parent.size() && key.compare(0, parent.size(), parent) == 0 && key[parent.size()] == '/';
}

// The caller holds m_Mutex, and the pointer is good only while it does: Delete or Move on another
// thread may free the node.
MemoryFileSystem::Node* MemoryFileSystem::FindNode(const EngineString& key)
{
    NodeMap::iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? it->second : nullptr;
}

// An existing node is returned whatever its kind, so callers that need a file must still check its
// data. Missing parent directories are not created.
MemoryFileSystem::Node* MemoryFileSystem::CreateNode(const EngineString& key, bool isFile)
{
    MutexAutoLock lock(m_Mutex);
    if (Node* existing = FindNode(key))
        return existing;
    Node* node = KEMRA_NEW(Node, kMemFile)();
    node->data = isFile ? KEMRA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MemoryFile::kDefaultBlockSize)
                        : nullptr;
    node->modified.Clear();
    node->lockState = kUnlocked;
    m_Nodes[key] = node;
    return node;
}

// Drops only the node's own reference, so data that an open file still refers to outlives the
// node. `it` is invalid afterwards.
void MemoryFileSystem::FreeNode(NodeMap::iterator it)
{
    Node* node = it->second;
    if (node->data != nullptr)
        node->data->ReleaseData();
    KEMRA_DELETE(node, kMemFile);
    m_Nodes.erase(it);
}

int MemoryFileSystem::GetLockState(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    Node* node = FindNode(KeyOf(path));
    return node != nullptr ? node->lockState : 0;
}

// ---- Opening and the open file ----

bool MemoryFileSystem::Open(VfsEntry& entry, FilePermission mode, int)
{
    EngineString key = KeyOf(entry.Path());
    MemoryFile* file = nullptr;
    {
        MutexAutoLock lock(m_Mutex);
        if (mode == kReadPermission)
        {
            Node* node = FindNode(key);
            if (node != nullptr && !(node->data != nullptr && node->lockState == kLockedForWriting))
            {
                node->lockState = kLockedForReading;
                file = KEMRA_NEW(MemoryFile, kMemFile)(kMemFile, node->data, kReadPermission);
            }
        }
        else if (mode == kWritePermission || mode == kReadWritePermission || mode == kAppendPermission)
        {
            Node* node = CreateNode(key, true);
            // A directory at this key or another writer refuses the open; a reader's mark does
            // not, and is replaced by the writer's.
            if (node->data != nullptr && node->lockState != kLockedForWriting)
            {
                node->lockState = kLockedForWriting;
                file = KEMRA_NEW(MemoryFile, kMemFile)(kMemFile, node->data, mode);
                bool prepared = true;
                // Write mode empties the file and append moves to its end; read-write leaves the
                // contents as they are.
                if (mode == kWritePermission)
                    prepared = file->SetLength(0);
                else if (mode == kAppendPermission)
                    prepared = file->Seek(0, kSeekEnd);
                if (!prepared)
                    file->Close();
            }
        }
    }
    return file != nullptr && AdoptOpenedFile(entry, this, file);
}

bool MemoryFileSystem::Close(VfsEntry& entry)
{
    // The file goes first, because its reference must be dropped before the count below is read.
    if (!DestroyOpenedFile(entry))
        return false;
    MutexAutoLock lock(m_Mutex);
    Node* node = FindNode(KeyOf(entry.Path()));
    // A count of 1 means only the node still holds the data. With two readers open, the first
    // close leaves the other's reference, so the mark stays until the second. The node may also be
    // gone, deleted while the file was open.
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->lockState = kUnlocked;
    return true;
}

uint64_t MemoryFileSystem::GetSize(VfsEntry& entry)
{
    if (IFile* file = FileOf(entry))
        return file->GetSize();
    MutexAutoLock lock(m_Mutex);
    Node* node = FindNode(KeyOf(entry.Path()));
    return node != nullptr && node->data != nullptr ? node->data->GetSize() : 0;
}

// ---- Paths ----

bool MemoryFileSystem::IsHandled(const char* path)
{
    return PathBeginsWithPrefix(path, m_Prefix.c_str());
}

bool MemoryFileSystem::HasNode(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    return FindNode(KeyOf(path)) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    return FindLastPathComponent(path);
}

bool MemoryFileSystem::IsDir(VfsEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    Node* node = FindNode(KeyOf(entry.Path()));
    return node != nullptr && node->data == nullptr;
}

FileDateTime MemoryFileSystem::GetLastModified(VfsEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    Node* node = FindNode(KeyOf(entry.Path()));
    if (node != nullptr)
        return node->modified;
    FileDateTime zero;
    zero.Clear();
    return zero;
}

bool MemoryFileSystem::IsLocked(VfsEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    Node* node = FindNode(KeyOf(entry.Path()));
    return node != nullptr && node->data != nullptr && node->lockState == kLockedForWriting;
}

bool MemoryFileSystem::CreateAsFile(VfsEntry& entry)
{
    EngineString key = KeyOf(entry.Path());
    MutexAutoLock lock(m_Mutex);
    // CreateNode would hand back an existing node without saying so, so duplicates are caught
    // first, under the same hold of the lock.
    if (FindNode(key) != nullptr)
        return false;
    CreateNode(key, true);
    return true;
}

bool MemoryFileSystem::CreateAsDir(VfsEntry& entry)
{
    const char* path = entry.Path();
    if (path[0] == '/' && path[1] != '/')
        ++path;
    EngineString key = KeyOf(path);
    MutexAutoLock lock(m_Mutex);
    if (FindNode(key) != nullptr)
        return false;
    CreateNode(key, false);
    return true;
}

bool MemoryFileSystem::Delete(VfsEntry& entry, bool recursive)
{
    EngineString key = KeyOf(entry.Path());
    if (key.empty())
        return false;
    MutexAutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        NodeMap::iterator child = std::next(it);
        if (!recursive && child != m_Nodes.end() && IsChildKey(child->first, key))
            return false;
        while (child != m_Nodes.end() && IsChildKey(child->first, key))
        {
            // The successor is taken before FreeNode erases the child; std::map leaves `it` and
            // `next` valid.
            NodeMap::iterator next = std::next(child);
            FreeNode(child);
            child = next;
        }
    }
    FreeNode(it);
    return true;
}

bool MemoryFileSystem::Lock(VfsEntry&, int)
{
    MutexAutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::SyncEntry(VfsEntry&)
{
    MutexAutoLock lock(m_Mutex);
    return false;
}

// Moves files only, by handing the data to the destination node, so no bytes are copied.
bool MemoryFileSystem::Move(VfsEntry& source, VfsEntry& destination)
{
    EngineString sourceKey = KeyOf(source.Path());
    EngineString destinationKey = KeyOf(destination.Path());
    if (sourceKey.empty())
        return false;
    MutexAutoLock lock(m_Mutex);
    NodeMap::iterator from = m_Nodes.find(sourceKey);
    if (from == m_Nodes.end() || from->second->data == nullptr)
        return false;
    Node* target = FindNode(destinationKey);
    if (target != nullptr)
    {
        // Moving a file onto itself must stop here: the code below would release the data and then
        // free the node it had just filled.
        if (target->data == nullptr || target->lockState == kLockedForWriting || target == from->second)
            return false;
        target->data->ReleaseData();
    }
    else
    {
        // Made as a directory to avoid allocating data that the next step would replace; taking
        // the source's data turns it into a file. Inserting leaves `from` valid.
        target = CreateNode(destinationKey, false);
    }
    target->data = from->second->data;
    // The reference passes to the destination.
    from->second->data = nullptr;
    KEMRA_DELETE(from->second, kMemFile);
    m_Nodes.erase(from);
    return true;
}

// False means no node has the key; an empty directory gives true. Entries are appended, and
// `listing` is not cleared.
bool MemoryFileSystem::Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int*,
    uint32_t flags)
{
    const bool absolute = IsAbsolute(entry.Path());
    const EngineString key = ListedDirectoryKey(KeyOf(entry.Path()));
    MutexAutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    // Where a child's own name starts. For "data" it is 5, so "data/a.txt" has no further "/" and
    // is listed, while "data/x/b.txt" has one at 6 and is passed over unless the listing is
    // recursive.
    size_t childStart = key.empty() ? 0 : key.size() + 1;
    for (++it; it != m_Nodes.end() && IsChildKey(it->first, key); ++it)
    {
        if (!recursive && it->first.find('/', childStart) != EngineString::npos)
            continue;
        FileEntryInfo info = ListedEntry(it->first, absolute);
        info.m_IsDirectory = it->second->data == nullptr;
        info.m_Modified = it->second->modified;
        const char* name = strrchr(info.m_Path, '/');
        name = name != nullptr ? name + 1 : info.m_Path;
        // Memory nodes are never hidden: the hidden-name bits drop nothing,
        // the visible-name bits drop every file or directory.
        bool excluded = ((flags & kEnumerateSkipVisibleFiles) && !info.m_IsDirectory) ||
                        ((flags & kEnumerateSkipVisibleDirectories) && info.m_IsDirectory) ||
                        IsExcludedFromListing(name, info.m_IsDirectory,
                            flags & (kEnumerateSkipVersionControl | kEnumerateSkipTemporaryFiles));
        if (excluded)
            continue;
        listing.push_back(info);
    }
    return true;
}

bool MemoryFileSystem::Exists(VfsEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    return FindNode(KeyOf(entry.Path())) != nullptr;
}

namespace
{
FileSystemHandler* CreateMemoryFileSystem()
{
    return KEMRA_NEW(MemoryFileSystem, kMemFile)("mem:/");
}

void DestroyMemoryFileSystem(FileSystemHandler* handler)
{
    KEMRA_DELETE(static_cast<MemoryFileSystem*>(handler), kMemFile);
}

// Static storage, since SetMemoryFileSystemFactory keeps the pointer it is given rather than a
// copy.
const MemoryFileSystemFactory kMemoryFileSystemFactory = {CreateMemoryFileSystem, DestroyMemoryFileSystem};
}

const MemoryFileSystemFactory& GetMemoryFileSystemFactory()
{
    return kMemoryFileSystemFactory;
}
