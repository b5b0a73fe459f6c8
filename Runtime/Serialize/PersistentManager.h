#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/LoadingTable.h"
#include "Runtime/Serialize/LockOrderCheck.h"
#include "Runtime/Serialize/Remapper.h"

class AwakeFromLoadQueue;
class LoadOperation;
class SerializedFile;
struct ObjectInfo;

// One global file index: its open file (null while closed), the path IDs
// recorded as destroyed, and the result of the last open (0, -1, 1 too new).
struct StreamSlot
{
    SerializedFile* stream = nullptr;
    dynamic_array<int64_t>* destroyed = nullptr;
    int loadResult = 0;
};

// A load operation's progress, owned by the caller. The output is written on
// the loading thread and read by the main thread, hence atomic.
struct LoadProgress
{
    typedef void (*Callback)(Object* object, void* userData);
    struct CallbackEntry
    {
        Callback callback;
        void* userData;
    };

    std::atomic<float>* progress = nullptr;
    float weight = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    CallbackEntry* callbacks = nullptr;
    size_t capacity = 0;
    size_t count = 0;

    // done = min(done + 1, total); the output gets 1 at total 0, else done x weight / total.
    // Both are inline: a bulk load calls them for every object.
    void Step()
    {
        done = std::min(done + 1.0f, total);
        if (progress != nullptr)
            progress->store(total == 0.0f ? 1.0f : done * weight / total, std::memory_order_release);
    }
    void InvokeCallbacks(Object* object) const
    {
        for (size_t i = 0; i < count; ++i)
            callbacks[i].callback(object, callbacks[i].userData);
    }
};

// Ties objects to files: a global index per path name, the open file of each
// index, the per-file tables between local file IDs and global indices, the
// Remapper between (file, path ID) and instance IDs, and the loading table of
// objects read on a loading thread but not yet integrated.
//
// Thread safety: the main thread, the loading thread and any thread that
// dereferences a persistent pointer use it. Locks, always in this order: the
// main lock M (slots, tables, Remapper, path names, every object read), the
// loading lock L (the loading table only), then the registry lock R. Nobody
// waits for M while holding L. A caller that needs both M and L takes Lock()
// first.
class PersistentManager
{
public:
    static constexpr float kLoadingTableFill = LoadingTable::kFill;

    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    virtual int InsertFileIdentifier(const FileIdentifier& identifier, bool create) = 0;
    // The global index of the path, -1 when unknown and `create` is false.
    virtual int InsertPathName(const char* path, bool create) = 0;
    virtual EngineString PathIDToPathName(int fileIndex) = 0;
    virtual FileIdentifier PathIDToFileIdentifier(int fileIndex) = 0;

    void Lock();
    void Unlock();

    // Files and path names. The caller of GetStream holds M.
    StreamSlot& GetStream(int fileIndex);
    SerializedFile* GetSerializedFileByPath(const char* path);
    bool IsStreamLoaded(const char* path);
    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t pathID);
    // Until EndInstanceIDBlock, the instance IDs of the file's path IDs
    // 0..highestPathID follow from the path ID instead of being entered into
    // the maps: a writer making every object of a large file at once would
    // otherwise hold two map entries per object. False (the maps serve) when
    // a block is open already or the file has instance IDs.
    bool BeginInstanceIDBlock(const char* path, int64_t highestPathID);
    void EndInstanceIDBlock();
    int GetClassIDFromPathAndFileID(const char* path, int64_t pathID);
    int GetClassIDFromInstanceID(int32_t instanceID);
    bool InstanceIDToSerializedObjectLocked(int32_t instanceID, SerializedObjectIdentifier& out);
    bool IsObjectAvailable(int32_t instanceID);
    void ListFileIDs(const char* path, std::vector<int64_t>& out);
    void GetAllFileIDs(const char* path, std::vector<int64_t>& pathIDs, std::vector<int>& classIDs);
    void CollectInstanceIDsOfFile(const char* path, std::set<int32_t>& out);
    // Forgets the mappings between the file and instance IDs; loaded objects
    // stay, as objects without a file.
    bool RemoveFileMappings(const char* path);
    void MakeObjectUnpersistent(int32_t instanceID, int record);
    // The open file when it holds the path ID and the ID is not recorded as
    // destroyed, else null. The caller holds M.
    SerializedFile* GetSerializedFileIfObjectAvailable(int fileIndex, int64_t pathID);
    // The same for the stored object `instanceID` names, whose identifier
    // goes to `identifier`; null as well when the ID names no stored object.
    // The caller holds M.
    SerializedFile* GetSerializedFileOfObject(int32_t instanceID, SerializedObjectIdentifier& identifier);

    // Conversions. LocalIdentifierToInstanceID uses the loading file index
    // (the caller holds M, inside an object read).
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier);
    int32_t LocalIdentifierToInstanceIDInFile(int fileIndex, const LocalSerializedObjectIdentifier& identifier);
    // For the file being written; {0, 0} (with a logged error) when no file is.
    LocalSerializedObjectIdentifier InstanceIDToLocalIdentifier(int32_t instanceID);

    // Build side: the file whose identifiers InstanceIDToLocalIdentifier
    // converts to, with the list that receives its externals in order; the
    // externals already in the list keep local IDs 1, 2, ... -1 ends writing.
    void SetWritingFile(int fileIndex, std::vector<FileIdentifier>* externals);
    int GetWritingFileIndex() const { return m_WritingFileIndex; }

    // A serialized file inside another file: `length` bytes at `start` of
    // `physicalPath`, known as `pathName`.
    bool LoadExternalStream(const char* pathName, const char* physicalPath, uint32_t options, int64_t start, int64_t length);
    bool IsExternalStream(const char* path);
    void UnloadStream(const char* path, bool deleteRecord);
    void UnloadUnusedStreams();
    EngineString GetLoadErrorMessage(const char* path);

    // Loading objects.
    Object* ProduceObject(SerializedFile& file, int fileIndex, int64_t pathID, int32_t instanceID);
    // The object of the ID's loading record, created (and entered) when
    // missing; null when it cannot be created. Records move as the table
    // changes, so callers get the object, never the record. When the ID has
    // meanwhile been integrated, the live object, with `alreadyAlive` set.
    Object* ProduceObjectForRead(SerializedFile& file, int fileIndex, int64_t pathID, int32_t instanceID, int claim,
        bool* alreadyAlive = nullptr);
    void RecordLoadedObject(int32_t instanceID);
    Object* ReadObject(int32_t instanceID);
    Object* LoadObject(int32_t instanceID);
    Object* ReadObjectThreaded(int32_t instanceID);
    void LoadObjectsThreaded(const int32_t* instanceIDs, size_t count, LoadProgress& progress);
    // 0 on success, 1 when the path or its file cannot be had. `pathIDs` null
    // with `count` -1 loads the whole file and fills `outInstanceIDs`.
    int LoadFileCompletelyThreaded(const char* path, const int64_t* pathIDs, std::vector<int32_t>& outInstanceIDs,
        int count, bool usePresetBlock, LoadProgress& progress);
    int LoadFileCompletely(const char* path);
    void ReadPendingObjects();
    void IntegrateLoadedObjects();
    void IntegrateAllThreadedObjects();
    void QueueAllThreadedObjects(AwakeFromLoadQueue& queue);
    void QueueThreadedObjects(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue);
    // Hands the instance ID of every object in the loading table to the
    // operation's object queue, to be integrated on the main thread.
    void CopyLoadedObjectsToOperation(LoadOperation& operation);
    // Entered with L held; releases it.
    Object* TakeLoadedObject(int32_t instanceID);
    Object* FindObjectBeingLoaded(int32_t instanceID);
    Object* FindObjectBeingLoadedAny(int32_t instanceID);
    // Zeroes the IDs that are alive or being loaded; returns the count of
    // persistent IDs that had entered the map when it looked
    // (GetPersistentMapInsertionCount).
    uint32_t FilterLoadedInstanceIDs(int32_t* instanceIDs, size_t count);
    bool ReloadFromDisk(Object* object);
    size_t GetLoadingObjectCount();
    size_t GetLoadingTableBucketCount();
    void LockLoading() { m_LoadingMutex.Lock(); }
    bool TryLockLoading() { return m_LoadingMutex.TryLock(); }
    void UnlockLoading() { m_LoadingMutex.Unlock(); }

    int GetLoadingFileIndex() const { return m_LoadingFileIndex; }
    // The main lock, for callers that go on to take the registry lock and
    // then call back in here: the main lock comes first.
    CheckedPersistentMutex& GetMainLock() { return m_Mutex; }
    Remapper& GetRemapper() { return *m_Remapper; }

protected:
    // Called when a new index is created.
    void AddFileIndexTables();
    // True when the path name of `fileIndex` came from a file's external references.
    virtual bool IsPathFromFile(int fileIndex) = 0;
    virtual void MarkPathFromFile(int fileIndex, bool fromFile) = 0;
    // The physical path to open instead of `path`, or null.
    virtual const char* FindPathRemap(const char* path) = 0;
    virtual bool ResolvePhysicalPath(int fileIndex, EngineString& physicalPath);

private:
    typedef std::map<int, int, std::less<int>, stl_allocator<std::pair<const int, int>, kMemSerialization>> IndexMap;

    void BuildExternalFileTables(int fileIndex);
    void CloseSlot(int fileIndex, bool deleteRecord);
    // The creatable objects of the slot's open file not recorded as
    // destroyed, in table order: their path IDs appended to `pathIDs`, and
    // their entries to `infos` when given, which holds as many as `pathIDs`.
    void ListFileObjects(const StreamSlot& slot, std::vector<int64_t>& pathIDs, dynamic_array<const ObjectInfo*>* infos);
    void ReadIntoRecord(Object& object, SerializedFile& file, int fileIndex, int64_t pathID, bool persistent);
    // What a produce for reading left, returned in two registers: the object
    // with its record; the live object with no record when the ID has been
    // integrated meanwhile; no object when none can be produced. The record
    // is valid while the table stays as m_LoadingTableChanges says.
    struct ProducedObject
    {
        Object* object;
        const LoadingObjectRecord* record;
        bool WasAlive() const { return object != nullptr && record == nullptr; }
    };
    // ProduceObjectForRead with L held. The object's entry in the file is
    // `info`, found once by the caller for both the produce and the read;
    // null when the file does not hold it. `mayBeAlive` false skips the
    // look-up of the map: the caller knows the ID has not entered it.
    ProducedObject ProduceObjectForReadLocked(
        SerializedFile& file, int fileIndex, const ObjectInfo* info, int32_t instanceID, int claim, bool mayBeAlive);
    Object* ProduceObject(SerializedFile& file, int fileIndex, const ObjectInfo& info, int32_t instanceID);
    // Gives a produced script component its script instance.
    void ProduceScriptInstance(Object& object, int classID, int fileIndex, const LocalSerializedObjectIdentifier& script);
    // Takes out a record whose slot was taken for an object not produced.
    void EraseReservedRecord(int32_t instanceID);
    // Reads the object into its record and marks it read, with L held; an
    // object the file does not hold (`info` null) is only marked.
    void ReadIntoRecordLocked(const ProducedObject& produced, SerializedFile& file, int fileIndex, const ObjectInfo* info,
        bool persistent);
    // One object of a bulk load, with L held: produced unless found, read
    // and marked read.
    void ReadBulkObjectLocked(SerializedFile& file, int fileIndex, const ObjectInfo* info, int32_t instanceID,
        bool persistent, bool mayBeAlive, LoadProgress& progress);
    void ClearLoadingTable();
    // Grows the loading table once to hold `count` more records.
    void ReserveLoadingRecords(size_t count);

    // Deques: opening a file adds indices while references to its slot and
    // tables are held.
    std::deque<StreamSlot> m_Streams;
    std::deque<IndexMap> m_GlobalToLocal;
    std::deque<IndexMap> m_LocalToGlobal;
    Remapper* m_Remapper;
    int m_CacheCount;
    int m_LoadingFileIndex;
    int m_WritingFileIndex;
    std::vector<FileIdentifier>* m_WritingExternals;
    std::set<EngineString> m_ExternalStreams;
    CheckedPersistentMutex m_Mutex;
    CheckedPersistentMutex m_LoadingMutex;
    Mutex m_ExternalMutex;
    LoadingTable m_LoadingTable;
    // Counts the inserts, erases and regrowths of the loading table: a
    // record found before stays where it was while the count stands.
    uint64_t m_LoadingTableChanges = 0;
    // Records no reader has claimed yet (made by ReadObjectThreaded).
    size_t m_UnclaimedRecords = 0;
};

// Identifies files by path name: lower-cased keys, the first spelling kept.
class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager();
    ~PathNamePersistentManager() override;

    int InsertFileIdentifier(const FileIdentifier& identifier, bool create) override;
    int InsertPathName(const char* path, bool create) override;
    EngineString PathIDToPathName(int fileIndex) override;
    FileIdentifier PathIDToFileIdentifier(int fileIndex) override;

    // A non-empty physical path is added when the path has none yet; an
    // empty one removes the path's entry.
    void SetPathRemap(const char* path, const char* physicalPath);

protected:
    bool IsPathFromFile(int fileIndex) override;
    void MarkPathFromFile(int fileIndex, bool fromFile) override;
    const char* FindPathRemap(const char* path) override;

private:
    int InsertPathNameImpl(const char* path, bool create);

    std::map<EngineString, int> m_IndexByLowerPath;
    std::vector<EngineString> m_PathNames;
    std::vector<bool> m_PathFromFile;
    std::map<EngineString, EngineString> m_PathRemap;
};

PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
// Creates the manager and installs the object model's hooks (its own and
// the scene manager's way into scene loading).
void CreatePersistentManager();
// Removes the hooks, destroys the manager and shuts the asynchronous reader down.
void CleanupPersistentManager();
// Files' instance IDs start above 10000, run-time IDs below -10000.
void SkipReservedInstanceIDs();
