#include <benchmark/benchmark.h>

#include <cstring>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

// One script object with the fields of every common kind (byte, int, short,
// bool, string, float[3], List<float>, Vector3, Color32, an object
// reference, a curve, a gradient, a nested class) and a float[1024], written
// and read back through its class's cached command lists, beside the same
// bytes written and read by hand-written StreamedWriter and StreamedReader
// calls on the equivalent native record. Also the one-time cost of building
// the class's writer list.
namespace
{
constexpr const char* kAssembly = "MonoBench.dll";
constexpr int kSamples = 1024;

struct FieldInner : covane::Object
{
    int32_t a;
    static constexpr const char* kScriptTypeName = "Bench.FieldInner";
};

struct FieldProbe : KemraEngine::MonoBehaviour
{
    uint8_t byteValue;
    int32_t intValue;
    int16_t shortValue;
    bool flag;
    covane::String* text;
    covane::Array* floats;
    covane::ListObject* list;
    KemraEngine::Vector3 position;
    KemraEngine::Color32 tint;
    KemraEngine::Object* target;
    KemraEngine::AnimationCurve* curve;
    KemraEngine::Gradient* gradient;
    FieldInner* inner;
    covane::Array* samples;
    static constexpr const char* kScriptTypeName = "Bench.FieldProbe";
};

using namespace covane;
constexpr FieldDef kInnerFields[] = {COVANE_FIELD(FieldInner, a, kFieldPublic)};
constexpr ClassDef kInner = WithFields(
    DeclareClass(kAssembly, "Bench", "FieldInner", "System.Object", kTypePublic | kTypeSerializable, sizeof(FieldInner)),
    kInnerFields);
COVANE_REGISTER_CLASS(FieldInner, kInner)
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD(FieldProbe, byteValue, kFieldPublic),
    COVANE_FIELD(FieldProbe, intValue, kFieldPublic),
    COVANE_FIELD(FieldProbe, shortValue, kFieldPublic),
    COVANE_FIELD(FieldProbe, flag, kFieldPublic),
    COVANE_FIELD(FieldProbe, text, kFieldPublic),
    COVANE_FIELD_TYPED(FieldProbe, floats, "System.Single[]", kFieldPublic),
    COVANE_FIELD_TYPED(FieldProbe, list, "System.Collections.Generic.List`1<System.Single>", kFieldPublic),
    COVANE_FIELD(FieldProbe, position, kFieldPublic),
    COVANE_FIELD(FieldProbe, tint, kFieldPublic),
    COVANE_FIELD(FieldProbe, target, kFieldPublic),
    COVANE_FIELD(FieldProbe, curve, kFieldPublic),
    COVANE_FIELD(FieldProbe, gradient, kFieldPublic),
    COVANE_FIELD(FieldProbe, inner, kFieldPublic),
    COVANE_FIELD_TYPED(FieldProbe, samples, "System.Single[]", kFieldPublic),
};
constexpr ClassDef kProbe = WithFields(
    DeclareClass(kAssembly, "Bench", "FieldProbe", "KemraEngine.MonoBehaviour", kTypePublic, sizeof(FieldProbe)),
    kProbeFields);
COVANE_REGISTER_CLASS(FieldProbe, kProbe)

Array* FloatArray(int count)
{
    Array* array = ArrayNew(ClassFromFullName("System.Single"), count);
    for (int i = 0; i < count; ++i)
        reinterpret_cast<float*>(ArrayElements(array))[i] = (float)(i + 1);
    return array;
}

ScriptingObjectPtr NewConstructed(const char* fullName)
{
    ScriptingObjectPtr object = ScriptingNewObject(ClassFromFullName(fullName));
    ScriptingRuntimeObjectInitLogged(object);
    return object;
}

// The script world of this program (started once, shared with the other
// benchmarks) and one probe kept by a strong handle.
struct World
{
    GCHandle probe = kNoGCHandle;
    ScriptingClassPtr klass = nullptr;
    MonoScriptCache* cache = nullptr;

    World()
    {
        GetMemoryManager().ThreadInitialize();
        if (GetRegisteredClassCount() == 0)
            StartObjectModel();
        if (!IsScriptingInitialized() || GetMonoManagerIfAsset() == nullptr)
        {
            const char* argv[] = {"bench_mono"};
            InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
            MonoManager* manager = static_cast<MonoManager*>(
                CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            manager->GetAssemblyNames() = {"KemraEngine.dll", kAssembly};
            manager->AwakeFromLoad(kDidLoadFromDisk);
        }
        klass = ClassFromFullName("Bench.FieldProbe");
        cache = GetOrCreateRetainedScriptCache(klass, nullptr);
        FieldProbe* object = static_cast<FieldProbe*>(ScriptingNewObject(klass));
        probe = GCHandleNew(object);
        object->byteValue = 0x7F;
        object->intValue = 0x11223344;
        object->shortValue = 0x5566;
        object->flag = true;
        object->text = StringNew("abc");
        object->floats = FloatArray(3);
        object->list = ListNew(ClassFromFullName("System.Collections.Generic.List`1<System.Single>"));
        object->list->_items = FloatArray(8);
        object->list->_size = 3;
        object->position = KemraEngine::Vector3{1, 2, 3};
        object->tint = KemraEngine::Color32{1, 2, 3, 4};
        auto* target = static_cast<KemraEngine::Object*>(ScriptingNewObject(ClassFromFullName("KemraEngine.Object")));
        target->instanceID = 1234;
        object->target = target;
        object->curve = static_cast<KemraEngine::AnimationCurve*>(NewConstructed("KemraEngine.AnimationCurve"));
        object->gradient = static_cast<KemraEngine::Gradient*>(NewConstructed("KemraEngine.Gradient"));
        object->inner = static_cast<FieldInner*>(ScriptingNewObject(ClassFromFullName("Bench.FieldInner")));
        object->inner->a = 5;
        object->samples = FloatArray(kSamples);
    }
    ScriptingObjectPtr Probe() const { return GCHandleGetTarget(probe); }
};

World& GetWorld()
{
    static World world;
    return world;
}

// The same values as native data.
struct NativeProbe
{
    uint8_t byteValue = 0x7F;
    int32_t intValue = 0x11223344;
    int16_t shortValue = 0x5566;
    bool flag = true;
    EngineString text = "abc";
    dynamic_array<float> floats;
    dynamic_array<float> list;
    Vector3f position = Vector3f(1, 2, 3);
    ColorRGBA32 tint = ColorRGBA32(1, 2, 3, 4);
    PPtr<::Object> target;
    AnimationCurve curve;
    Gradient gradient;
    int32_t a = 5;
    dynamic_array<float> samples;

    NativeProbe()
    {
        for (int i = 0; i < 3; ++i)
        {
            floats.push_back((float)(i + 1));
            list.push_back((float)(i + 1));
        }
        for (int i = 0; i < kSamples; ++i)
            samples.push_back((float)(i + 1));
        target.SetInstanceID(1234);
    }

    // The streamed writer and reader alike.
    template<class Transfer>
    void TransferFields(Transfer& transfer)
    {
        transfer.Transfer(byteValue, "byteValue");
        transfer.Align();
        transfer.Transfer(intValue, "intValue");
        transfer.Transfer(shortValue, "shortValue");
        transfer.Align();
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(text, "text");
        transfer.TransferSTLStyleArray(floats);
        transfer.TransferSTLStyleArray(list);
        transfer.Transfer(position, "position");
        transfer.Transfer(tint, "tint");
        transfer.Transfer(target, "target");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(a, "a");
        transfer.TransferSTLStyleArray(samples);
    }
    void Write(StreamedWriter& writer) { TransferFields(writer); }
};

template<class WriteBody>
size_t WriteInto(dynamic_array<uint8_t>& buffer, WriteBody&& body)
{
    buffer.clear();
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    body(writer);
    writer.GetCachedWriter().CompleteWriting();
    return buffer.size();
}

void BM_WriteScriptObject(benchmark::State& state)
{
    World& world = GetWorld();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Like for like: both sides write the same bytes.
    NativeProbe native;
    dynamic_array<uint8_t> reference(kMemTempAlloc);
    WriteInto(reference, [&](StreamedWriter& writer) { native.Write(writer); });
    WriteInto(buffer, [&](StreamedWriter& writer) {
        TransferScriptObject(writer, world.Probe(), world.klass, world.cache);
    });
    if (buffer.size() != reference.size() || std::memcmp(buffer.data(), reference.data(), buffer.size()) != 0)
    {
        state.SkipWithError("the script object's bytes differ from the reference's");
        return;
    }
    size_t written = 0;
    for (auto _ : state)
    {
        written = WriteInto(buffer, [&](StreamedWriter& writer) {
            TransferScriptObject(writer, world.Probe(), world.klass, world.cache);
        });
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t)written);
}
BENCHMARK(BM_WriteScriptObject);

// The reference: hand-written writer calls producing the same bytes.
void BM_WriteScriptObjectReferenceHandWritten(benchmark::State& state)
{
    NativeProbe probe;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    size_t written = 0;
    for (auto _ : state)
    {
        written = WriteInto(buffer, [&](StreamedWriter& writer) { probe.Write(writer); });
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t)written);
}
BENCHMARK(BM_WriteScriptObjectReferenceHandWritten);

// What the first transfer of the class pays once: building its writer list.
void BM_BuildScriptObjectWriterList(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        ScriptTransferCommandList list;
        BuildScriptTransferCommands(MakeScriptCommandBuildContext(world.klass, GetStreamedWriterCommands()), list,
            false);
        benchmark::DoNotOptimize(list.commands.data());
    }
}
BENCHMARK(BM_BuildScriptObjectWriterList);

template<class ReadBody>
void ReadFrom(dynamic_array<uint8_t>& buffer, ReadBody&& body)
{
    MemoryCacheReader source(buffer);
    StreamedReader reader;
    reader.GetCachedReader().InitRead(source, 0, buffer.size());
    body(reader);
    reader.GetCachedReader().End();
}

// Reads the probe's own bytes back into it: an unchanged shape, so every
// array, the list, the nested object and the wrapped values are reused;
// "arrays/read" counts the managed arrays a read still makes (none is the aim).
void BM_ReadScriptObject(benchmark::State& state)
{
    World& world = GetWorld();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteInto(buffer, [&](StreamedWriter& writer) {
        TransferScriptObject(writer, world.Probe(), world.klass, world.cache);
    });
    auto read = [&](StreamedReader& reader) { TransferScriptObject(reader, world.Probe(), world.klass, world.cache); };
    ReadFrom(buffer, read);
    const uint64_t arrays = ArraysCreatedForTests();
    for (auto _ : state)
    {
        ReadFrom(buffer, read);
        benchmark::ClobberMemory();
    }
    state.counters["arrays/read"] = benchmark::Counter((double)(ArraysCreatedForTests() - arrays) / (double)state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t)buffer.size());
}
BENCHMARK(BM_ReadScriptObject);

// The reference: hand-written reader calls over the same bytes into the native record.
void BM_ReadScriptObjectReferenceHandWritten(benchmark::State& state)
{
    NativeProbe probe;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteInto(buffer, [&](StreamedWriter& writer) { probe.Write(writer); });
    for (auto _ : state)
    {
        ReadFrom(buffer, [&](StreamedReader& reader) { probe.TransferFields(reader); });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t)buffer.size());
}
BENCHMARK(BM_ReadScriptObjectReferenceHandWritten);
}
