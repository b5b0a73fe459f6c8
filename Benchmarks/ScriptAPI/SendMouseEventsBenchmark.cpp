#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/SendMouseEvents.h"
#include "ScriptAPI/particles/Particles.h"
#include "ScriptAPI/rendering/Camera.h"
#include "artifacts/generated/common/runtime/KemraEngineParticleSystemBindings.h"

void StartScriptAPIBenchWorld();

// SendMouseEvents.DoSendMouseEvents over four cameras whose rays through the
// pointer meet nothing, beside the four rays through the pointer and the
// casts it makes through the ray-cast interface; ParticleSystem.Play (true) over a system with 999
// child systems, beside a C++ pre-order walk of the same hierarchy calling
// the play native for each.
namespace
{
struct MouseWorld
{
    std::vector<::Camera*> cameras;

    MouseWorld()
    {
        StartScriptAPIBenchWorld();
        if (GetScreenManagerPtr() == nullptr)
            InitScreenManager();
        if (GetManagerPtrFromContext(kPhysicsManager) == nullptr)
        {
            auto* physics = static_cast<PhysicsManager*>(
                CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            physics->Reset();
            SetManagerInContext(kPhysicsManager, physics);
            physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        auto* input = static_cast<InputManager*>(GetManagerPtrFromContext(kInputManager));
        input->SetMousePosition(4.0f, 4.0f);
        while (GetRenderManager().GetOnscreenCameras().size() + GetRenderManager().GetOffscreenCameras().size() < 4)
        {
            Kemra::GameObject* eye = CreateGameObject("Mouse eye", "Transform", "Camera");
            eye->GetTransformComponent()->SetPosition(Vector3f(0.0f, 50.0f, 0.0f));
        }
        for (const auto* list : {&GetRenderManager().GetOnscreenCameras(), &GetRenderManager().GetOffscreenCameras()})
            for (int32_t id : *list)
                cameras.push_back(static_cast<::Camera*>(::Object::IDToPointer(id)));
    }
};

MouseWorld& Mouse()
{
    static MouseWorld* s_World = new MouseWorld();
    return *s_World;
}

void BM_ScriptDoSendMouseEventsFourCameras(benchmark::State& state)
{
    if (Mouse().cameras.size() != 4)
        state.SkipWithError("the scene does not hold four cameras");
    for (auto _ : state)
        KemraEngine::SendMouseEvents::DoSendMouseEvents(1);
}
BENCHMARK(BM_ScriptDoSendMouseEventsFourCameras);

// What the engine's side of the case must do each time: the pointer read
// from the input manager, and for each camera the ray through it, the ray's
// length to the far plane (as the case works it out) and the cast. The
// cameras and the pointer may move between calls, so none of it is made
// once.
void BM_FourRaycastsDirect(benchmark::State& state)
{
    MouseWorld& world = Mouse();
    IRaycast& raycast = *GetIRaycast();
    RaycastHit hit{};
    for (auto _ : state)
    {
        const InputManager* input = GetInputManagerPtr();
        const float* pointer = input->GetMousePosition();
        const Vector3f position(pointer[0], pointer[1], 0.0f);
        for (::Camera* camera : world.cameras)
        {
            const Ray ray = camera->ScreenPointToRay(position);
            const float z = ray.direction.z;
            const float distance = std::fabs(z) < 1e-6f ? std::numeric_limits<float>::infinity()
                                                         : std::fabs((camera->GetFar() - camera->GetNear()) / z);
            const int mask = int(camera->GetCullingMask() & camera->GetEventMask());
            benchmark::DoNotOptimize(raycast.Raycast(ray, distance, mask, 0, hit));
        }
    }
}
BENCHMARK(BM_FourRaycastsDirect);

struct ParticleWorld
{
    Kemra::GameObject* root = nullptr;
    KemraEngine::ParticleSystem* scriptRoot = nullptr;

    ParticleWorld()
    {
        StartScriptAPIBenchWorld();
        root = CreateGameObject("Systems", "Transform", "ParticleSystem");
        for (int i = 0; i < 999; ++i)
        {
            Kemra::GameObject* child = CreateGameObject("System", "Transform", "ParticleSystem");
            child->QueryTransform()->SetParent(root->QueryTransform(), kDisableTransformMessage);
        }
        auto* script = static_cast<KemraEngine::GameObject*>(ScriptingObjectFromNative(root));
        scriptRoot = script->GetComponent<KemraEngine::ParticleSystem>();
    }
};

ParticleWorld& Particles()
{
    static ParticleWorld* s_World = new ParticleWorld();
    return *s_World;
}

void BM_ScriptParticleSystemPlayWithChildren(benchmark::State& state)
{
    KemraEngine::ParticleSystem* system = Particles().scriptRoot;
    for (auto _ : state)
        system->Play(true);
}
BENCHMARK(BM_ScriptParticleSystemPlayWithChildren);

// The same walk in C++: the system, then its children in pre-order, each
// child without a system ending its branch.
void PlayWalk(Transform& transform)
{
    std::vector<Transform*> stack{&transform};
    while (!stack.empty())
    {
        Transform* at = stack.back();
        stack.pop_back();
        ::ParticleSystem* system = at->GetGameObject().QueryComponent<::ParticleSystem>();
        if (system == nullptr)
            continue;
        ParticleSystem_CUSTOM_Internal_Play(ScriptingObjectFromNative(system));
        for (int i = at->GetChildrenCount(); i-- > 0;)
            stack.push_back(&at->GetChild(i));
    }
}

void BM_ParticlePlayWalkDirect(benchmark::State& state)
{
    Transform& root = *Particles().root->QueryTransform();
    for (auto _ : state)
        PlayWalk(root);
}
BENCHMARK(BM_ParticlePlayWalkDirect);
}
