/*
 * Compares drawing labels through the whole GUI with drawing their finished text meshes directly.
 * Both cases start from StartStyleWorld, which builds the resources, modules and labels on first
 * use, then selects this world's device and hooks and lists its behaviour again on later calls.
 * The GUI case times RepaintDisplay, which comes back through the hooks to DrawLabels. The
 * reference repaints once to fill the style's generators, takes its behaviour out of the list,
 * collects meshes and offsets, and times the draw calls alone. Both count the recorded draws, so a
 * case that drew too little or too much is reported as an error instead of a time.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"

#include "Benchmarks/Runtime/IMGUI/IMGUIBenchmarkEngine.h"

// A repaint of one behaviour whose OnGUI draws 200 labels, each a text-only
// style with a text of its own (their text generators cached after the first
// repaint), on the recording device, beside the same 200 text meshes drawn
// straight through DrawUtil::DrawMeshForGUI with the GUI's text material:
// what the GUI adds to drawing its text (the event, the layout and repaint
// passes, clip rectangles, state choice, content placement, the generator
// cache's look-up).

namespace
{
constexpr int kLabelCount = 200;

// Everything the two cases share. The module works with the behaviour's node and state in place,
// so the world is allocated once and stays at its address.
struct StyleWorld
{
    // A device without graphics takes every program kind the built-in
    // shaders carry, as the recording device's own programs.
    RecordingGfxDevice device{kGfxRendererNull};
    std::string folder;
    GUIStyle style;
    std::vector<GUIContent> labels;
    std::vector<Rectf> rects;
    Kemra::GameObject* behaviour = nullptr;
    ListNode<Object>* node = nullptr;
    BehaviourGUIState state;
};

StyleWorld* s_Styles = nullptr;

// One behaviour is registered, so its state comes straight from the world and no look-up by
// instance ID is needed.
bool DoStyleBehaviourGUI(Object& behaviour, int layoutType, int skinMode, int display)
{
    return GetIIMGUI()->DoGUI(display, s_Styles->state, layoutType, skinMode, ScriptingMethod{},
        behaviour.GetInstanceID());
}

// Runs once for each pass of a repaint, and the label control itself acts on the current event.
// Rects and labels are parallel arrays with the same index.
ScriptingObjectPtr DrawLabels(const ScriptingMethod&, int32_t)
{
    for (int i = 0; i < kLabelCount; ++i)
        DoLabelControl(s_Styles->rects[i], s_Styles->labels[i], s_Styles->style);
    return nullptr;
}

bool StyleUsesLayout(Object&) { return true; }
int StyleDisplays(Object&) { return 1; }

// Positional entries again, in the field order of IMGUIScriptingHooks. DrawLabels takes the place
// of a script's OnGUI.
const IMGUIScriptingHooks kStyleHooks = {nullptr, nullptr, nullptr, nullptr, &DrawLabels, nullptr, nullptr,
    &DoStyleBehaviourGUI, &StyleUsesLayout, &StyleDisplays, nullptr, nullptr, nullptr, nullptr, nullptr};

// The built-in resources as the player finds them: the GUI's materials and
// font come from there.
bool StartBuiltinResources(StyleWorld& world)
{
    std::string error;
    shadertests::s_ErrorShader =
        shadertests::NewPackedShader(ReadDataShaderSource("Internal-ErrorShader.shader"), error);
    if (shadertests::s_ErrorShader == nullptr)
        return false;
    SetShaderAssetHooks(&shadertests::kBuiltins);
    CreateAsyncReadManager();
    CreatePersistentManager();
    // mkdtemp replaces the six X characters in place, so the string has to be writable, and
    // afterwards it holds the real folder name used by the lines below.
    std::string folder = (std::filesystem::temp_directory_path() / "kemra_bench_imgui_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return false;
    world.folder = folder;
    if (!WriteDefaultResources(EngineString(folder.c_str()), false))
        return false;
    auto& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
    // Points the library's name at the file just written in the temporary folder. This comes
    // before the registration, so that resources registered under that name resolve to the file.
    manager.SetPathRemap("library/kemra default resources", (folder + "/kemra default resources").c_str());
    GetBuiltinResourceManager().RegisterBuiltinResources();
    return true;
}

// Null, with the benchmark skipped, when the GUI cannot draw text here.
StyleWorld* StartStyleWorld(benchmark::State& state)
{
    if (s_Styles == nullptr)
    {
        StartIMGUIBenchmarkEngine();
        s_Styles = new StyleWorld();
        SetGfxDevice(&s_Styles->device);
        if (!StartBuiltinResources(*s_Styles))
        {
            state.SkipWithError("the built-in resources could not be written or registered");
            return nullptr;
        }
        RegisterTextRenderingModule();
        if (GetIIMGUI() == nullptr)
            CreateIMGUIModule();
        // White, the same colour the reference passes when it asks for the generators. Change both
        // together, or the reference may stop measuring the meshes the GUI drew.
        s_Styles->style.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
        for (int i = 0; i < kLabelCount; ++i)
        {
            GUIContent label;
            label.text = UTF16String(("Label " + std::to_string(i)).c_str());
            s_Styles->labels.push_back(label);
            // Lays the labels out in four columns 150 apart and rows 20 apart. Label 7 is in
            // column 3 of row 1, at x = 10 + 450 = 460 and y = 10 + 20 = 30. With a width of 140
            // and a height of 20 no two rectangles overlap.
            s_Styles->rects.push_back(Rectf(float(10 + (i % 4) * 150), float(10 + (i / 4) * 20), 140.0f, 20.0f));
        }
        s_Styles->behaviour = static_cast<Kemra::GameObject*>(
            CreateObjectFromClassID(Kemra::GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        s_Styles->behaviour->Reset();
        s_Styles->node = new ListNode<Object>(s_Styles->behaviour);
    }
    // The program's other cases use the module with a world of their own.
    SetGfxDevice(&s_Styles->device);
    SetIMGUIScriptingHooks(&kStyleHooks);
    if (!s_Styles->node->IsInList())
        GetIIMGUI()->AddGUIScript(*s_Styles->node);
    return s_Styles;
}

// Counts the entries that are exactly "DrawBuffers" since the calls were last cleared; other
// recorded calls are ignored.
size_t CountDraws(const RecordingGfxDevice& device)
{
    size_t draws = 0;
    for (const std::string& call : device.calls)
        draws += call == "DrawBuffers" ? 1 : 0;
    return draws;
}

void BM_GUIRepaintTwoHundredLabels(benchmark::State& state)
{
    StyleWorld* world = StartStyleWorld(state);
    if (world == nullptr)
        return;
    world->device.calls.clear();
    // An untimed repaint that fills the generator cache, so the loop measures repaints with cached
    // text, and that gives the check below its draws.
    RepaintDisplay(0);
    // DrawLabels runs in the layout pass as well as the repaint pass, so 200 draws and not 400
    // means that the labels were not drawn twice.
    if (CountDraws(world->device) != kLabelCount)
    {
        state.SkipWithError("a repaint did not draw every label's text once");
        // The early way out also has to unlink the behaviour, or another case's repaint would
        // still find it in the module.
        world->node->RemoveFromList();
        return;
    }
    for (auto _ : state)
    {
        // The device appends each call to this list, so without clearing it would grow with the
        // iteration count. The reference clears it inside its timing too.
        world->device.calls.clear();
        RepaintDisplay(0);
    }
    world->node->RemoveFromList();
    state.SetItemsProcessed(state.iterations() * kLabelCount);
}
BENCHMARK(BM_GUIRepaintTwoHundredLabels)->Unit(benchmark::kMicrosecond);

// The meshes the GUI's cached generators hold after a repaint, drawn the
// way GUIStyle::DrawText draws each: the text material's passes, the view
// moved to the text's offset, DrawMeshForGUI.
void BM_GUIRepaintTwoHundredLabelsReferenceDrawMeshForGUI(benchmark::State& state)
{
    StyleWorld* world = StartStyleWorld(state);
    if (world == nullptr)
        return;
    RepaintDisplay(0);
    // The repaint has done its work once the generators exist. Unlinking here, before the checks,
    // means that none of the returns below leaves the behaviour listed.
    world->node->RemoveFromList();
    TextRendering::ITextRendering* text = GetITextRendering();
    Material* material = GetGUITextMaterial();
    Font* font = world->style.GetCurrentFont();
    if (text == nullptr || material == nullptr || font == nullptr)
    {
        state.SkipWithError("no text module, text material or font");
        return;
    }
    // Gathered before the timing, so generator look-ups and offset calculations stay out of the
    // reference. The index i ties mesh, offset and label together.
    std::vector<Mesh*> meshes;
    std::vector<Vector2f> offsets;
    GUIDisplayState& gui = GetCurrentDisplayState();
    for (int i = 0; i < kLabelCount; ++i)
    {
        TextMeshGenerator* generator =
            world->style.GetTextGenerator(gui, world->rects[i], world->labels[i], ColorRGBA32(255, 255, 255, 255));
        Mesh* mesh = generator != nullptr ? text->GetGeneratorMesh(*generator) : nullptr;
        if (mesh == nullptr)
        {
            state.SkipWithError("a label has no text mesh");
            return;
        }
        meshes.push_back(mesh);
        offsets.push_back(text->GetTextOffset(*generator, world->rects[i]));
    }
    // Property names are turned into IDs once, which keeps the name look-up out of the loop.
    static const int s_Color = FastPropertyName::IDFromName("_Color");
    static const int s_MainTex = FastPropertyName::IDFromName("_MainTex");
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetShaderPassContext();
    for (auto _ : state)
    {
        world->device.calls.clear();
        for (int i = 0; i < kLabelCount; ++i)
        {
            // Colour and texture are set again for each label, although they do not change,
            // because the GUI does this work per text as well.
            material->SetColor(s_Color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
            material->SetTexture(s_MainTex, text->GetFontTexture(*font));
            Matrix4x4f view;
            // The text is placed by the view matrix alone and the world matrix stays identity, so
            // the mesh's own vertices need no change.
            view.SetTranslate(Vector3f(offsets[i].x, offsets[i].y, 0.0f));
            device.SetViewMatrix(view);
            device.SetWorldMatrix(Matrix4x4f::Identity());
            for (int pass = 0; pass < material->GetPassCount(); ++pass)
                if (const ChannelAssigns* channels = material->SetPass(pass, context))
                    DrawUtil::DrawMeshForGUI(*channels, *meshes[i], kGUITextChannelMask);
        }
    }
    // The list is cleared at the start of each round, so this sees the draws of the last round. A
    // total of 200 fits one drawn pass per label; a material drawing two passes would give 400 and
    // end in the error.
    if (CountDraws(world->device) != kLabelCount)
        state.SkipWithError("the reference did not draw every mesh once");
    state.SetItemsProcessed(state.iterations() * kLabelCount);
}
BENCHMARK(BM_GUIRepaintTwoHundredLabelsReferenceDrawMeshForGUI)->Unit(benchmark::kMicrosecond);
} // namespace
