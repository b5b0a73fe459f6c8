// The layout check's probe, for Data/Checks/layout-check.json: two lines
// through the game's on-screen log and an area whose two fixed buttons a
// flexible space pushes to its edges. The lines are short, so that the
// buttons below them leave their text in view.
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;
using KemraEngine::Color;
using KemraEngine::GUIStyle;
using KemraEngine::Texture2D;

struct GuiLayoutProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.GuiLayoutProbe";

    // Both styles are null until Start has run, and OnGUI takes a null `left` as the sign to draw
    // nothing.
    GUIStyle* left;
    GUIStyle* right;

    void Start();
    void OnGUI();
};

namespace
{
// A point-sampled texture of one colour.
Texture2D* Solid(int32_t width, int32_t height, Color colour)
{
    Texture2D* texture = Texture2D::New(width, height);
    Array* colours = ArrayNew(ClassFromFullName("KemraEngine.Color"), width * height);
    // The elements are Color values stored inline, so each is written in place at a stride of
    // sizeof(Color) without boxing. A 4 by 4 texture fills 16 of them.
    for (int32_t i = 0; i < width * height; ++i)
        *reinterpret_cast<Color*>(ArrayElementAddress(colours, size_t(i), sizeof(Color))) = colour;
    texture->SetPixelsAll(colours);
    texture->set_filterMode(KemraEngine::FilterMode::Point);
    // Comes after the pixels and the filter mode are set, so that the apply covers both.
    texture->ApplyAll();
    return texture;
}

// Margins 4, no border, a solid background.
GUIStyle* SolidStyle(Color colour)
{
    GUIStyle* style = GUIStyle::New();
    // The margin is changed through the returned object and never set back on the style, so this
    // relies on get_margin giving access to the style's own offsets. The background below is set
    // through get_normal in the same way.
    KemraEngine::RectOffset* margin = style->get_margin();
    margin->set_left(4);
    margin->set_right(4);
    margin->set_top(4);
    margin->set_bottom(4);
    style->get_normal()->set_background(Solid(4, 4, colour));
    return style;
}

// The game's log, reached by name as any script reaches another assembly's class.
void LogOnScreen(const char* text)
{
    // Looked up on the first call only. A null result is kept too, so each later call then takes
    // the fallback below.
    static const Method* log = ClassGetMethod(ClassFromFullName("UiDebug"), "Log", 1);
    if (log == nullptr)
    {
        KemraEngine::Debug::Log(StringNew("layout-check: no UiDebug.Log"));
        return;
    }
    covane::Object* args[] = {StringNew(text)};
    covane::Object* exception = nullptr;
    // The method is called without a target, so Log has to be static. What it raises is not
    // examined here, and Start goes on to its next step.
    RuntimeInvokeConverted(log, nullptr, args, 1, &exception);
}

Array* FixedSize(float width, float height)
{
    Array* options = ArrayNew(ClassFromFullName(KemraEngine::GUILayoutOption::kScriptTypeName), 2);
    ArraySetObject(options, 0, KemraEngine::GUILayout::Width(width));
    ArraySetObject(options, 1, KemraEngine::GUILayout::Height(height));
    return options;
}
}

// Builds the styles once, because each one allocates a texture and OnGUI runs repeatedly. `left`
// is set first but `right` follows within the same call, so OnGUI needs to test only one of them.
void GuiLayoutProbe::Start()
{
    left = SolidStyle(Color::Make(1.0f, 0.0f, 0.0f));
    right = SolidStyle(Color::Make(0.0f, 0.0f, 1.0f));
    LogOnScreen("Hi");
    LogOnScreen("Hi");
}

void GuiLayoutProbe::OnGUI()
{
    using KemraEngine::GUILayout;
    using KemraEngine::Rect;
    if (left == nullptr)
        return;
    KemraEngine::GUIContent* none = KemraEngine::GUIContent::get_none();
    GUILayout::BeginArea(Rect{20, 30, 300, 200});
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::ButtonContent(none, left, FixedSize(50, 20));
    // The area is 300 wide and the buttons take 50 and 70, which leaves 180 for the margins and
    // this space. The different widths and colours tell the two ends apart.
    GUILayout::FlexibleSpace();
    GUILayout::ButtonContent(none, right, FixedSize(70, 20));
    GUILayout::EndHorizontal();
    GUILayout::EndArea();
}

namespace
{
// Both fields are kept out of serialization, as Start makes their values anew.
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD(GuiLayoutProbe, left, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(GuiLayoutProbe, right, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(GuiLayoutProbe, Start, kMethodPrivate),
    COVANE_METHOD(GuiLayoutProbe, OnGUI, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "GuiLayoutProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(GuiLayoutProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredGuiLayoutProbe, kProbe)
}
}
