// No header of its own: part of PersistentManager, declared in Runtime/Serialize/PersistentManager.h.
// The loading half of the persistent manager: the loading table, object
// reads, bulk loads and integration on the main thread.
#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Serialize/LoadOperation.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
[[gnu::cold, gnu::noinline]] void LogProduceFailure(int classID)
{
    LogError(FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped from "
                          "the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
        classID));
}

// Reads in progress on this thread: a dereference from inside one (a
// transfer that looks at what it points to) never integrates what it finds.
thread_local int t_ReadsInProgress = 0;

// The bulk loads hold L for this many objects at a time (produced, read and
// marked read) instead of taking it twice and looking the record up twice
// for each: a main-thread look at the table waits for one batch at most.
constexpr size_t kObjectsReadPerLoadingLock = 64;

// What a bulk load's filter of its IDs still vouches for. An ID the filter
// found in neither the loading table nor the map becomes alive only by
// entering the map: integrated from a record, which only a holder of R (the
// load itself, through a read that dereferences) can have made and which
// the table probe of each produce still finds first; or created under its
// ID directly. Either moves the count of persistent IDs entering the map, so
// while it stands no object of the load needs its own look-up in the map.
class AliveFilter
{
public:
    // An unfiltered load (a preset block's IDs) looks every object up.
    AliveFilter() : m_Filtered(false), m_Insertions(0) {}
    explicit AliveFilter(uint32_t insertionsAtFilter) : m_Filtered(true), m_Insertions(insertionsAtFilter) {}
    bool MayBeAlive() const { return !m_Filtered || GetPersistentMapInsertionCount() != m_Insertions; }

private:
    bool m_Filtered;
    uint32_t m_Insertions;
};

// Finds the entries of a load's path IDs by walking the file's table beside
// them: listed from the table, they come in its order, each at or just past
// the one before. An ID behind the walk is searched for.
class ObjectTableWalk
{
public:
    explicit ObjectTableWalk(const SerializedFile& file) : m_File(file), m_Objects(file.GetObjects()) {}
    const ObjectInfo* Find(int64_t pathID)
    {
        while (m_Next < m_Objects.size() && m_Objects[m_Next].pathID < pathID)
            ++m_Next;
        if (m_Next < m_Objects.size() && m_Objects[m_Next].pathID == pathID)
            return &m_Objects[m_Next++];
        return m_File.FindObject(pathID);
    }

private:
    const SerializedFile& m_File;
    const SerializedFile::ObjectTable& m_Objects;
    size_t m_Next = 0;
};

// Holds a whole-file read of `file` (and the file itself) for a scope, when
// `wanted` and the file can be read so.
class WholeFileRead
{
public:
    WholeFileRead(SerializedFile& file, bool wanted) : m_File(file), m_Active(wanted && file.BeginWholeFileRead())
    {
        if (m_Active)
            m_File.Retain();
    }
    ~WholeFileRead()
    {
        if (!m_Active)
            return;
        m_File.EndWholeFileRead();
        m_File.Release();
    }
    WholeFileRead(const WholeFileRead&) = delete;
    WholeFileRead& operator=(const WholeFileRead&) = delete;

private:
    SerializedFile& m_File;
    const bool m_Active;
};
}

Object* PersistentManager::ProduceObject(SerializedFile& file, int fileIndex, int64_t pathID, int32_t instanceID)
{
    const ObjectInfo* info = file.FindObject(pathID);
    return info != nullptr ? ProduceObject(file, fileIndex, *info, instanceID) : nullptr;
}

// Inlined into the produce for reading, which a bulk load goes through for
// every object: the rare cases, a class that cannot be produced and a script
// component, are calls of their own.
[[gnu::always_inline]] inline Object* PersistentManager::ProduceObject(
    SerializedFile& file, int fileIndex, const ObjectInfo& info, int32_t instanceID)
{
    int classID = 0;
    LocalSerializedObjectIdentifier script = {-1, 0};
    MemoryLabel label = kMemBaseObject;
    file.GetProduceData(info, classID, script, label);
    Object* object = CreateObjectFromClassID(classID, instanceID, label, kCreateObjectFromNonMainThread);
    if (object == nullptr) [[unlikely]]
    {
        LogProduceFailure(classID);
        return nullptr;
    }
    if (script.localIdentifierInFile != 0) [[unlikely]]
        ProduceScriptInstance(*object, classID, fileIndex, script);
    return object;
}

void PersistentManager::ProduceScriptInstance(
    Object& object, int classID, int fileIndex, const LocalSerializedObjectIdentifier& script)
{
    if (!IsDerivedFrom(classID, kMonoBehaviourClassID))
        return;
    // The script is never loaded from here: it must be alive or being loaded.
    const int32_t scriptID = LocalIdentifierToInstanceIDInFile(fileIndex, script);
    Object* found = scriptID != 0 ? FindObjectBeingLoadedAny(scriptID) : nullptr;
    if (found == nullptr && scriptID != 0)
        found = Object::FindInMapFromAnyThread(scriptID);
    if (found != nullptr && found->GetClassID() != kMonoScriptClassID)
        found = nullptr;
    GetScriptingSeam().ProduceScriptInstance(object, scriptID, found);
}

Object* PersistentManager::ProduceObjectForRead(
    SerializedFile& file, int fileIndex, int64_t pathID, int32_t instanceID, int claim, bool* alreadyAlive)
{
    CheckedPersistentAutoLock lock(m_LoadingMutex);
    const ProducedObject produced =
        ProduceObjectForReadLocked(file, fileIndex, file.FindObject(pathID), instanceID, claim, true);
    if (alreadyAlive != nullptr)
        *alreadyAlive = produced.WasAlive();
    return produced.object;
}

// Inlined into the bulk loads as well: the produce is most of what they do
// for an object, and its call set-up was a sixth of it.
[[gnu::always_inline]] inline PersistentManager::ProducedObject PersistentManager::ProduceObjectForReadLocked(
    SerializedFile& file, int fileIndex, const ObjectInfo* info, int32_t instanceID, int claim, bool mayBeAlive)
{
    // The record's slot is taken before the object is produced: one probe
    // finds a record already there or places the new one, where a look-up
    // and then an insertion took two. A produce that does not happen takes
    // the slot out again.
    const LoadingObjectRecord reserved = {instanceID, 0, (uint8_t)claim, 0, nullptr};
    std::pair<const LoadingObjectRecord*, bool> slot = m_LoadingTable.Insert(reserved);
    const LoadingObjectRecord* placed = slot.first;
    if (!slot.second)
    {
        if (claim == 1 && !placed->claimed)
        {
            placed->claimed = 1;
            --m_UnclaimedRecords;
        }
        return {placed->object, placed};
    }
    const uint64_t changes = ++m_LoadingTableChanges;
    // Integrated since the caller looked: records leave the table and enter
    // the map under L, so this sees one or the other. A second object under
    // the same ID would be integrated and awakened twice.
    Object* alive = mayBeAlive ? Object::FindInMapFromAnyThread(instanceID) : nullptr;
    if (alive != nullptr)
    {
        EraseReservedRecord(instanceID);
        return {alive, nullptr};
    }
    Object* object = info != nullptr ? ProduceObject(file, fileIndex, *info, instanceID) : nullptr;
    if (object == nullptr)
    {
        EraseReservedRecord(instanceID);
        return {nullptr, nullptr};
    }
    // A produce that looked at other objects may have entered records of its
    // own and so moved this one: it is found, or placed again, where it lies.
    if (changes != m_LoadingTableChanges) [[unlikely]]
        placed = m_LoadingTable.Insert(reserved).first;
    placed->classID = (uint16_t)object->GetClassIDFromFlags();
    placed->object = object;
    if (claim == 0)
        ++m_UnclaimedRecords;
    return {object, placed};
}

void PersistentManager::EraseReservedRecord(int32_t instanceID)
{
    m_LoadingTable.Erase(instanceID);
    ++m_LoadingTableChanges;
}

void PersistentManager::RecordLoadedObject(int32_t instanceID)
{
    CheckedPersistentAutoLock lock(m_LoadingMutex);
    const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
    if (found == nullptr)
        return;
    found->object->AwakeFromLoadThreaded();
    found->read = 1;
}

void PersistentManager::ReadIntoRecord(Object& object, SerializedFile& file, int fileIndex, int64_t pathID, bool persistent)
{
    m_LoadingFileIndex = fileIndex;
    ++t_ReadsInProgress;
    file.ReadObject(pathID, true, persistent, object);
    --t_ReadsInProgress;
    m_LoadingFileIndex = -1;
    RecordLoadedObject(object.GetInstanceID());
}

// Inlined into the bulk loads, its only callers: as a call of its own, its
// set-up cost a quarter of what it does.
[[gnu::always_inline]] inline void PersistentManager::ReadIntoRecordLocked(
    const ProducedObject& produced, SerializedFile& file, int fileIndex, const ObjectInfo* info, bool persistent)
{
    Object& object = *produced.object;
    const uint64_t changes = m_LoadingTableChanges;
    m_LoadingFileIndex = fileIndex;
    ++t_ReadsInProgress;
    if (info != nullptr)
        file.ReadObject(*info, true, persistent, object);
    --t_ReadsInProgress;
    m_LoadingFileIndex = -1;
    // A read that dereferences may have entered records of its own and so
    // moved this one; otherwise it is where the producer left it.
    const LoadingObjectRecord* record = produced.record;
    if (changes != m_LoadingTableChanges) [[unlikely]]
    {
        record = m_LoadingTable.Find(object.GetInstanceID());
        if (record == nullptr)
            return;
    }
    record->object->AwakeFromLoadThreaded();
    record->read = 1;
}

Object* PersistentManager::ReadObject(int32_t instanceID)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    {
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
        if (found != nullptr && found->claimed)
            return found->object;
    }
    SerializedObjectIdentifier identifier;
    SerializedFile* file = GetSerializedFileOfObject(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    bool alive = false;
    Object* object =
        ProduceObjectForRead(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, 1, &alive);
    if (object == nullptr || alive)
        return object;
    // A loading thread's own dereference inside this read would otherwise
    // see the index of the outer read; keep it as the caller left it.
    const int outer = m_LoadingFileIndex;
    ReadIntoRecord(*object, *file, identifier.serializedFileIndex, identifier.localIdentifierInFile, true);
    m_LoadingFileIndex = outer;
    return object;
}

Object* PersistentManager::LoadObject(int32_t instanceID)
{
    if (t_ReadsInProgress > 0)
    {
        // An object the running load has read already is seen as it is and
        // stays in the loading table: integrated from here it would be
        // registered and awakened alone, ahead of the objects it is loaded
        // with (a scene's game object whose components are still pending,
        // which the unload of the scene before then destroys with them).
        if (Object* found = Object::FindInMapFromAnyThread(instanceID))
            return found;
        if (Object* read = FindObjectBeingLoaded(instanceID))
            return read;
        LogError("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of "
                 "C# classes may not load objects either eg. ReduziRIZUrazeva.TextContent should be moved to OnEnable. "
                 "See stacktrace.)");
        return nullptr;
    }
    m_LoadingMutex.Lock();
    Object* taken = TakeLoadedObject(instanceID);
    if (taken != nullptr)
        return taken;

    CheckedPersistentAutoLock lock(m_Mutex);
    Object* object = ReadObject(instanceID);
    if (object != nullptr)
        IntegrateLoadedObjects();
    return object;
}

Object* PersistentManager::TakeLoadedObject(int32_t instanceID)
{
    const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
    if (found == nullptr || !found->read)
    {
        m_LoadingMutex.Unlock();
        return nullptr;
    }
    Object* object = found->object;
    if (!found->claimed)
        --m_UnclaimedRecords;
    m_LoadingTable.Erase(found);
    ++m_LoadingTableChanges;
    Object::LockRegistry();
    Object::SetClassIDAndRegister(object);
    Object::UnlockRegistry();
    m_LoadingMutex.Unlock();
    object->AwakeFromLoad(kDidLoadFromDisk);
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int32_t instanceID)
{
    {
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        Object* alive = Object::FindInMapFromAnyThread(instanceID);
        if (alive != nullptr)
            return alive;
        const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
        if (found != nullptr)
            return found->object;
    }
    CheckedPersistentAutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    SerializedFile* file = GetSerializedFileOfObject(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    return ProduceObjectForRead(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, 0);
}

void PersistentManager::ReadPendingObjects()
{
    std::vector<int32_t> pending;
    pending.reserve(100);
    for (;;)
    {
        pending.clear();
        {
            CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
            // Bulk loads claim every record they make: the table is only
            // walked when a record is waiting for a reader.
            if (m_UnclaimedRecords == 0)
                return;
            for (const auto& entry : m_LoadingTable)
            {
                if (!entry.claimed)
                    pending.push_back(entry.instanceID);
            }
        }
        if (pending.empty())
            return;
        for (int32_t instanceID : pending)
        {
            if (ReadObject(instanceID) != nullptr)
                continue;
            // Its file went away after the record was made: claim it, or every
            // later scan would find it again and never end.
            CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
            const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
            if (found != nullptr && !found->claimed)
            {
                found->claimed = 1;
                --m_UnclaimedRecords;
                LogError(FormatString("The object with instance ID %d could not be read: its file or its entry is gone.",
                    instanceID));
            }
        }
    }
}

void PersistentManager::IntegrateLoadedObjects()
{
    // L is only held to look at the table: awakening runs object code, which
    // may dereference pointers and so take L and R itself.
    for (;;)
    {
        {
            CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
            if (m_LoadingTable.Empty())
                return;
        }
        ReadPendingObjects();
        IntegrateAllThreadedObjects();
    }
}

void PersistentManager::ReserveLoadingRecords(size_t count)
{
    // One growth to the size a bulk load needs, instead of a rehash at
    // every doubling on the way there.
    CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
    m_LoadingTable.Reserve(count);
    ++m_LoadingTableChanges;
}

void PersistentManager::ClearLoadingTable()
{
    m_LoadingTable.Clear();
    ++m_LoadingTableChanges;
    m_UnclaimedRecords = 0;
}

namespace
{
// An object that was never read holds only its constructor's state; give it
// the state of an object whose stored fields were all missing before it is
// awakened.
void ResetUnreadObjects(const std::vector<Object*>& unread)
{
    for (Object* object : unread)
    {
        LogError(FormatString("The object with instance ID %d (class '%s') is integrated without having been read; it "
                              "is reset.",
            object->GetInstanceID(), object->GetClassName()));
        object->Reset();
    }
}
}

void PersistentManager::QueueAllThreadedObjects(AwakeFromLoadQueue& queue)
{
    std::vector<Object*> unread;
    {
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        queue.Reserve(m_LoadingTable.Size());
        for (const auto& entry : m_LoadingTable)
        {
            queue.Add(*entry.object, entry.instanceID, entry.classID);
            if (!entry.read)
                unread.push_back(entry.object);
        }
        ClearLoadingTable();
    }
    ResetUnreadObjects(unread);
}

void PersistentManager::QueueThreadedObjects(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue)
{
    std::vector<Object*> unread;
    {
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        for (size_t i = 0; i < count; ++i)
        {
            const LoadingObjectRecord* found = m_LoadingTable.Find(instanceIDs[i]);
            if (found == nullptr)
                continue;
            queue.Add(*found->object);
            if (!found->read)
                unread.push_back(found->object);
            if (!found->claimed)
                --m_UnclaimedRecords;
            m_LoadingTable.Erase(found);
            ++m_LoadingTableChanges;
        }
        // A table these erases emptied gives its room back at once, as the
        // walk that integrates a whole table does.
        if (m_LoadingTable.Empty())
            ClearLoadingTable();
    }
    ResetUnreadObjects(unread);
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        // Into the map before L is released: a reader that finds the ID in
        // neither the table nor the map would make a second object for it.
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        QueueAllThreadedObjects(queue);
        queue.RegisterObjects();
    }
    queue.AwakeFromLoadSimple();
}

void PersistentManager::CopyLoadedObjectsToOperation(LoadOperation& operation)
{
    CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
    for (const auto& entry : m_LoadingTable)
        operation.PushObjectToIntegrate(entry.instanceID);
}

Object* PersistentManager::FindObjectBeingLoaded(int32_t instanceID)
{
    CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
    const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
    return found != nullptr && found->read ? found->object : nullptr;
}

Object* PersistentManager::FindObjectBeingLoadedAny(int32_t instanceID)
{
    CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
    const LoadingObjectRecord* found = m_LoadingTable.Find(instanceID);
    return found != nullptr ? found->object : nullptr;
}

size_t PersistentManager::GetLoadingObjectCount()
{
    CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
    return m_LoadingTable.Size();
}

size_t PersistentManager::GetLoadingTableBucketCount()
{
    CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
    return m_LoadingTable.BucketCount();
}

uint32_t PersistentManager::FilterLoadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    {
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        // Mostly nothing else is being loaded: then no ID is searched for.
        if (!m_LoadingTable.Empty())
        {
            std::vector<int32_t> loading;
            loading.reserve(m_LoadingTable.Size());
            for (const auto& entry : m_LoadingTable)
                loading.push_back(entry.instanceID);
            std::sort(loading.begin(), loading.end());
            for (size_t i = 0; i < count; ++i)
            {
                if (std::binary_search(loading.begin(), loading.end(), instanceIDs[i]))
                    instanceIDs[i] = 0;
            }
        }
    }
    Object::LockRegistry();
    // Taken with the registry lock held, before the search: every insertion
    // the search may have missed comes after it.
    const uint32_t insertions = GetPersistentMapInsertionCount();
    Object::FilterOutLoadedIDs(instanceIDs, count);
    Object::UnlockRegistry();
    return insertions;
}

// Inlined into both bulk loops: as a call of its own, its set-up took back
// half of what skipping the map look-up saves.
[[gnu::always_inline]] inline void PersistentManager::ReadBulkObjectLocked(SerializedFile& file, int fileIndex,
    const ObjectInfo* info, int32_t instanceID, bool persistent, bool mayBeAlive, LoadProgress& progress)
{
    const ProducedObject produced = ProduceObjectForReadLocked(file, fileIndex, info, instanceID, 1, mayBeAlive);
    // No record: alive already, or not produced. An ID listed twice finds the
    // record its first read left: read again, its object would be awakened
    // twice. A record holds the object it was produced or found with.
    if (produced.record == nullptr || produced.object == nullptr || produced.record->read)
        return;
    ReadIntoRecordLocked(produced, file, fileIndex, info, persistent);
    progress.InvokeCallbacks(produced.object);
}

void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, size_t count, LoadProgress& progress)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    std::vector<int32_t> ids(instanceIDs, instanceIDs + count);
    const AliveFilter filter(FilterLoadedInstanceIDs(ids.data(), ids.size()));
    ReserveLoadingRecords(ids.size());
    for (size_t start = 0; start < ids.size(); start += kObjectsReadPerLoadingLock)
    {
        const size_t end = std::min(ids.size(), start + kObjectsReadPerLoadingLock);
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        for (size_t i = start; i < end; ++i)
        {
            progress.Step();
            const int32_t instanceID = ids[i];
            if (instanceID == 0)
                continue;
            SerializedObjectIdentifier identifier;
            SerializedFile* file = GetSerializedFileOfObject(instanceID, identifier);
            if (file == nullptr)
                continue;
            ReadBulkObjectLocked(*file, identifier.serializedFileIndex,
                file->FindObject(identifier.localIdentifierInFile), instanceID, true, filter.MayBeAlive(), progress);
        }
    }
    ReadPendingObjects();
}

int PersistentManager::LoadFileCompletelyThreaded(const char* path, const int64_t* pathIDs, std::vector<int32_t>& outInstanceIDs,
    int count, bool usePresetBlock, LoadProgress& progress)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    const int fileIndex = InsertPathName(path, true);
    if (fileIndex == -1)
        return 1;
    const StreamSlot& slot = GetStream(fileIndex);
    SerializedFile* file = slot.stream;
    if (file == nullptr)
        return 1;

    std::vector<int64_t> listed;
    // A whole file's entries come with its listing; a caller's path IDs are
    // found in the file's table as they come.
    dynamic_array<const ObjectInfo*> infos(kMemSerialization);
    const bool wholeFile = count == -1 || pathIDs == nullptr;
    if (wholeFile)
    {
        ListFileObjects(slot, listed, &infos);
        progress.total += (float)listed.size();
    }
    else
        listed.assign(pathIDs, pathIDs + count);
    // Every object of the file is read: one read of the file, not one per block.
    WholeFileRead wholeFileRead(*file, wholeFile);

    // The block maps path IDs 0..H onto first + 2P; it is taken only when
    // every listed ID lies there and the last ID fits, else two objects could
    // share an ID.
    int32_t firstID = 0;
    bool preset = false;
    // A block a writer holds open stays its own.
    if (usePresetBlock && !m_Remapper->IsPresetBlockActive())
    {
        int64_t highest = 0;
        bool inRange = true;
        for (int64_t pathID : listed)
        {
            inRange = inRange && pathID >= 0;
            highest = std::max(highest, pathID);
        }
        preset = inRange && m_Remapper->SetupPresetBlock(fileIndex, highest, firstID);
    }
    outInstanceIDs.resize(listed.size());
    AliveFilter filter;
    if (preset)
    {
        for (size_t i = 0; i < listed.size(); ++i)
            outInstanceIDs[i] = (int32_t)(firstID + 2 * listed[i]);
    }
    else
    {
        m_Remapper->GetOrGenerateInstanceIDs(fileIndex, listed.data(), listed.size(), outInstanceIDs.data());
        filter = AliveFilter(FilterLoadedInstanceIDs(outInstanceIDs.data(), outInstanceIDs.size()));
    }
    ReserveLoadingRecords(listed.size());

    ObjectTableWalk table(*file);
    for (size_t start = 0; start < listed.size(); start += kObjectsReadPerLoadingLock)
    {
        const size_t end = std::min(listed.size(), start + kObjectsReadPerLoadingLock);
        CheckedPersistentAutoLock loadingLock(m_LoadingMutex);
        for (size_t i = start; i < end; ++i)
        {
            progress.Step();
            const int32_t instanceID = outInstanceIDs[i];
            if (instanceID == 0)
                continue;
            const ObjectInfo* info = wholeFile ? infos[i] : table.Find(listed[i]);
            ReadBulkObjectLocked(*file, fileIndex, info, instanceID, !preset, filter.MayBeAlive(), progress);
        }
    }
    ReadPendingObjects();
    if (preset)
        m_Remapper->ClearPresetBlock();
    return 0;
}

int PersistentManager::LoadFileCompletely(const char* path)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    LoadProgress progress;
    std::vector<int32_t> ids;
    int result = LoadFileCompletelyThreaded(path, nullptr, ids, -1, false, progress);
    IntegrateAllThreadedObjects();
    return result;
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    CheckedPersistentAutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObject(object->GetInstanceID(), identifier))
    {
        LogString("Trying to reload asset from disk that is not stored on disk", 0, __FILE__, __LINE__, kLogModeError,
            object->GetInstanceID());
        return false;
    }
    SerializedFile* file = GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        LogString("Trying to reload asset but can't find object on disk", 0, __FILE__, __LINE__, kLogModeError,
            object->GetInstanceID());
        return false;
    }
    m_LoadingFileIndex = identifier.serializedFileIndex;
    ++t_ReadsInProgress;
    file->ReadObject(identifier.localIdentifierInFile, true, true, *object);
    --t_ReadsInProgress;
    object->AwakeFromLoadThreaded();
    m_LoadingFileIndex = -1;
    object->AwakeFromLoad(kDidLoadFromDisk);
    IntegrateLoadedObjects();
    return true;
}
