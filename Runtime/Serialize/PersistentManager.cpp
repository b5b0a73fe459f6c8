/*
 * Maps serialized files and the objects in them to instance IDs and back, and opens the files on
 * demand. A path becomes a file index, which selects its name, its stream slot and two tables that
 * translate between the file's own numbering of other files and the global indices. GetStream
 * resolves the path, opens the file and fills those tables; lookups by instance ID pass through
 * the remapper first. Methods that take the main lock may call one another because it is
 * recursive, while helpers such as GetStream and CloseSlot take no lock themselves. The global
 * manager at the end is tied to the object model through hooks.
 */
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Serialize/LoadSceneOperation.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

namespace
{
constexpr size_t kSerializedFileCacheBlockSize = 7168;

PersistentManager* s_PersistentManager = nullptr;

bool IsBuiltinResourcePath(const EngineString& path)
{
    return path == "library/kemra default resources" || path == "library/kemra editor resources";
}

}

namespace
{

// Hooks for the object model.
Object* HookLoadObject(int32_t instanceID)
{
    // Like the hooks below, this one can be called while no manager exists and then answers with a
    // null, false or zero result.
    return s_PersistentManager != nullptr ? s_PersistentManager->LoadObject(instanceID) : nullptr;
}
Object* HookReadObjectThreaded(int32_t instanceID)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->ReadObjectThreaded(instanceID) : nullptr;
}
Object* HookFindObjectBeingLoaded(int32_t instanceID)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->FindObjectBeingLoaded(instanceID) : nullptr;
}
bool HookIsObjectAvailable(int32_t instanceID)
{
    return s_PersistentManager != nullptr && s_PersistentManager->IsObjectAvailable(instanceID);
}
void HookMakeObjectUnpersistent(int32_t instanceID, int record)
{
    if (s_PersistentManager != nullptr)
        s_PersistentManager->MakeObjectUnpersistent(instanceID, record);
}
LocalSerializedObjectIdentifier HookInstanceIDToLocalIdentifier(int32_t instanceID)
{
    if (s_PersistentManager == nullptr)
        return LocalSerializedObjectIdentifier{0, 0};
    return s_PersistentManager->InstanceIDToLocalIdentifier(instanceID);
}
int32_t HookLocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->LocalIdentifierToInstanceID(identifier) : 0;
}
}

// The index -1 means that no file is being loaded or written. The identifier conversions test for
// it and then return a null reference.
PersistentManager::PersistentManager()
    : m_Remapper(KEMRA_NEW(Remapper, kMemSerialization)())
    , m_CacheCount(2)
    , m_LoadingFileIndex(-1)
    , m_WritingFileIndex(-1)
    , m_WritingExternals(nullptr)
    , m_Mutex(kPersistentMainLock)
    , m_LoadingMutex(kPersistentLoadingLock)
    , m_LoadingTable(kMemSerialization)
{
    RegisterTypeTreeConversions();
}

// Closing a slot with deleteRecord set also frees its list of destroyed objects, which the slot
// holds through a raw pointer.
PersistentManager::~PersistentManager()
{
    {
        CheckedPersistentAutoLock lock(m_Mutex);
        // Objects that were produced but never integrated belong to no one else.
        for (const auto& entry : m_LoadingTable)
            Object::DestroyMemory(entry.object);
        m_LoadingTable.Clear();
        for (size_t i = 0; i < m_Streams.size(); ++i)
            CloseSlot((int)i, true);
        KEMRA_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
        ClearTypeTreeConverters();
    }
}

void PersistentManager::Lock()
{
    m_Mutex.Lock();
}

void PersistentManager::Unlock()
{
    m_Mutex.Unlock();
}

// InsertPathNameImpl calls this once for each new path, so that one file index fits the streams,
// both tables and the name lists. Leaving out one of the pushes would shift the entries of the
// files that follow.
void PersistentManager::AddFileIndexTables()
{
    m_Streams.push_back(StreamSlot());
    m_GlobalToLocal.push_back(IndexMap());
    m_LocalToGlobal.push_back(IndexMap());
}

// A remap comes first, looked up under the path as first given and then lower-cased; its target is
// returned without the relative-path test further down. Without a remap, a name that came from a
// file must pass CheckRelativePathName, which returns null for an acceptable path. On false,
// physicalPath is left as it was.
bool PersistentManager::ResolvePhysicalPath(int fileIndex, EngineString& physicalPath)
{
    EngineString path = PathIDToPathName(fileIndex);
    if (path.empty())
        return false;
    const char* remapped = FindPathRemap(path.c_str());
    // Files are one by their lower-cased names, and the built-in remaps are
    // keyed so, while the path list keeps the case first given.
    if (remapped == nullptr)
    {
        EngineString lowered = path;
        ToLowerInPlace(lowered);
        remapped = FindPathRemap(lowered.c_str());
    }
    if (remapped != nullptr)
    {
        physicalPath = remapped;
        return true;
    }
    // Names that files give are relative to the player data; refuse the rest.
    if (IsPathFromFile(fileIndex) && CheckRelativePathName(path) != nullptr)
    {
        LogError(FormatString("The file '%s' named by a serialized file lies outside the player data; it is not opened.",
            path.c_str()));
        return false;
    }
    physicalPath = VirtualFileSystem::ToAbsolutePath(path.c_str());
    return true;
}

// Opens the file at first use and returns the slot in either case, so callers must test its stream
// for null. The index must be in range, as it is not checked here. A failed open leaves the stream
// null, and the next call tries again.
StreamSlot& PersistentManager::GetStream(int fileIndex)
{
    StreamSlot& slot = m_Streams[(size_t)fileIndex];
    if (slot.stream != nullptr)
        return slot;
    EngineString physicalPath;
    if (!ResolvePhysicalPath(fileIndex, physicalPath) || !IsFileCreated(physicalPath.c_str()))
        return slot;
    const uint32_t options = IsBuiltinResourcePath(PathIDToPathName(fileIndex)) ? kSerializedFileBuiltinResourceOption : 0;

    ResourceImageGroup images;
    const char* extensions[kResourceImageCount] = {"resG", "res", "resS"};
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        // "resS" files are streamed by their users, never read whole here.
        if (i == 2)
            continue;
        // For a physical path "data/level0" this tries "data/level0.resG" and "data/level0.res".
        // Both are optional: a side file that is absent or not valid leaves its entry in the group
        // unset.
        EngineString sidePath = physicalPath + "." + extensions[i];
        if (IsFileCreated(sidePath.c_str()))
        {
            ResourceImage* image = KEMRA_NEW(ResourceImage, kMemResource)(sidePath.c_str());
            if (image->IsValid())
                images.images[i] = image;
            else
                KEMRA_DELETE(image, kMemResource);
        }
    }

    SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
    // Zero means success. The result is kept in the slot, not in a local, because
    // GetLoadErrorMessage turns it into text later.
    slot.loadResult = file->InitializeRead(physicalPath.c_str(), images, kSerializedFileCacheBlockSize, m_CacheCount,
        options, 0, -1);
    if (slot.loadResult != 0)
    {
        file->Release();
        return slot;
    }
    // The stream must be in the slot before the tables are built, since BuildExternalFileTables
    // fetches it from there.
    slot.stream = file;
    BuildExternalFileTables(fileIndex);
    return slot;
}

// Local index 0 stands for the file itself and external i for local index i + 1. If the externals
// at positions 0 and 1 have the global indices 7 and 9, local 1 leads to 7 and local 2 to 9, and
// globalToLocal holds the way back.
void PersistentManager::BuildExternalFileTables(int fileIndex)
{
    SerializedFile& file = *m_Streams[(size_t)fileIndex].stream;
    IndexMap& globalToLocal = m_GlobalToLocal[(size_t)fileIndex];
    IndexMap& localToGlobal = m_LocalToGlobal[(size_t)fileIndex];
    for (size_t i = 0; i < file.GetExternalRefCount(); ++i)
    {
        const FileIdentifier& identifier = file.GetExternalRef(i);
        // Looked up without creating, because InsertPathName with create set would clear the
        // path's from-file mark. Only a path first met here gets the mark; a known one keeps the
        // state it has.
        const bool known = InsertPathName(identifier.pathName.c_str(), false) != -1;
        int global = InsertFileIdentifier(identifier, true);
        if (!known)
            MarkPathFromFile(global, true);
        globalToLocal[global] = (int)i + 1;
        localToGlobal[(int)i + 1] = global;
    }
    // Written after the externals, so that an external entry naming this same file cannot take the
    // place of local index 0.
    globalToLocal[fileIndex] = 0;
    localToGlobal[0] = fileIndex;
}

// The file index and the remapper's instance IDs outlive the stream, so GetStream can reopen the
// file and its objects keep their IDs. With deleteRecord false the list of destroyed objects stays
// too, and those objects remain unavailable after the file is opened again.
void PersistentManager::CloseSlot(int fileIndex, bool deleteRecord)
{
    StreamSlot& slot = m_Streams[(size_t)fileIndex];
    if (slot.stream != nullptr)
    {
        slot.stream->Release();
        slot.stream = nullptr;
    }
    if (deleteRecord && slot.destroyed != nullptr)
    {
        KEMRA_DELETE(slot.destroyed, kMemSerialization);
        slot.destroyed = nullptr;
    }
    // The tables follow the external list of the stream just closed; opening the file again fills
    // them anew.
    m_GlobalToLocal[(size_t)fileIndex].clear();
    m_LocalToGlobal[(size_t)fileIndex].clear();
}

SerializedFile* PersistentManager::GetSerializedFileByPath(const char* path)
{
    int index = InsertPathName(path, true);
    return index == -1 ? nullptr : GetStream(index).stream;
}

bool PersistentManager::IsStreamLoaded(const char* path)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    // Looks the path up without creating it and reads the slot directly, so that asking neither
    // registers a path nor opens a file.
    int index = InsertPathName(path, false);
    return index != -1 && m_Streams[(size_t)index].stream != nullptr;
}

int32_t PersistentManager::GetInstanceIDFromPathAndFileID(const char* path, int64_t pathID)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    return m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier{InsertPathName(path, true), pathID});
}

// Succeeds only when no other block is active and the file has no instance IDs yet; otherwise the
// remapper is left without a new block. EndInstanceIDBlock must follow before another block can
// begin.
bool PersistentManager::BeginInstanceIDBlock(const char* path, int64_t highestPathID)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    if (m_Remapper->IsPresetBlockActive())
        return false;
    const int index = InsertPathName(path, true);
    std::vector<int32_t> known;
    m_Remapper->GetInstanceIDsOfFile(index, known);
    int32_t firstID = 0;
    return known.empty() && m_Remapper->SetupPresetBlock(index, highestPathID, firstID);
}

void PersistentManager::EndInstanceIDBlock()
{
    CheckedPersistentAutoLock lock(m_Mutex);
    m_Remapper->ClearPresetBlock();
}

// Returns the file only if the index is in range, the file opens, it contains the object and the
// object is not on the slot's destroyed list. The range test also catches the -1 of a failed path
// lookup. The call may open the file.
SerializedFile* PersistentManager::GetSerializedFileIfObjectAvailable(int fileIndex, int64_t pathID)
{
    if (fileIndex < 0 || (size_t)fileIndex >= m_Streams.size())
        return nullptr;
    StreamSlot& slot = GetStream(fileIndex);
    if (slot.stream == nullptr || !slot.stream->HasObject(pathID))
        return nullptr;
    if (slot.destroyed != nullptr && std::find(slot.destroyed->begin(), slot.destroyed->end(), pathID) != slot.destroyed->end())
        return nullptr;
    return slot.stream;
}

int PersistentManager::GetClassIDFromPathAndFileID(const char* path, int64_t pathID)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    SerializedFile* file = GetSerializedFileIfObjectAvailable(InsertPathName(path, true), pathID);
    return file != nullptr ? file->GetClassID(pathID) : -1;
}

SerializedFile* PersistentManager::GetSerializedFileOfObject(int32_t instanceID, SerializedObjectIdentifier& identifier)
{
    if (!m_Remapper->InstanceIDToSerializedObject(instanceID, identifier))
        return nullptr;
    return GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
}

int PersistentManager::GetClassIDFromInstanceID(int32_t instanceID)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    SerializedFile* file = GetSerializedFileOfObject(instanceID, identifier);
    return file != nullptr ? file->GetClassID(identifier.localIdentifierInFile) : -1;
}

bool PersistentManager::InstanceIDToSerializedObjectLocked(int32_t instanceID, SerializedObjectIdentifier& out)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObject(instanceID, out);
}

// Creates no object, though it may open the file to learn the class. An abstract or unregistered
// class counts as unavailable, because no object of it could be made.
bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    int classID = GetClassIDFromInstanceID(instanceID);
    if (classID == -1)
        return false;
    const ClassRTTI* rtti = ClassIDToRTTI(classID);
    return rtti != nullptr && !rtti->isAbstract;
}

void PersistentManager::ListFileIDs(const char* path, std::vector<int64_t>& out)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    int index = InsertPathName(path, true);
    if (index == -1)
        return;
    ListFileObjects(GetStream(index), out, nullptr);
}

// Appends the file's objects, then drops the destroyed ones in place, looking only at the entries
// added here. If infos is given, it must have the same length as pathIDs on entry, as one position
// serves both. With 2 entries before and 10, 11 and 12 appended, a destroyed 11 is skipped, 12
// moves to position 3 and both lists end with 4 entries.
void PersistentManager::ListFileObjects(
    const StreamSlot& slot, std::vector<int64_t>& pathIDs, dynamic_array<const ObjectInfo*>* infos)
{
    if (slot.stream == nullptr)
        return;
    const size_t first = pathIDs.size();
    slot.stream->ListCreatableObjects(pathIDs, infos);
    if (slot.destroyed == nullptr || slot.destroyed->empty())
        return;
    size_t kept = first;
    for (size_t i = first; i < pathIDs.size(); ++i)
    {
        if (std::find(slot.destroyed->begin(), slot.destroyed->end(), pathIDs[i]) != slot.destroyed->end())
            continue;
        pathIDs[kept] = pathIDs[i];
        if (infos != nullptr)
            (*infos)[kept] = (*infos)[i];
        ++kept;
    }
    pathIDs.resize(kept);
    if (infos != nullptr)
        infos->resize_uninitialized(kept);
}

void PersistentManager::GetAllFileIDs(const char* path, std::vector<int64_t>& pathIDs, std::vector<int>& classIDs)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    size_t first = pathIDs.size();
    ListFileIDs(path, pathIDs);
    SerializedFile* file = GetSerializedFileByPath(path);
    // The file needs no null test: ListFileIDs adds nothing unless the stream is open, so without
    // a file this loop does not run.
    for (size_t i = first; i < pathIDs.size(); ++i)
        classIDs.push_back(file->GetClassID(pathIDs[i]));
}

void PersistentManager::CollectInstanceIDsOfFile(const char* path, std::set<int32_t>& out)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    if (index == -1)
        return;
    std::vector<int32_t> ids;
    m_Remapper->GetInstanceIDsOfFile(index, ids);
    // The registry lock comes after the main lock, as the lock order demands, and is held over the
    // whole loop. Only IDs whose object is in memory are reported.
    Object::LockRegistry();
    for (int32_t id : ids)
    {
        if (Object::IDToPointer(id) != nullptr)
            out.insert(id);
    }
    Object::UnlockRegistry();
}

// Only the remapper forgets the file. Its path, its index and an open stream stay, so a later
// lookup generates new instance IDs for its objects.
bool PersistentManager::RemoveFileMappings(const char* path)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    if (index == -1)
        return false;
    m_Remapper->RemoveFile(index);
    return true;
}

// Cuts the tie between an instance ID and its file. An object in memory that is not persistent is
// left alone, but an ID without an object still loses its mapping. With record set to 1 the object
// is also noted as destroyed, so that its file no longer offers it.
void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int record)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    CheckedPersistentAutoLock lock(m_Mutex);
    if (record == 1)
    {
        // The identifier must be fetched before RemoveInstanceID drops the mapping. GetStream may
        // open the file for this; if it cannot, nothing is recorded.
        SerializedObjectIdentifier identifier;
        if (m_Remapper->InstanceIDToSerializedObject(instanceID, identifier) && identifier.serializedFileIndex != -1)
        {
            StreamSlot& slot = GetStream(identifier.serializedFileIndex);
            if (slot.stream != nullptr)
            {
                if (slot.destroyed == nullptr)
                    slot.destroyed = KEMRA_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
                slot.destroyed->push_back(identifier.localIdentifierInFile);
            }
        }
    }
    m_Remapper->RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(0);
}

int32_t PersistentManager::LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    return LocalIdentifierToInstanceIDInFile(m_LoadingFileIndex, identifier);
}

// Translates a reference as the given file stores it. Path ID 0 and a local file index that is not
// in the table both give instance ID 0. If local index 2 of file 4 stands for global index 9, the
// reference {2, 15} read from file 4 becomes the ID of object 15 in file 9, generated now if it
// has none.
int32_t PersistentManager::LocalIdentifierToInstanceIDInFile(int fileIndex, const LocalSerializedObjectIdentifier& identifier)
{
    if (identifier.localIdentifierInFile == 0 || fileIndex < 0 || (size_t)fileIndex >= m_Streams.size())
        return 0;
    int global = fileIndex;
    if (identifier.localSerializedFileIndex != 0)
    {
        const IndexMap& table = m_LocalToGlobal[(size_t)fileIndex];
        IndexMap::const_iterator found = table.find(identifier.localSerializedFileIndex);
        if (found == table.end())
            return 0;
        global = found->second;
    }
    return m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier{global, identifier.localIdentifierInFile});
}

// Translates an instance ID into a reference for the file being written. This is more than a
// lookup: the first reference to another file adds that file to the externals, either to the list
// given to SetWritingFile or, without one, to the open stream.
LocalSerializedObjectIdentifier PersistentManager::InstanceIDToLocalIdentifier(int32_t instanceID)
{
    LocalSerializedObjectIdentifier result = {0, 0};
    if (instanceID == 0)
        return result;
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObject(instanceID, identifier))
    {
        // Warned about only during writing, where the reference is lost; at other times the null
        // result is returned silently.
        if (m_WritingFileIndex != -1)
            LogWarning(FormatString("The object with instance ID %d lives in no file; its reference is written as null.",
                instanceID));
        return result;
    }
    if (m_WritingFileIndex < 0 || (size_t)m_WritingFileIndex >= m_Streams.size())
    {
        // No file is being written: there is no table to convert into.
        LogError(FormatString("Instance ID %d cannot be converted to a file identifier: no file is being written.", instanceID));
        return result;
    }
    const int writing = m_WritingFileIndex;
    IndexMap& globalToLocal = m_GlobalToLocal[(size_t)writing];
    IndexMap::const_iterator found = globalToLocal.find(identifier.serializedFileIndex);
    if (found != globalToLocal.end())
        return LocalSerializedObjectIdentifier{found->second, identifier.localIdentifierInFile};

    FileIdentifier external = PathIDToFileIdentifier(identifier.serializedFileIndex);
    int count = 0;
    if (m_WritingExternals != nullptr)
    {
        m_WritingExternals->push_back(external);
        count = (int)m_WritingExternals->size();
    }
    else if (m_Streams[(size_t)writing].stream != nullptr)
    {
        m_Streams[(size_t)writing].stream->AddExternalRef(external);
        count = (int)m_Streams[(size_t)writing].stream->GetExternalRefCount();
    }
    else
    {
        LogError(FormatString("Instance ID %d cannot be converted to a file identifier: no file is being written.", instanceID));
        return result;
    }
    // Externals are numbered from 1, so the count after the append is the new file's local index:
    // after two externals, the next file gets 3. Entering it in both tables lets later references
    // find 3 instead of appending the file again.
    globalToLocal[identifier.serializedFileIndex] = count;
    m_LocalToGlobal[(size_t)writing][count] = identifier.serializedFileIndex;
    return LocalSerializedObjectIdentifier{count, identifier.localIdentifierInFile};
}

// Must run before references are converted for a file, as it resets that file's tables to the
// externals given. The list is borrowed and grows during conversion, so it has to live until the
// next call replaces or clears it. An index out of range, such as -1, ends writing.
void PersistentManager::SetWritingFile(int fileIndex, std::vector<FileIdentifier>* externals)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    m_WritingFileIndex = fileIndex;
    m_WritingExternals = externals;
    if (fileIndex < 0 || (size_t)fileIndex >= m_Streams.size())
    {
        m_WritingFileIndex = -1;
        m_WritingExternals = nullptr;
        return;
    }
    IndexMap& globalToLocal = m_GlobalToLocal[(size_t)fileIndex];
    IndexMap& localToGlobal = m_LocalToGlobal[(size_t)fileIndex];
    globalToLocal.clear();
    localToGlobal.clear();
    globalToLocal[fileIndex] = 0;
    localToGlobal[0] = fileIndex;
    if (externals == nullptr)
        return;
    for (size_t i = 0; i < externals->size(); ++i)
    {
        int global = InsertFileIdentifier((*externals)[i], true);
        // Files already listed keep their positions, so references written with these local
        // indices stay valid.
        globalToLocal[global] = (int)i + 1;
        localToGlobal[(int)i + 1] = global;
    }
}

// Opens a file under a logical name from a physical path, offset and length that the caller
// chooses. Remaps and side files are not looked up. It fails if the name has an open stream, if
// the physical file does not exist or if reading its header fails.
bool PersistentManager::LoadExternalStream(
    const char* pathName, const char* physicalPath, uint32_t options, int64_t start, int64_t length)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    int index = InsertPathName(pathName, true);
    StreamSlot& slot = m_Streams[(size_t)index];
    if (slot.stream != nullptr)
    {
        LogError("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(physicalPath))
        return false;
    SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
    slot.loadResult = file->InitializeRead(physicalPath, ResourceImageGroup(), kSerializedFileCacheBlockSize, m_CacheCount,
        options, start, length);
    if (slot.loadResult != 0)
    {
        file->Release();
        return false;
    }
    // The mark makes UnloadUnusedStreams pass over this stream. GetStream could not be relied on
    // to bring it back, as it opens the resolved logical name with offset 0 and not this path and
    // range.
    file->SetIsExternalStream(true);
    slot.stream = file;
    BuildExternalFileTables(index);
    // The set has a mutex of its own so that IsExternalStream can answer without waiting for the
    // main lock. It is taken inside the main lock here and in UnloadStream, so code holding it
    // must not request the main lock.
    MutexAutoLock externalLock(m_ExternalMutex);
    m_ExternalStreams.insert(EngineString(pathName));
    return true;
}

bool PersistentManager::IsExternalStream(const char* path)
{
    MutexAutoLock externalLock(m_ExternalMutex);
    return m_ExternalStreams.count(EngineString(path)) != 0;
}

// Does nothing when the path is unknown or its stream is closed. In that case a list of destroyed
// objects also stays, even with deleteRecord set.
void PersistentManager::UnloadStream(const char* path, bool deleteRecord)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    if (index == -1 || m_Streams[(size_t)index].stream == nullptr)
        return;
    CloseSlot(index, deleteRecord);
    MutexAutoLock externalLock(m_ExternalMutex);
    m_ExternalStreams.erase(EngineString(path));
}

void PersistentManager::UnloadUnusedStreams()
{
    CheckedPersistentAutoLock lock(m_Mutex);
    int closed = 0;
    int open = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamSlot& slot = m_Streams[i];
        if (slot.stream == nullptr)
            continue;
        // External streams and files with destroyed objects stay open; GetStream reopens the
        // others when they are next needed. With 5 open files, one of them external and another
        // with a destroyed object, 3 are closed and 2 reported as still loaded.
        const bool keep = slot.stream->IsExternalStream() || (slot.destroyed != nullptr && !slot.destroyed->empty());
        if (keep)
        {
            ++open;
            continue;
        }
        CloseSlot((int)i, false);
        ++closed;
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, open);
}

// Describes the last attempt to open the file and does not make one itself. GetStream returns
// before setting a result when the file does not exist, so a missing file brings no message of its
// own.
EngineString PersistentManager::GetLoadErrorMessage(const char* path)
{
    int index = InsertPathName(path, true);
    int result = index == -1 ? 0 : m_Streams[(size_t)index].loadResult;
    if (result == 1)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of "
                            "Kemra supports.",
            path);
    if (result == -1)
        return FormatString("Unknown error occurred while loading '%s'.", path);
    return EngineString();
}

// ---------------------------------------------------------------------------
// Path names.

PathNamePersistentManager::PathNamePersistentManager() {}

PathNamePersistentManager::~PathNamePersistentManager() {}

int PathNamePersistentManager::InsertFileIdentifier(const FileIdentifier& identifier, bool create)
{
    // Bypasses InsertPathName, which would clear the from-file mark of a name that was only read
    // from a file.
    return InsertPathNameImpl(identifier.pathName.c_str(), create);
}

int PathNamePersistentManager::InsertPathName(const char* path, bool create)
{
    int index = InsertPathNameImpl(path, create);
    // The engine itself names this path: it is trusted from now on.
    if (create && index != -1)
        m_PathFromFile[(size_t)index] = false;
    return index;
}

// Paths are matched lower-cased, but the first spelling is stored: once "Level0" has index 3,
// "level0" also gives 3 and PathIDToPathName(3) gives "Level0". A null path counts as the empty
// one. The result is -1 only for an unknown path with create false.
int PathNamePersistentManager::InsertPathNameImpl(const char* path, bool create)
{
    EngineString lower = ToLowerString(path != nullptr ? path : "");
    std::map<EngineString, int>::const_iterator found = m_IndexByLowerPath.find(lower);
    if (found != m_IndexByLowerPath.end())
        return found->second;
    if (!create)
        return -1;
    int index = (int)m_PathNames.size();
    m_IndexByLowerPath[lower] = index;
    m_PathNames.push_back(EngineString(path != nullptr ? path : ""));
    m_PathFromFile.push_back(false);
    AddFileIndexTables();
    return index;
}

// An index out of range, such as -1, gives an empty name, which ResolvePhysicalPath treats as a
// failure.
EngineString PathNamePersistentManager::PathIDToPathName(int fileIndex)
{
    if (fileIndex < 0 || (size_t)fileIndex >= m_PathNames.size())
        return EngineString();
    return m_PathNames[(size_t)fileIndex];
}

FileIdentifier PathNamePersistentManager::PathIDToFileIdentifier(int fileIndex)
{
    FileIdentifier identifier;
    identifier.pathName = PathIDToPathName(fileIndex);
    return identifier;
}

// A null or empty target removes the remap. Keys keep the case they are given, so a lower-cased
// key serves different spellings of a path through the second lookup in ResolvePhysicalPath.
void PathNamePersistentManager::SetPathRemap(const char* path, const char* physicalPath)
{
    if (physicalPath == nullptr || physicalPath[0] == 0)
    {
        m_PathRemap.erase(EngineString(path));
        return;
    }
    m_PathRemap.insert(std::make_pair(EngineString(path), EngineString(physicalPath)));
}

bool PathNamePersistentManager::IsPathFromFile(int fileIndex)
{
    return fileIndex >= 0 && (size_t)fileIndex < m_PathFromFile.size() && m_PathFromFile[(size_t)fileIndex];
}

void PathNamePersistentManager::MarkPathFromFile(int fileIndex, bool fromFile)
{
    if (fileIndex >= 0 && (size_t)fileIndex < m_PathFromFile.size())
        m_PathFromFile[(size_t)fileIndex] = fromFile;
}

// The returned pointer belongs to the map entry and is valid only while that remap exists;
// ResolvePhysicalPath copies the text at once.
const char* PathNamePersistentManager::FindPathRemap(const char* path)
{
    std::map<EngineString, EngineString>::const_iterator found = m_PathRemap.find(EngineString(path));
    return found != m_PathRemap.end() ? found->second.c_str() : nullptr;
}

// ---------------------------------------------------------------------------
// The global manager.

PersistentManager& GetPersistentManager()
{
    // Valid only between CreatePersistentManager and CleanupPersistentManager; code that may run
    // outside that span uses GetPersistentManagerPtr and tests for null.
    return *s_PersistentManager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

static void InstallPersistentManagerHooks(bool install)
{
    // Static storage, because the object model is handed the table's address and the table must
    // outlive this call.
    static const PersistentManagerHooks kHooks = {HookLoadObject, HookReadObjectThreaded, HookFindObjectBeingLoaded,
        HookIsObjectAvailable, HookMakeObjectUnpersistent, HookInstanceIDToLocalIdentifier,
        HookLocalIdentifierToInstanceID};
    SetPersistentManagerHooks(install ? &kHooks : nullptr);
}

// A second call changes nothing. The pointer is set before the hooks are installed, so a hook
// called from then on finds the manager.
void CreatePersistentManager()
{
    if (s_PersistentManager != nullptr)
        return;
    s_PersistentManager = KEMRA_NEW(PathNamePersistentManager, kMemManager)();
    InstallPersistentManagerHooks(true);
    InstallSceneLoadHooks();
}

// Undoes the creation in reverse order: the hooks go first, so that neither the scene manager nor
// the object model calls through them into a manager being destroyed. The async read manager is
// destroyed even if no persistent manager exists.
void CleanupPersistentManager()
{
    if (s_PersistentManager != nullptr)
    {
        RemoveSceneLoadHooks();
        InstallPersistentManagerHooks(false);
        KEMRA_DELETE(s_PersistentManager, kMemManager);
        s_PersistentManager = nullptr;
    }
    DestroyAsyncReadManager();
}

// The remapper's counter can be raised only while a manager exists, so call this after
// CreatePersistentManager. The negative IDs are skipped in either case.
void SkipReservedInstanceIDs()
{
    if (s_PersistentManager != nullptr)
        s_PersistentManager->GetRemapper().RaiseHighestInstanceID(10000);
    SkipReservedNegativeInstanceIDs();
}
