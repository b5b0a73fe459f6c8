#include <benchmark/benchmark.h>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Support/ScriptingWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineShaderBindings.h"

// The typed fast path of GetComponent<T> on a game object of 8 components,
// the target last, beside the engine's own query and cached-wrapper lookup;
// a null test of an engine object through CompareBaseObjects beside a raw
// pointer test; transform.position read and written beside the engine's own
// GetPosition and SetPosition; Input.GetKey beside a bit test; and
// PlayerPrefs.GetInt through its slot beside the preferences store's own read.
namespace
{
constexpr const char* kBenchAssembly = "ScriptAPIBench.dll";

struct Filler : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Bench.Filler";
};
struct Target : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Bench.Target";
};
constexpr covane::ClassDef kFiller = covane::DeclareClass(kBenchAssembly, "Bench", "Filler",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(Filler));
COVANE_REGISTER_CLASS(Filler, kFiller)
constexpr covane::ClassDef kTarget = covane::DeclareClass(kBenchAssembly, "Bench", "Target",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(Target));
COVANE_REGISTER_CLASS(Target, kTarget)

// The engine with scripting and one game object, made once for the process.
struct ScriptWorld
{
    Kemra::GameObject* gameObject = nullptr;
    KemraEngine::GameObject* script = nullptr;
    MonoScript* targetScript = nullptr;

    ScriptWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld(kBenchAssembly, "bench_scriptapi");
        SetWorldPlaying(true);
        covane::Class* filler = covane::ClassFromFullName(Filler::kScriptTypeName);
        covane::Class* target = covane::ClassFromFullName(Target::kScriptTypeName);
        MonoScript::CreateForClass(filler);
        targetScript = MonoScript::CreateForClass(target);
        gameObject = CreateGameObjectWithTransform("Probe");
        for (int i = 0; i < 6; ++i)
            AddComponent(*gameObject, MonoBehaviour::kClassID, filler, nullptr);
        AddComponent(*gameObject, MonoBehaviour::kClassID, target, nullptr);
        script = static_cast<KemraEngine::GameObject*>(ScriptingObjectFromNative(gameObject));
        input = static_cast<InputManager*>(
            CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kInputManager, input);
        input->SetKeyState(static_cast<int>(KemraEngine::KeyCode::Space), 1);
    }

    InputManager* input = nullptr;
};

ScriptWorld& World()
{
    static ScriptWorld* s_World = new ScriptWorld();
    return *s_World;
}

void BM_GetComponentFastPath(benchmark::State& state)
{
    ScriptWorld& world = World();
    if (world.gameObject->GetComponentCount() != 8 || world.script->GetComponent<Target>() == nullptr)
        state.SkipWithError("the game object does not hold the target last of 8 components");
    for (auto _ : state)
        benchmark::DoNotOptimize(world.script->GetComponent<Target>());
}
BENCHMARK(BM_GetComponentFastPath);

void BM_QueryComponentAndWrapper(benchmark::State& state)
{
    ScriptWorld& world = World();
    for (auto _ : state)
    {
        Kemra::Component* component =
            QueryComponentImplementation(*world.gameObject, MonoBehaviour::kClassID, world.targetScript);
        benchmark::DoNotOptimize(ScriptingObjectFromNative(component));
    }
}
BENCHMARK(BM_QueryComponentAndWrapper);

void BM_CompareBaseObjectsWithNull(benchmark::State& state)
{
    KemraEngine::Ref<KemraEngine::GameObject> held(World().script);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(held);
        benchmark::DoNotOptimize(held == nullptr);
    }
}
BENCHMARK(BM_CompareBaseObjectsWithNull);

void BM_RawPointerNullTest(benchmark::State& state)
{
    KemraEngine::GameObject* held = World().script;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(held);
        benchmark::DoNotOptimize(held == nullptr);
    }
}
BENCHMARK(BM_RawPointerNullTest);

// One read and one write that moves the transform, as a script moves an
// object each frame. Both sides start at the origin and step x between 0 and
// 1, so that every write moves the transform whichever side ran before: a
// running sum stops changing at 2^24, and a write of the same position
// returns before it tells anyone, which is far less work.
void BM_ScriptTransformPositionGetSet(benchmark::State& state)
{
    auto* transform = static_cast<KemraEngine::Transform*>(World().script->get_transform());
    transform->set_position(KemraEngine::Vector3{0.0f, 0.0f, 0.0f});
    for (auto _ : state)
    {
        KemraEngine::Vector3 position = transform->get_position();
        position.x = 1.0f - position.x;
        transform->set_position(position);
    }
    benchmark::DoNotOptimize(transform->get_position());
}
BENCHMARK(BM_ScriptTransformPositionGetSet);

void BM_TransformPositionGetSetDirect(benchmark::State& state)
{
    Transform* transform = World().gameObject->QueryTransform();
    transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    for (auto _ : state)
    {
        Vector3f position = transform->GetPosition();
        position.x = 1.0f - position.x;
        transform->SetPosition(position);
    }
    benchmark::DoNotOptimize(transform->GetPosition());
}
BENCHMARK(BM_TransformPositionGetSetDirect);

void BM_InputGetKey(benchmark::State& state)
{
    World();
    for (auto _ : state)
        benchmark::DoNotOptimize(KemraEngine::Input::GetKey(KemraEngine::KeyCode::Space));
}
BENCHMARK(BM_InputGetKey);

// What the answer needs on the engine's side: the input manager found in
// the manager context, as every call must (it may be replaced between
// calls), then the held-or-went-down test on its two 570-bit sets, where
// the engine keeps them.
void BM_KeyBitTest(benchmark::State& state)
{
    World();
    int32_t key = static_cast<int32_t>(KemraEngine::KeyCode::Space);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        const InputManager* input = GetInputManagerPtr();
        benchmark::DoNotOptimize(input != nullptr && input->GetKey(key));
    }
}
BENCHMARK(BM_KeyBitTest);

// The bare held-or-went-down test on two sets of the same size on the stack,
// with no manager to find: what the call costs beyond the bit test itself.
void BM_KeyBitTestOnStackSets(benchmark::State& state)
{
    uint32_t held[InputManager::kKeyWords] = {};
    uint32_t down[InputManager::kKeyWords] = {};
    held[32 >> 5] |= 1u << (32 & 31);
    int32_t key = 32;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(held);
        benchmark::DoNotOptimize(((held[key >> 5] | down[key >> 5]) >> (key & 31)) & 1u);
    }
}
BENCHMARK(BM_KeyBitTestOnStackSets);

void BM_ScriptPlayerPrefsGetInt(benchmark::State& state)
{
    World();
    PlayerPrefsSetInt("bench_value", 42);
    covane::String* key = covane::StringNew("bench_value");
    for (auto _ : state)
        benchmark::DoNotOptimize(KemraEngine::PlayerPrefs::GetInt(key, 0));
}
BENCHMARK(BM_ScriptPlayerPrefsGetInt);

// The store's read with the key as a std::string, as the native makes it
// from the script string.
void BM_PlayerPrefsGetIntDirect(benchmark::State& state)
{
    World();
    PlayerPrefsSetInt("bench_value", 42);
    const std::string key = "bench_value";
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerPrefsGetInt(key, 0));
}
BENCHMARK(BM_PlayerPrefsGetIntDirect);
}

// Material.SetColor by name (the name converted on every call) beside the
// material's own SetColor with a property ID looked up once; a script
// camera's WorldToScreenPoint beside the camera's own; the four-argument
// Physics.Raycast beside the ray-cast interface, both hitting one box.
namespace
{
struct RenderingWorld
{
    ::Material* material = nullptr;
    KemraEngine::Material* scriptMaterial = nullptr;
    ::Camera* camera = nullptr;
    KemraEngine::Camera* scriptCamera = nullptr;
    PhysicsManager* physics = nullptr;

    RenderingWorld()
    {
        World();
        material = ::Material::CreateMaterial(nullptr, 0);
        scriptMaterial = static_cast<KemraEngine::Material*>(ScriptingObjectFromNative(material));
        Kemra::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera");
        eye->GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        camera = static_cast<::Camera*>(eye->QueryComponentByExactClassID(::Camera::kClassID));
        scriptCamera = static_cast<KemraEngine::Camera*>(ScriptingObjectFromNative(camera));
        physics = static_cast<PhysicsManager*>(
            CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        physics->Reset();
        SetManagerInContext(kPhysicsManager, physics);
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        Kemra::GameObject* box = CreateGameObject("Box", "Transform", "BoxCollider");
        box->GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    }
};

RenderingWorld& Rendering()
{
    static RenderingWorld* s_World = new RenderingWorld();
    return *s_World;
}

void BM_ScriptMaterialSetColorByName(benchmark::State& state)
{
    KemraEngine::Material* material = Rendering().scriptMaterial;
    covane::String* name = covane::StringNew("_Color");
    const KemraEngine::Color colour = KemraEngine::Color::Make(0.25f, 0.5f, 0.75f, 1.0f);
    for (auto _ : state)
        material->SetColor(name, colour);
}
BENCHMARK(BM_ScriptMaterialSetColorByName);

void BM_MaterialSetColorByCachedID(benchmark::State& state)
{
    ::Material* material = Rendering().material;
    const int id = Shader_CUSTOM_PropertyToID(covane::StringNew("_Color"));
    const ColorRGBAf colour(0.25f, 0.5f, 0.75f, 1.0f);
    for (auto _ : state)
        material->SetColor(id, colour);
}
BENCHMARK(BM_MaterialSetColorByCachedID);

void BM_ScriptCameraWorldToScreenPoint(benchmark::State& state)
{
    KemraEngine::Camera* camera = Rendering().scriptCamera;
    KemraEngine::Vector3 point{1.0f, 0.5f, 0.0f};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(camera->WorldToScreenPoint(point));
    }
}
BENCHMARK(BM_ScriptCameraWorldToScreenPoint);

// Named apart from the bindings program's conversion so that the summary
// pairs the script call with this program's own run of the same point.
void BM_CameraOwnWorldToScreenPoint(benchmark::State& state)
{
    ::Camera* camera = Rendering().camera;
    Vector3f point(1.0f, 0.5f, 0.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(camera->WorldToScreenPoint(point));
    }
}
BENCHMARK(BM_CameraOwnWorldToScreenPoint);

void BM_ScriptPhysicsRaycast(benchmark::State& state)
{
    Rendering();
    const KemraEngine::Vector3 origin{0.0f, 0.0f, 0.0f};
    const KemraEngine::Vector3 direction{0.0f, 0.0f, 1.0f};
    KemraEngine::RaycastHit hit{};
    if (!KemraEngine::Physics::Raycast(origin, direction, &hit, 100.0f))
        state.SkipWithError("the ray misses the box");
    for (auto _ : state)
        benchmark::DoNotOptimize(KemraEngine::Physics::Raycast(origin, direction, &hit, 100.0f));
}
BENCHMARK(BM_ScriptPhysicsRaycast);

void BM_RaycastInterfaceDirect(benchmark::State& state)
{
    Rendering();
    IRaycast& raycast = *GetIRaycast();
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    RaycastHit hit{};
    for (auto _ : state)
        benchmark::DoNotOptimize(raycast.Raycast(ray, 100.0f, -5, 0, hit));
}
BENCHMARK(BM_RaycastInterfaceDirect);
}

// The world above, for the other benchmark files of this program.
void StartScriptAPIBenchWorld();
void StartScriptAPIBenchWorld()
{
    World();
}
