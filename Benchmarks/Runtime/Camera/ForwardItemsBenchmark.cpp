#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The forward loop's item building for 5,000 nodes of a two-pass shader
// (forward base and additive; the light set-up stubbed to one additional
// light per object, so both passes are usable): subshader choice, light
// record, pass filtering and items. The reference appends the same items,
// already known, to a std::vector in a plain loop.

namespace
{
constexpr int kNodes = 5000;

size_t StubRecordSize() { return 16; }
int StubSetup(const CullResults&, int, uint32_t, int, void*) { return 1; }
void StubDestroy(void*, size_t, const int32_t*, size_t) {}

struct ForwardInput
{
    RecordingGfxDevice device{kGfxRendererNull};
    Shader* shader = nullptr;
    Material* material = nullptr;
    Camera* camera = nullptr;
    CullResults results;
    std::vector<RenderNode> nodes;

    ForwardInput()
    {
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        BuiltinShaderParams::InitializeNameMaps();
        Install();

        shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        shader->Reset();
        shader->SetSubProgramBlob(TestProgramBlob());
        shader->SetScript(EngineString("Shader \"Bench/Lit\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } "
                                       KEMRA_TEST_PROGRAMS " } Pass { Tags { \"LightMode\" = \"ForwardAdd\" } "
                                       KEMRA_TEST_PROGRAMS " } } }"));
        shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        material = Material::CreateMaterial(shader, 0);
        camera = static_cast<Camera*>(CreateObjectFromClassID(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));

        results.visibleNodes.resize_initialized(kNodes, VisibleNode{});
        nodes.resize(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode node{};
            node.material = material;
            node.shader = shader;
            node.queue = 2000;
            node.subShaderAndInvert = kNoSubShaderIndex;
            node.lightmapIndices = 0xFFFFFFFFu;
            node.sortDistance = -float(i);
            node.visibleRecord = &results.visibleNodes[size_t(i)];
            nodes[size_t(i)] = node;
        }
    }

    // The device, its caps and the light hooks, set again before every run:
    // the program's other benchmarks install devices of their own.
    void Install()
    {
        SetGfxDevice(&device);
        GetGraphicsCaps().gles.apiLevel = 1;
        static CameraLightingHooks hooks{};
        hooks.objectLightRecordSize = &StubRecordSize;
        hooks.setupObjectLights = &StubSetup;
        hooks.destroyObjectLights = &StubDestroy;
        SetCameraLightingHooks(&hooks);
    }
};

ForwardInput& Input()
{
    static ForwardInput* input = new ForwardInput();
    return *input;
}

// A camera's loop over the shared culled nodes, with its own node list
// (the item building stores each node's subshader back).
struct LoopOverInput
{
    ForwardInput& input = Input();
    RenderLoop loop{*input.camera};
    dynamic_array<RenderNode> nodes{kMemTempAlloc};
    LoopOverInput()
    {
        input.Install();
        loop.cullResults = &input.results;
        nodes.assign(input.nodes.data(), input.nodes.data() + input.nodes.size());
    }
};

void BM_ForwardDrawItems5000TwoPass(benchmark::State& state)
{
    LoopOverInput bench;
    RenderLoop& loop = bench.loop;
    dynamic_array<RenderNode>& nodes = bench.nodes;
    dynamic_array<ForwardDrawItem> items(kMemTempAlloc);
    for (auto _ : state)
    {
        items.clear();
        items.reserve(nodes.size());
        BuildForwardDrawItems(loop, nodes, items);
        benchmark::DoNotOptimize(items.data());
    }
    if (items.size() != size_t(2 * kNodes))
        state.SkipWithError("not every node gave its two passes");
}
BENCHMARK(BM_ForwardDrawItems5000TwoPass)->Unit(benchmark::kMicrosecond);

// The reference: the same 10,000 items pushed onto a std::vector.
void BM_ForwardDrawItems5000TwoPassReferenceVector(benchmark::State& state)
{
    LoopOverInput bench;
    dynamic_array<ForwardDrawItem> built(kMemTempAlloc);
    BuildForwardDrawItems(bench.loop, bench.nodes, built);
    std::vector<ForwardDrawItem> items;
    for (auto _ : state)
    {
        items.clear();
        for (int i = 0; i < kNodes; ++i)
        {
            const ForwardDrawItem* node = built.data() + 2 * i;
            items.push_back(ForwardDrawItem{node[0].pass, i, node[0].flags});
            items.push_back(ForwardDrawItem{node[1].pass, i, node[1].flags});
        }
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_ForwardDrawItems5000TwoPassReferenceVector)->Unit(benchmark::kMicrosecond);
}
