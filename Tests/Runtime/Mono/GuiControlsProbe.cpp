// The GUI check's probe: the controls at explicit rectangles drawn in OnGUI
// with the default skin, and a row of two laid-out buttons in a box, for
// Data/Checks/gui-check.json.
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
// Everything is drawn from OnGUI with constant rectangles and labels, so each pass issues the same
// controls in the same order. The second half switches from explicit rectangles to laid-out ones
// inside an area.
struct GuiControlsProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.GuiControlsProbe";

    // Takes the slider's result on each pass. The slider itself is given the constant 50, so what
    // is stored here does not change what is drawn.
    float value;

    void OnGUI()
    {
        using KemraEngine::GUI;
        using KemraEngine::Rect;
        GUI::Box(Rect{10, 10, 160, 40}, covane::StringNew("Box"));
        GUI::Button(Rect{10, 60, 100, 30}, covane::StringNew("Hi"));
        GUI::Toggle(Rect{10, 100, 100, 20}, true, covane::StringNew("On"));
        value = GUI::HorizontalSlider(Rect{10, 130, 200, 12}, 50.0f, 0.0f, 100.0f);
        // The group's own rectangle sets the origin for what is inside it. The box starts at the
        // group's corner and is 200 wide against the group's 60, so it runs 140 past the right
        // edge and exercises the clipping.
        GUI::BeginGroup(Rect{220, 10, 60, 30});
        GUI::Box(Rect{0, 0, 200, 30}, covane::StringNew(""));
        GUI::EndGroup();
        using KemraEngine::GUILayout;
        GUILayout::BeginArea(Rect{10, 160, 300, 70});
        GUILayout::BeginHorizontalStyled(KemraEngine::GUIContent::get_none(), GUI::get_skin()->m_box, nullptr);
        GUILayout::Button(covane::StringNew("A"), FixedSize(60, 24));
        GUILayout::Button(covane::StringNew("B"), FixedSize(60, 24));
        GUILayout::EndHorizontal();
        GUILayout::EndArea();
    }

    // Builds a new script array on each call, typed by the option class's full name, with the
    // width at index 0 and the height at index 1.
    static covane::Array* FixedSize(float width, float height)
    {
        using KemraEngine::GUILayout;
        covane::Array* options =
            covane::ArrayNew(covane::ClassFromFullName(KemraEngine::GUILayoutOption::kScriptTypeName), 2);
        covane::ArraySetObject(options, 0, GUILayout::Width(width));
        covane::ArraySetObject(options, 1, GUILayout::Height(height));
        return options;
    }
};

namespace
{
using namespace covane;

constexpr FieldDef kProbeFields[] = {COVANE_FIELD(GuiControlsProbe, value, kFieldPrivate | kFieldNotSerialized)};
constexpr MethodDef kProbeMethods[] = {COVANE_METHOD(GuiControlsProbe, OnGUI, kMethodPrivate)};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "GuiControlsProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(GuiControlsProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredGuiControlsProbe, kProbe)
}
}
