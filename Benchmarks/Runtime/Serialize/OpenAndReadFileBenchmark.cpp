#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

// OpenAndReadFile: LoadFileCompletely of a 5,000-object file (about 64 stream
// bytes per object, with a string and a small array), beside fopen and fread
// of the same bytes. A second pair reads a file whose stored trees differ from
// the running class, through the type-tree reader. Unloading is untimed.

namespace
{
constexpr int kObjectCount = 5000;

struct BenchFiles
{
    std::string dir;
    std::string plain;
    std::string changed;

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

void BM_OpenAndReadFile(benchmark::State& state)
{
    LoadFile(state, Files().plain, false);
}
// Target: ratio <= 30 against BM_OpenAndReadFileReferenceStdio.
BENCHMARK(BM_OpenAndReadFile);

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
// Target: ratio <= 100 against BM_OpenAndReadFileChangedTreesReferenceStdio.
BENCHMARK(BM_OpenAndReadFileChangedTrees);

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
