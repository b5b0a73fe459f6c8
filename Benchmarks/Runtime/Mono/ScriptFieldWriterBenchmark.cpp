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
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"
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
// the class's writer list, the read against a stored tree and the swapped
// read of the same object, and a remap pass over 100 references beside 100
// direct functor calls.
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
// benchmarks) and one probe kept by a strong handle. The probe's reference
// names a live native object: a read resolves it to the same script object
// again, so every benchmark leaves the probe as it found it (a reference
// to an instance with nothing behind it would read back as null, and the
// writes that follow would no longer match their reference's bytes).
struct World
{
    GCHandle probe = kNoGCHandle;
    ScriptingClassPtr klass = nullptr;
    MonoScriptCache* cache = nullptr;
    ::Object* targetNative = nullptr;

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
        targetNative = CreateObjectFromClassID(kTransformClassID, 0, kMemBaseObject, kCreateObjectDefault);
        object->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(targetNative));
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
        target.SetInstanceID(GetWorld().targetNative->GetInstanceID());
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

// ---- The other kinds ----

namespace
{
// The probe's own tree, under "Base" as a script component's.
const TypeTree& ProbeTree()
{
    static TypeTree* s_Tree = [] {
        World& world = GetWorld();
        TypeTree* tree = new TypeTree(kMemTypeTree);
        TypeTreeGenerator generator(*tree, 0);
        generator.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        TransferScriptObject(generator, world.Probe(), world.klass, world.cache);
        generator.EndTransfer();
        return tree;
    }();
    return *s_Tree;
}

void ReadAgainstTree(dynamic_array<uint8_t>& buffer, const TypeTree& tree, TypeTreeReadMemo& memo)
{
    World& world = GetWorld();
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, buffer.size(), kNoTransferInstructionFlags, kMemTempAlloc, &memo)
        .InitRead(source, 0, buffer.size());
    reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
    TransferScriptObject(reader, world.Probe(), world.klass, world.cache);
    reader.EndTransfer();
    reader.GetCachedReader().End();
}
}

// The probe read against a stored tree equal to its class's, with the memo a
// serialized file keeps per tree. Target: ratio <= 3 against BM_ReadScriptObject.
void BM_ReadScriptObjectAgainstTree(benchmark::State& state)
{
    World& world = GetWorld();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteInto(buffer, [&](StreamedWriter& writer) {
        TransferScriptObject(writer, world.Probe(), world.klass, world.cache);
    });
    const TypeTree& tree = ProbeTree();
    TypeTreeReadMemo memo(kMemTempAlloc);
    ReadAgainstTree(buffer, tree, memo);
    for (auto _ : state)
    {
        ReadAgainstTree(buffer, tree, memo);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t)buffer.size());
}
BENCHMARK(BM_ReadScriptObjectAgainstTree);

// The probe's bytes in the other byte order, read swapped; its list is built
// for every read. Reported beside BM_ReadScriptObject, without a target.
void BM_ReadScriptObjectSwapped(benchmark::State& state)
{
    World& world = GetWorld();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteInto(buffer, [&](StreamedWriter& writer) {
        TransferScriptObject(writer, world.Probe(), world.klass, world.cache);
    });
    if (!ByteSwapObjectData(TypeTreeIterator(ProbeTree()), buffer.data(), buffer.size(), false))
    {
        state.SkipWithError("the probe's bytes do not follow its tree");
        return;
    }
    for (auto _ : state)
    {
        MemoryCacheReader source(buffer);
        StreamedSwapReader reader(kSwapEndianess, kMemTempAlloc);
        reader.GetCachedReader().InitRead(source, 0, buffer.size());
        TransferScriptObject(reader, world.Probe(), world.klass, world.cache);
        reader.GetCachedReader().End();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t)buffer.size());
}
BENCHMARK(BM_ReadScriptObjectSwapped);

namespace
{
// A class of 100 reference fields, "r0" to "r99".
constexpr int kReferenceCount = 100;

struct ReferenceProbe : KemraEngine::MonoBehaviour
{
    KemraEngine::Object* refs[kReferenceCount];
};

struct ReferenceNames
{
    char names[kReferenceCount][4] = {};
    constexpr ReferenceNames()
    {
        for (int i = 0; i < kReferenceCount; ++i)
        {
            int at = 0;
            names[i][at++] = 'r';
            if (i >= 10)
                names[i][at++] = (char)('0' + i / 10);
            names[i][at++] = (char)('0' + i % 10);
        }
    }
};
constexpr ReferenceNames kReferenceNames;

struct ReferenceFields
{
    FieldDef fields[kReferenceCount] = {};
    constexpr ReferenceFields()
    {
        for (int i = 0; i < kReferenceCount; ++i)
            fields[i] = FieldDef{kReferenceNames.names[i], "KemraEngine.Object",
                offsetof(ReferenceProbe, refs) + (size_t)i * sizeof(KemraEngine::Object*), kFieldPublic, nullptr, nullptr};
    }
};
constexpr ReferenceFields kReferenceFields;
constexpr ClassDef kReferenceProbe = WithFields(DeclareClass(kAssembly, "Bench", "ReferenceProbe",
                                                    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(ReferenceProbe)),
    kReferenceFields.fields);
COVANE_REGISTER_CLASS(ReferenceProbe, kReferenceProbe)

// Answers every ID unchanged, as a collection pass does. Never inlined: the
// reference loop pays one real call per ID, as the pass does.
class CountingFunctor : public GenerateIDFunctor
{
public:
    [[gnu::noinline]] int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        ++calls;
        return instanceID;
    }
    int64_t calls = 0;
};
}

// A remap pass without write-back over the 100 null references.
// Target: ratio <= 2 against BM_RemapReferencesReferenceDirectCalls.
void BM_RemapScriptReferences(benchmark::State& state)
{
    GetWorld();
    ScriptingClassPtr klass = ClassFromFullName("Bench.ReferenceProbe");
    MonoScriptCache* cache = GetOrCreateRetainedScriptCache(klass, nullptr);
    GCHandle handle = GCHandleNew(ScriptingNewObject(klass));
    CountingFunctor functor;
    for (auto _ : state)
    {
        PPtrRemapTransfer transfer(kNoTransferInstructionFlags, false);
        transfer.SetGenerateIDFunctor(&functor);
        TransferScriptObject(transfer, GCHandleGetTarget(handle), klass, cache);
    }
    if (functor.calls != int64_t(state.iterations()) * kReferenceCount)
        state.SkipWithError("the pass did not visit every reference");
    GCHandleFree(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReferenceCount);
}
BENCHMARK(BM_RemapScriptReferences);

// The reference: the functor called directly for each of 100 IDs.
void BM_RemapReferencesReferenceDirectCalls(benchmark::State& state)
{
    CountingFunctor functor;
    GenerateIDFunctor* through = &functor;
    // Hidden from the optimiser, so each call goes through the interface as
    // the remap pass's calls do, instead of being inlined away.
    benchmark::DoNotOptimize(through);
    int32_t ids[kReferenceCount] = {};
    for (auto _ : state)
    {
        for (int32_t& id : ids)
            benchmark::DoNotOptimize(id = through->GenerateInstanceID(id, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReferenceCount);
}
BENCHMARK(BM_RemapReferencesReferenceDirectCalls);
