#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Export/WebRequest/WWW.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/ScriptBitStream.h"
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/iOS/WWWBindings.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ScriptingWorld.h"
#include "artifacts/generated/common/runtime/KemraEnginePlayableBindings.h"

// Three natives beside the work they stand for: Time.deltaTime through its
// resolved slot beside a direct read of the time manager; SendMessage
// ("Ping", 1) to a game object of 8 script components, one receiving, beside
// one invocation of the receiver's method; FindObjectsOfType over 10,000
// live lights beside the class query and a loop that wraps each object;
// Camera.WorldToScreenPoint, Input.GetKeyInt and Material.SetColor through
// their slots beside the camera's own conversion, the input manager's bit
// test and the material's own setter; a batch of 768 GL.Vertex3 through the
// slot beside the device's own immediate vertices on the recording device,
// and Playable.GetInputWeightInternal beside the node's weight.
namespace
{
constexpr const char* kBenchAssembly = "BindingsBench.dll";

struct Bystander : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Bench.Bystander";
};
struct Pinged : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Bench.Pinged";
    int32_t total;
    void Ping(int32_t value) { total += value; }
};
constexpr covane::ClassDef kBystander = covane::DeclareClass(kBenchAssembly, "Bench", "Bystander",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(Bystander));
COVANE_REGISTER_CLASS(BenchBystander, kBystander)
constexpr covane::FieldDef kPingedFields[] = {COVANE_FIELD(Pinged, total, covane::kFieldPublic)};
constexpr covane::MethodDef kPingedMethods[] = {COVANE_METHOD(Pinged, Ping, covane::kMethodPublic)};
constexpr covane::ClassDef kPinged = covane::With(covane::DeclareClass(kBenchAssembly, "Bench", "Pinged",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(Pinged)), kPingedFields, kPingedMethods);
COVANE_REGISTER_CLASS(BenchPinged, kPinged)

constexpr int kLightCount = 10000;

// The engine with scripting, a time manager and the benchmarks' objects,
// made once for the process.
struct BindingsWorld
{
    TimeManager* time = nullptr;
    Kemra::GameObject* messaged = nullptr;
    MonoBehaviour* receiver = nullptr;
    covane::Object* lightType = nullptr;
    Camera* camera = nullptr;
    Material* material = nullptr;
    InputManager* input = nullptr;

    BindingsWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld(kBenchAssembly, "bench_bindings");
        SetWorldPlaying(true);
        time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, time);

        covane::Class* bystander = covane::ClassFromFullName(Bystander::kScriptTypeName);
        covane::Class* pinged = covane::ClassFromFullName(Pinged::kScriptTypeName);
        MonoScript::CreateForClass(bystander);
        MonoScript::CreateForClass(pinged);
        messaged = CreateGameObjectWithTransform("Messaged");
        for (int i = 0; i < 7; ++i)
            AddComponent(*messaged, MonoBehaviour::kClassID, bystander, nullptr);
        receiver = static_cast<MonoBehaviour*>(AddComponent(*messaged, MonoBehaviour::kClassID, pinged, nullptr));

        for (int i = 0; i < kLightCount; ++i)
            AddComponent(*CreateGameObjectWithTransform("Lamp"), Light::kClassID, nullptr, nullptr);
        lightType = KemraEngine::TypeOfName("KemraEngine.Light");

        camera = static_cast<Camera*>(AddComponent(*CreateGameObjectWithTransform("Eye"), Camera::kClassID, nullptr, nullptr));
        input = static_cast<InputManager*>(
            CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kInputManager, input);
        input->SetKeyState(kSpaceKey, 1);
        material = Material::CreateMaterial(nullptr, 0);
    }
    static constexpr KeyCode kSpaceKey = 32;
};

BindingsWorld& World()
{
    static BindingsWorld* s_World = new BindingsWorld();
    return *s_World;
}

void BM_TimeDeltaTimeThroughSlot(benchmark::State& state)
{
    World();
    // As the script-side member calls it: through its slot, resolved on
    // the first call and read on every later one.
    volatile float delta = 0.0f;
    for (auto _ : state)
        delta = KEMRA_INTERNAL_CALL("KemraEngine.Time::get_deltaTime()", float())();
    benchmark::DoNotOptimize(delta);
}
BENCHMARK(BM_TimeDeltaTimeThroughSlot);

void BM_TimeManagerDeltaTimeDirect(benchmark::State& state)
{
    World();
    // Through the engine's accessor of the manager slot, as engine code finds
    // the manager (the native reads the same slot inline); the volatile store
    // keeps the read itself, which a register-only sink lets the compiler drop.
    volatile float delta = 0.0f;
    for (auto _ : state)
        delta = GetTimeManager().GetDeltaTime();
    benchmark::DoNotOptimize(delta);
}
BENCHMARK(BM_TimeManagerDeltaTimeDirect);

void BM_SendMessagePing(benchmark::State& state)
{
    BindingsWorld& world = World();
    const int32_t one = 1;
    ScriptingObjectPtr value = ScriptingBoxValue(covane::ClassFromFullName("System.Int32"), &one);
    for (auto _ : state)
    {
        bool sent = SendMessageToGameObject(*world.messaged, "Ping", value);
        benchmark::DoNotOptimize(sent);
    }
}
BENCHMARK(BM_SendMessagePing);

void BM_InvokeReceiverPing(benchmark::State& state)
{
    BindingsWorld& world = World();
    const ScriptingMethod method = world.receiver->FindMethod("Ping");
    for (auto _ : state)
    {
        ScriptingInvocation invocation(method);
        invocation.object = world.receiver->GetInstance();
        invocation.arguments.AddInt(1);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception, false));
    }
}
BENCHMARK(BM_InvokeReceiverPing);

void BM_FindObjectsOfTypeLights(benchmark::State& state)
{
    BindingsWorld& world = World();
    for (auto _ : state)
    {
        ScriptingArrayPtr found = FindAllObjectsOfType(world.lightType, kFindSceneObjects);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindObjectsOfTypeLights);

void BM_FindObjectsOfClassAndWrap(benchmark::State& state)
{
    World();
    ScriptingClassPtr lightClass = covane::ClassFromFullName("KemraEngine.Light");
    std::vector<Object*> kept;
    for (auto _ : state)
    {
        ObjectArray objects;
        Object::FindObjectsOfClass(Light::kClassID, objects, true);
        // The search for scene objects keeps those that are not hidden, not
        // assets, and on a game object active in the hierarchy.
        kept.clear();
        for (Object* object : objects)
        {
            const Kemra::GameObject* gameObject = static_cast<Light*>(object)->GetGameObjectPtr();
            if ((object->GetHideFlags() & 4) == 0 && !object->IsPersistent() && gameObject != nullptr &&
                gameObject->IsActiveInHierarchy())
                kept.push_back(object);
        }
        ScriptingArrayPtr array = ScriptingNewArray(lightClass, static_cast<int>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i)
            ScriptingArraySetObject(array, static_cast<int>(i), ScriptingObjectFromNative(kept[i]));
        benchmark::DoNotOptimize(array);
    }
    state.counters["found"] = static_cast<double>(kept.size());
}
BENCHMARK(BM_FindObjectsOfClassAndWrap);

void BM_CameraWorldToScreenPointThroughSlot(benchmark::State& state)
{
    BindingsWorld& world = World();
    ScriptingObjectPtr self = ScriptingObjectFromNative(world.camera);
    Vector3f position(0.5f, 1.0f, 4.0f);
    Vector3f screen;
    for (auto _ : state)
    {
        KEMRA_INTERNAL_CALL("KemraEngine.Camera::INTERNAL_CALL_WorldToScreenPoint(KemraEngine.Camera,KemraEngine.Vector3&,"
                   "KemraEngine.Vector3&)",
            void(ScriptingObjectPtr, Vector3f*, Vector3f*))(self, &position, &screen);
        benchmark::DoNotOptimize(screen);
    }
}
BENCHMARK(BM_CameraWorldToScreenPointThroughSlot);

void BM_CameraWorldToScreenPointDirect(benchmark::State& state)
{
    BindingsWorld& world = World();
    const Vector3f position(0.5f, 1.0f, 4.0f);
    for (auto _ : state)
    {
        Vector3f screen = world.camera->WorldToScreenPoint(position);
        benchmark::DoNotOptimize(screen);
    }
}
BENCHMARK(BM_CameraWorldToScreenPointDirect);

void BM_InputGetKeyIntThroughSlot(benchmark::State& state)
{
    World();
    for (auto _ : state)
    {
        bool held = KEMRA_INTERNAL_CALL("KemraEngine.Input::GetKeyInt(KemraEngine.KeyCode)",
            bool(int32_t))(BindingsWorld::kSpaceKey);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_InputGetKeyIntThroughSlot);

void BM_InputManagerKeyBitTest(benchmark::State& state)
{
    World();
    // The native's own lookup of the manager, then the held and down bits.
    for (auto _ : state)
    {
        const InputManager* input = GetInputManagerPtr();
        bool held = input->GetKey(BindingsWorld::kSpaceKey);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_InputManagerKeyBitTest);

void BM_MaterialSetColorThroughSlot(benchmark::State& state)
{
    BindingsWorld& world = World();
    ScriptingObjectPtr self = ScriptingObjectFromNative(world.material);
    ColorRGBAf colour(1.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
        KEMRA_INTERNAL_CALL("KemraEngine.Material::INTERNAL_CALL_SetColor(KemraEngine.Material,System.Int32,KemraEngine.Color&)",
            void(ScriptingObjectPtr, int32_t, ColorRGBAf*))(
            self, 7, &colour);
}
BENCHMARK(BM_MaterialSetColorThroughSlot);

void BM_MaterialSetColorDirect(benchmark::State& state)
{
    BindingsWorld& world = World();
    const ColorRGBAf colour(1.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
        world.material->SetColor(7, colour);
}
BENCHMARK(BM_MaterialSetColorDirect);

// A batch of the immediate buffer's size, so each End draws it once; the
// device's record of calls is emptied after each, in both cases alike. Each
// batch is a frame of its own, as the player loop advances the dynamic
// geometry's frame: without it every batch takes fresh memory, and page
// faults, not the calls, make the time.
constexpr int kImmediateBatch = 768;

void EndImmediateFrame(RecordingGfxDevice& device)
{
    device.NotifyDynamicVBOFrame(uint16_t(DynamicVBO::AdvanceFrame()));
    device.calls.clear();
}

void BM_GLVertex3ThroughSlot(benchmark::State& state)
{
    World();
    RecordingGfxDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles);
        for (int i = 0; i < kImmediateBatch; ++i)
            KEMRA_INTERNAL_CALL("KemraEngine.GL::Vertex3(System.Single,System.Single,System.Single)",
                void(float, float, float))(float(i), 1.0f, 0.0f);
        device.ImmediateEnd();
        EndImmediateFrame(device);
    }
    SetGfxDevice(previous);
}
BENCHMARK(BM_GLVertex3ThroughSlot);

void BM_ImmediateVertexDirect(benchmark::State& state)
{
    World();
    RecordingGfxDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles);
        for (int i = 0; i < kImmediateBatch; ++i)
            GetGfxDevice().ImmediateVertex(float(i), 1.0f, 0.0f);
        device.ImmediateEnd();
        EndImmediateFrame(device);
    }
    SetGfxDevice(previous);
}
BENCHMARK(BM_ImmediateVertexDirect);

// Two script playables, the first an input of the second at weight 0.25.
struct WeightedPlayables
{
    ScriptingObjectPtr source = nullptr;
    ScriptingObjectPtr target = nullptr;
    WeightedPlayables()
    {
        World();
        source = ScriptingNewObject(GetCommonScriptingClasses().playable);
        target = ScriptingNewObject(GetCommonScriptingClasses().playable);
        Playable_CUSTOM_InstantiateEnginePlayable(source);
        Playable_CUSTOM_InstantiateEnginePlayable(target);
        Playable_CUSTOM_ConnectInternal(source, target, 0, -1);
        Playable_CUSTOM_SetInputWeightInternal(target, 0, 0.25f);
    }
};

WeightedPlayables& Weighted()
{
    static WeightedPlayables* s_Playables = new WeightedPlayables();
    return *s_Playables;
}

void BM_PlayableGetInputWeightThroughSlot(benchmark::State& state)
{
    ScriptingObjectPtr target = Weighted().target;
    volatile float weight = 0.0f;
    for (auto _ : state)
        weight = KEMRA_INTERNAL_CALL("KemraEngine.Experimental.Director.Playable::GetInputWeightInternal("
                                     "KemraEngine.Experimental.Director.Playable,System.Int32)",
            float(ScriptingObjectPtr, int32_t))(target, 0);
    benchmark::DoNotOptimize(weight);
}
BENCHMARK(BM_PlayableGetInputWeightThroughSlot);

void BM_PlayableGetInputWeightDirect(benchmark::State& state)
{
    ScriptingObjectPtr target = Weighted().target;
    int32_t index = 0;
    volatile float weight = 0.0f;
    for (auto _ : state)
    {
        // The node is found from the script object and the weight read from
        // it each time, as the native does: the inline getter would
        // otherwise be hoisted out of the loop. The native's checks are paid
        // too (a null object or node raises), and the port is not known to
        // the optimiser, as the native's argument is not.
        benchmark::DoNotOptimize(target);
        benchmark::DoNotOptimize(index);
        if (target == nullptr)
            RaiseNullExceptionFormat("GetRef");
        Playable* node = ScriptingObjectRecordField<Playable>(target);
        if (node == nullptr)
            RaiseNullExceptionFormat("GetRef");
        weight = Playable::GetInputWeight(node, index);
    }
    benchmark::DoNotOptimize(weight);
}
BENCHMARK(BM_PlayableGetInputWeightDirect);

// The same native called through a plain function pointer hidden from the
// optimiser: the cost of the call itself, against which the slot's lookup
// (one load and test) is what is left of the dispatch.
void BM_PlayableGetInputWeightNativeCall(benchmark::State& state)
{
    ScriptingObjectPtr target = Weighted().target;
    float (*native)(ScriptingObjectPtr, int32_t) = &Playable_CUSTOM_GetInputWeightInternal;
    benchmark::DoNotOptimize(native);
    volatile float weight = 0.0f;
    for (auto _ : state)
        weight = native(target, 0);
    benchmark::DoNotOptimize(weight);
}
BENCHMARK(BM_PlayableGetInputWeightNativeCall);

// A finished download held in memory: what the script's bytes read, with no
// transfer in the measurement.
class FinishedRequest : public WWW
{
public:
    explicit FinishedRequest(size_t size) : WWW(false, nullptr), m_Data(size, 0x5a) {}
    const uint8_t* GetData() override { return m_Data.data(); }
    const uint8_t* GetPartialData() override { return m_Data.data(); }
    uint32_t GetSize() override { return uint32_t(m_Data.size()); }
    uint32_t GetPartialSize() override { return uint32_t(m_Data.size()); }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return 1.0f; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return "http://127.0.0.1/"; }
    const char* GetResponseHeaders() override { return ""; }
    bool IsDataComplete() override { return true; }
    void BlockUntilDone() override {}
    bool IsTransferDone() override { return true; }
    uint32_t GetContentLength() override { return uint32_t(m_Data.size()); }

private:
    std::vector<uint8_t> m_Data;
};

constexpr size_t kDownloadBytes = 1 << 20;

// A script request holding a finished 1 MiB download.
ScriptingObjectPtr FinishedScriptRequest()
{
    static ScriptingObjectPtr s_Request = nullptr;
    if (s_Request == nullptr)
    {
        World();
        RegisterWWWBindings();
        s_Request = ScriptingNewObject(covane::ClassFromFullName("KemraEngine.WWW"));
        // Held for the process: the collector must not take it between runs.
        ScriptingGCHandleNew(s_Request);
        ScriptingObjectRecordField<WWW>(s_Request) = new FinishedRequest(kDownloadBytes);
    }
    return s_Request;
}

void BM_WWWBytesThroughSlot(benchmark::State& state)
{
    ScriptingObjectPtr request = FinishedScriptRequest();
    for (auto _ : state)
    {
        ScriptingArrayPtr bytes = KEMRA_INTERNAL_CALL("KemraEngine.WWW::get_bytes()",
            ScriptingArrayPtr(ScriptingObjectPtr))(request);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WWWBytesThroughSlot);

void BM_WWWBytesMemcpy(benchmark::State& state)
{
    WWW* request = ScriptingObjectRecordField<WWW>(FinishedScriptRequest());
    std::vector<uint8_t> target(kDownloadBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), request->GetData(), request->GetSize());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WWWBytesMemcpy);
// 256 32-bit integers written into a kit stream, the stream reset each
// iteration: through BitStream.Serializei's slot from a script stream
// object, and straight to the script bit stream.
constexpr int kSerializedInts = 256;

void BM_BitStreamSerializeiThroughSlot(benchmark::State& state)
{
    World();
    RakNet::BitStream bits;
    ScriptBitStream stream(bits, false);
    ScriptingObjectPtr object = ScriptingNewObject(covane::ClassFromFullName("KemraEngine.BitStream"));
    ScriptingObjectRecordField<ScriptBitStream>(object) = &stream;
    for (auto _ : state)
    {
        bits.Reset();
        for (int32_t i = 0; i < kSerializedInts; ++i)
        {
            int32_t value = i;
            KEMRA_INTERNAL_CALL("KemraEngine.BitStream::Serializei(System.Int32&)",
                void(ScriptingObjectPtr, int32_t*))(object, &value);
        }
        benchmark::DoNotOptimize(bits.GetData());
    }
    ScriptingObjectRecordField<ScriptBitStream>(object) = nullptr;
}
BENCHMARK(BM_BitStreamSerializeiThroughSlot);

void BM_ScriptBitStreamSerializeIntDirect(benchmark::State& state)
{
    RakNet::BitStream bits;
    ScriptBitStream stream(bits, false);
    for (auto _ : state)
    {
        bits.Reset();
        for (int32_t i = 0; i < kSerializedInts; ++i)
        {
            int32_t value = i;
            stream.SerializeInt(value);
        }
        benchmark::DoNotOptimize(bits.GetData());
    }
}
BENCHMARK(BM_ScriptBitStreamSerializeIntDirect);
}
