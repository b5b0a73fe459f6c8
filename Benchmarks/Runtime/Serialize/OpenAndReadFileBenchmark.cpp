#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

// OpenAndReadFile: LoadFileCompletely of a 5,000-object file (about 64 stream
// bytes per object, with a string and a small array). Its reference does the
// same work by hand: fopen and fread of the file, then each object created
// under an ID of the map, its fields decoded from the bytes at their known
// places and its two load callbacks called. A second pair reads a file whose
// stored trees differ from the running class, through the type-tree reader.
// The fread of the bytes alone is reported beside, as the cost of the disk
// read. Unloading is untimed.

namespace
{
constexpr int kObjectCount = 5000;

// Where an object's bytes lie in its file, found once through the reader
// before timing.
struct StoredObject
{
    int64_t pathID;
    uint64_t start;
    uint32_t size;
};

struct BenchFiles
{
    std::string dir;
    std::string plain;
    std::string changed;
    std::map<std::string, std::vector<StoredObject>> positions;

    BenchFiles()
    {
        GetMemoryManager().ThreadInitialize();
        StartObjectModelClasses(&RegisterSerializeTestClasses);
        CallClassInitializeCallbacks();
        CreateAsyncReadManager();
        CreatePersistentManager();
        char pattern[] = "/tmp/kemra_bench_serialize_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        dir = pattern;
        plain = Write("bench.assets");
        // Stored without the extra field; read with it.
        changed = Write("bench_changed.assets");
    }

    std::string Write(const char* name)
    {
        std::string path = dir + "/" + name;
        static_cast<PathNamePersistentManager&>(GetPersistentManager()).SetPathRemap(name, path.c_str());
        std::vector<SerializedFileWriterObject> objects;
        for (int i = 1; i <= kObjectCount; ++i)
        {
            SerializedFileTestObject* object =
                static_cast<SerializedFileTestObject*>(CreateObjectForFile(name, SerializedFileTestObject::kClassID, i));
            object->m_Value = i;
            object->m_Scale = 0.5f * (float)i;
            object->m_Text = "an object's name";
            for (int k = 0; k < 5; ++k)
                object->m_Numbers.push_back(i + k);
            objects.push_back({object, i, 0, -1});
        }
        SerializedFileWriterOptions options;
        options.typeTrees = true;
        if (!WriteSerializedFile(name, objects, options, path.c_str()))
            std::abort();
        Object::LockRegistry();
        for (auto& item : objects)
            Object::DestroyAndFree(item.object);
        Object::UnlockRegistry();

        SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
        if (file->InitializeRead(path.c_str(), ResourceImageGroup(), 7168, 2, 0, 0, -1) != 0)
            std::abort();
        std::vector<StoredObject>& stored = positions[name];
        for (const ObjectInfo& info : file->GetObjects())
            stored.push_back({info.pathID, info.byteStart, info.byteSize});
        file->Release();
        return name;
    }
};

BenchFiles& Files()
{
    static BenchFiles files;
    return files;
}

void Unload(const std::string& name)
{
    ObjectArray objects;
    Object::FindObjectsOfClass(SerializedFileTestObject::kClassID, objects, false);
    Object::LockRegistry();
    for (Object* object : objects)
        Object::DestroyAndFree(object);
    Object::UnlockRegistry();
    GetPersistentManager().UnloadStream(name.c_str(), true);
}

void LoadFile(benchmark::State& state, const std::string& name, bool changedLayout)
{
    SerializedFileTestObject::s_WithExtraField = changedLayout;
    for (auto _ : state)
    {
        if (GetPersistentManager().LoadFileCompletely(name.c_str()) != 0)
            state.SkipWithError("the file did not load");
        state.PauseTiming();
        Unload(name);
        state.ResumeTiming();
    }
    SerializedFileTestObject::s_WithExtraField = false;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void ReadWithStdio(benchmark::State& state, const std::string& name)
{
    const std::string path = Files().dir + "/" + name;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        size_t total = 0;
        size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

// The stream's layout of SerializedFileTestObject, read field by field with
// plain loads: m_Value, m_Scale, m_Text (length, bytes, aligned to 4),
// m_Numbers (count, values), m_Reference (file ID, path ID). False when the
// bytes do not hold that layout, or hold a reference this file never stores.
bool DecodeByHand(const uint8_t* bytes, uint32_t size, SerializedFileTestObject& object)
{
    size_t at = 0;
    auto load = [&](void* to, size_t count) {
        if (at + count > size)
            return false;
        std::memcpy(to, bytes + at, count);
        at += count;
        return true;
    };
    int32_t length = 0;
    if (!load(&object.m_Value, 4) || !load(&object.m_Scale, 4) || !load(&length, 4) || length < 0 ||
        at + (size_t)length > size)
        return false;
    object.m_Text.assign(reinterpret_cast<const char*>(bytes + at), (size_t)length);
    at = (at + (size_t)length + 3) & ~size_t(3);
    int32_t count = 0;
    if (!load(&count, 4) || count < 0 || at + 4 * (size_t)count > size)
        return false;
    object.m_Numbers.resize((size_t)count);
    load(object.m_Numbers.data(), 4 * (size_t)count);
    int32_t fileID = 0;
    int64_t pathID = 0;
    if (!load(&fileID, 4) || !load(&pathID, 8) || fileID != 0 || pathID != 0)
        return false;
    object.m_Reference = PPtr<Object>();
    return at == size;
}

// In the order the case's unload destroys its objects (the map's): the heap
// both leave behind for the next repetition is then alike.
void DestroyAll(std::vector<SerializedFileTestObject*>& objects)
{
    ObjectArray mapped;
    Object::FindObjectsOfClass(SerializedFileTestObject::kClassID, mapped, false);
    Object::LockRegistry();
    for (Object* object : mapped)
        Object::DestroyAndFree(object);
    Object::UnlockRegistry();
    objects.clear();
}

// Reads the file and makes its objects by hand, as lean as a loader can: each
// created under the ID the loader gives it, its fields decoded, then all
// entered in the map under one lock, then awakened. `changedLayout`: the
// running class has one field the file lacks, which the loader leaves at its
// reset value, so each object is reset before its fields are decoded.
bool ConstructByHand(const std::string& path, const std::vector<StoredObject>& stored, const std::vector<int32_t>& ids,
    bool changedLayout, std::vector<uint8_t>& buffer, std::vector<SerializedFileTestObject*>& objects)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    size_t total = 0;
    size_t got = 0;
    while (total < buffer.size() && (got = std::fread(buffer.data() + total, 1, buffer.size() - total, file)) > 0)
        total += got;
    std::fclose(file);
    bool ok = true;
    for (size_t i = 0; i < stored.size(); ++i)
    {
        SerializedFileTestObject* object = static_cast<SerializedFileTestObject*>(CreateObjectFromClassID(
            SerializedFileTestObject::kClassID, ids[i], kMemBaseObject, kCreateObjectFromNonMainThread));
        objects.push_back(object);
        object->SetIsPersistent(1);
        if (changedLayout)
            object->Reset();
        const StoredObject& place = stored[i];
        ok = ok && place.start + place.size <= total && DecodeByHand(buffer.data() + place.start, place.size, *object);
        object->AwakeFromLoadThreaded();
    }
    Object::LockRegistry();
    Object::ReserveInstanceIDsLocked(objects.size());
    for (SerializedFileTestObject* object : objects)
        Object::SetClassIDAndRegister(object);
    Object::UnlockRegistry();
    for (SerializedFileTestObject* object : objects)
        object->AwakeFromLoad(kDidLoadFromDisk);
    return ok;
}

// The fields the loader gave each object, in path-ID order.
struct LoadedFields
{
    int32_t value;
    int32_t extra;
    float scale;
    EngineString text;
    std::vector<int32_t> numbers;
    bool operator==(const LoadedFields& other) const
    {
        return value == other.value && extra == other.extra && scale == other.scale && text == other.text &&
            numbers == other.numbers;
    }
};

LoadedFields FieldsOf(const SerializedFileTestObject& object)
{
    return {object.m_Value, object.m_Extra, object.m_Scale, object.m_Text, object.m_Numbers};
}

void BuildByHand(benchmark::State& state, const std::string& name, bool changedLayout)
{
    const std::string path = Files().dir + "/" + name;
    const std::vector<StoredObject>& stored = Files().positions[name];
    std::vector<uint8_t> buffer(1 << 20);
    std::vector<SerializedFileTestObject*> objects;
    objects.reserve(stored.size());
    std::vector<int32_t> ids;
    for (const StoredObject& place : stored)
        ids.push_back(GetPersistentManager().GetInstanceIDFromPathAndFileID(name.c_str(), place.pathID));

    // Once, untimed: the objects made by hand must be those the loader makes.
    SerializedFileTestObject::s_WithExtraField = changedLayout;
    std::vector<LoadedFields> expected;
    if (GetPersistentManager().LoadFileCompletely(name.c_str()) == 0)
    {
        ObjectArray loaded;
        Object::FindObjectsOfClass(SerializedFileTestObject::kClassID, loaded, false);
        for (Object* object : loaded)
            expected.push_back(FieldsOf(*static_cast<SerializedFileTestObject*>(object)));
    }
    Unload(name);
    const bool built = ConstructByHand(path, stored, ids, changedLayout, buffer, objects);
    std::vector<LoadedFields> made;
    for (SerializedFileTestObject* object : objects)
        made.push_back(FieldsOf(*object));
    DestroyAll(objects);
    auto byValue = [](const LoadedFields& a, const LoadedFields& b) { return a.value < b.value; };
    std::sort(expected.begin(), expected.end(), byValue);
    std::sort(made.begin(), made.end(), byValue);
    if (!built || expected.size() != (size_t)kObjectCount || made != expected)
    {
        SerializedFileTestObject::s_WithExtraField = false;
        state.SkipWithError("the objects made by hand differ from the loaded ones");
        return;
    }

    for (auto _ : state)
    {
        ConstructByHand(path, stored, ids, changedLayout, buffer, objects);
        state.PauseTiming();
        DestroyAll(objects);
        state.ResumeTiming();
    }
    SerializedFileTestObject::s_WithExtraField = false;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_OpenAndReadFile(benchmark::State& state)
{
    LoadFile(state, Files().plain, false);
}
// Target: ratio <= 30 against BM_OpenAndReadFileReferenceStdio; the load by hand
// below is reported beside it, the floor of making the same objects.
BENCHMARK(BM_OpenAndReadFile);

void BM_OpenAndReadFileReferenceByHand(benchmark::State& state)
{
    BuildByHand(state, Files().plain, false);
}
BENCHMARK(BM_OpenAndReadFileReferenceByHand);

void BM_OpenAndReadFileReferenceStdio(benchmark::State& state)
{
    ReadWithStdio(state, Files().plain);
}
BENCHMARK(BM_OpenAndReadFileReferenceStdio);

void BM_OpenAndReadFileChangedTrees(benchmark::State& state)
{
    if (Files().changed.empty())
    {
        state.SkipWithError("this build writes no type trees");
        return;
    }
    LoadFile(state, Files().changed, true);
}
// Target: ratio <= 100 against BM_OpenAndReadFileChangedTreesReferenceStdio; the
// load by hand is reported beside it.
BENCHMARK(BM_OpenAndReadFileChangedTrees);

void BM_OpenAndReadFileChangedTreesReferenceByHand(benchmark::State& state)
{
    if (Files().changed.empty())
    {
        state.SkipWithError("this build writes no type trees");
        return;
    }
    BuildByHand(state, Files().changed, true);
}
BENCHMARK(BM_OpenAndReadFileChangedTreesReferenceByHand);

void BM_OpenAndReadFileChangedTreesReferenceStdio(benchmark::State& state)
{
    if (Files().changed.empty())
    {
        state.SkipWithError("this build writes no type trees");
        return;
    }
    ReadWithStdio(state, Files().changed);
}
BENCHMARK(BM_OpenAndReadFileChangedTreesReferenceStdio);
}
