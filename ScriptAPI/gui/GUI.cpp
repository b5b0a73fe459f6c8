#include "ScriptAPI/gui/GUI.h"

#include "Runtime/Mono/IMGUIScriptingSeam.h"

namespace KemraEngine
{
namespace
{
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}

Rect NoRect()
{
    return Rect{0.0f, 0.0f, 0.0f, 0.0f};
}

bool AsksExpandHeight(covane::Array* options)
{
    for (size_t i = 0; i < covane::ArrayLength(options); ++i)
    {
        auto* option = static_cast<GUILayoutOption*>(covane::ArrayGetObject(options, i));
        if (option != nullptr && option->type == 0 && option->value != 0)
            return true;
    }
    return false;
}
}

GUIStyle* GUIStyle::New()
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* style = static_cast<GUIStyle*>(covane::NewObject(klass));
    style->Construct();
    return style;
}

void GUI::Box(Rect position, covane::String* text)
{
    GUIRecording::Add(GUICallKind::Box, position, UTF8(text));
}

void GUI::Label(Rect position, covane::String* text)
{
    GUIRecording::Add(GUICallKind::Label, position, UTF8(text));
    DoScriptGUILabel(position.x, position.y, position.width, position.height, UTF8(text).c_str());
}

bool GUI::Button(Rect position, covane::String* text)
{
    GUIRecording::Add(GUICallKind::Button, position, UTF8(text));
    return DoScriptGUIButton(position.x, position.y, position.width, position.height, UTF8(text).c_str());
}

void GUILayout::BeginArea(Rect screenRect)
{
    GUIRecording::Add(GUICallKind::BeginArea, screenRect, std::string());
}

void GUILayout::EndArea()
{
    GUIRecording::Add(GUICallKind::EndArea, NoRect(), std::string());
}

void GUILayout::BeginHorizontal(covane::Array*)
{
    GUIRecording::Add(GUICallKind::BeginHorizontal, NoRect(), std::string());
}

void GUILayout::EndHorizontal()
{
    GUIRecording::Add(GUICallKind::EndHorizontal, NoRect(), std::string());
}

void GUILayout::FlexibleSpace()
{
    GUIRecording::Add(GUICallKind::FlexibleSpace, NoRect(), std::string());
}

GUILayoutOption* GUILayout::ExpandHeight(bool expand)
{
    static covane::Class* klass = covane::ClassFromFullName(GUILayoutOption::kScriptTypeName);
    auto* option = static_cast<GUILayoutOption*>(covane::NewObject(klass));
    option->type = 0;
    option->value = expand ? 1 : 0;
    return option;
}

void GUILayout::Label(covane::String* text, GUIStyle* style, covane::Array* options)
{
    GUIRecording::Add(GUICallKind::LayoutLabel, NoRect(), UTF8(text), style != nullptr ? style->alignment : 0,
        AsksExpandHeight(options));
}

int32_t GUIUtility::GetControlID(FocusType)
{
    return GUIRecording::NextControlID()++;
}

namespace
{
using namespace covane;

constexpr ClassDef Declare(const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareEngineClass("KemraEngine", name, parent, flags, size);
}

constexpr FieldDef kStyleFields[] = {COVANE_FIELD(GUIStyle, alignment, kFieldPrivate)};
constexpr MethodDef kStyleMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUIStyle::Construct, kMethodPublic),
    COVANE_METHOD(GUIStyle, get_alignment, kMethodPublic),
    COVANE_METHOD(GUIStyle, set_alignment, kMethodPublic),
};
KEMRA_ENGINE_CLASS(GUIStyle, With(Declare("GUIStyle", "System.Object", kTypePublic, sizeof(GUIStyle)), kStyleFields,
    kStyleMethods))

constexpr FieldDef kOptionFields[] = {
    COVANE_FIELD(GUILayoutOption, type, kFieldPrivate),
    COVANE_FIELD(GUILayoutOption, value, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(GUILayoutOption, WithFields(Declare("GUILayoutOption", "System.Object", kTypePublic | kTypeSealed,
    sizeof(GUILayoutOption)), kOptionFields))

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr MethodDef kGUIMethods[] = {
    COVANE_METHOD(GUI, Box, kStatic),
    COVANE_METHOD(GUI, Label, kStatic),
    COVANE_METHOD(GUI, Button, kStatic),
};
KEMRA_ENGINE_CLASS(GUI, WithMethods(Declare("GUI", "System.Object", kTypePublic, sizeof(GUI)), kGUIMethods))

constexpr MethodDef kLayoutMethods[] = {
    COVANE_METHOD(GUILayout, BeginArea, kStatic),
    COVANE_METHOD(GUILayout, EndArea, kStatic),
    COVANE_METHOD(GUILayout, BeginHorizontal, kStatic),
    COVANE_METHOD(GUILayout, EndHorizontal, kStatic),
    COVANE_METHOD(GUILayout, FlexibleSpace, kStatic),
    COVANE_METHOD(GUILayout, ExpandHeight, kStatic),
    COVANE_METHOD(GUILayout, Label, kStatic),
};
KEMRA_ENGINE_CLASS(GUILayout, WithMethods(Declare("GUILayout", "System.Object", kTypePublic, sizeof(GUILayout)),
    kLayoutMethods))

constexpr MethodDef kUtilityMethods[] = {COVANE_METHOD(GUIUtility, GetControlID, kStatic)};
KEMRA_ENGINE_ENUM(FocusTypeEnum, "KemraEngine", "FocusType")
KEMRA_ENGINE_ENUM(TextAnchorEnum, "KemraEngine", "TextAnchor")
KEMRA_ENGINE_CLASS(GUIUtility, WithMethods(Declare("GUIUtility", "System.Object", kTypePublic, sizeof(GUIUtility)),
    kUtilityMethods))
}
}
