/*
 * Keeps recent log lines in a static list and draws them as GUI labels while the game plays. Log
 * is the way in: it appends to the list and makes the one component whose OnGUI reads the list
 * back through LineCount and LineAt. Both the list and the instance are static, so callers need no
 * object. DrawBounds stands apart and touches neither.
 */
#include "Game/UIKit/UiDebug.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/gui/GUILayout.h"

covane::ListObject* UiDebug::lines = nullptr;
UiDebug* UiDebug::instance = nullptr;

void UiDebug::Log(covane::String* text)
{
    // Outside play mode no list or object is made; the text goes to the console, in debug builds
    // only.
    if (!KemraEngine::Application::get_isPlaying())
    {
        if (KemraEngine::Debug::get_isDebugBuild())
            KemraEngine::Debug::Log(text);
        return;
    }
    if (lines == nullptr)
        lines = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<System.String>"));
    // Trimmed before the add: at 21 lines the oldest goes, leaving 20, and the new one makes 21
    // again.
    if (lines->_size > kKeptLines - 1)
        covane::ListRemoveAt(lines, 0);
    covane::ListAdd(lines, &text);
    if (!Game::IsLive(instance))
    {
        KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew(kObjectName));
        instance = object->AddComponent<UiDebug>();
        KemraEngine::Object::DontDestroyOnLoad(object);
    }
}

void UiDebug::DrawBounds(KemraEngine::Bounds bounds)
{
    // Outlines the box's x/y rectangle at the centre's z; the depth extent is ignored.
    const KemraEngine::Vector3 c = bounds.center;
    const KemraEngine::Vector3 e = bounds.extents;
    const KemraEngine::Vector3 bottomLeft(c.x - e.x, c.y - e.y, c.z);
    const KemraEngine::Vector3 topLeft(c.x - e.x, c.y + e.y, c.z);
    const KemraEngine::Vector3 bottomRight(c.x + e.x, c.y - e.y, c.z);
    const KemraEngine::Vector3 topRight(c.x + e.x, c.y + e.y, c.z);
    const KemraEngine::Color red = KemraEngine::Color::get_red();
    KemraEngine::Debug::DrawLine(bottomLeft, topLeft, red);
    KemraEngine::Debug::DrawLine(bottomLeft, bottomRight, red);
    KemraEngine::Debug::DrawLine(topRight, topLeft, red);
    KemraEngine::Debug::DrawLine(topRight, bottomRight, red);
}

// The index must be below LineCount(), which stays 0 until Log has made the list.
covane::String* UiDebug::LineAt(int32_t index)
{
    return *static_cast<covane::String**>(covane::ListElementAddress(lines, index));
}

void UiDebug::OnGUI()
{
    for (int32_t i = 0; i < LineCount(); ++i)
        KemraEngine::GUILayout::Label(LineAt(i), nullptr);
}

namespace
{
using namespace covane;

// The type name in the lines row must match the list type that Log creates.
constexpr FieldDef kFields[] = {
    FieldDef{"lines", "System.Collections.Generic.List`1<System.String>", 0, kFieldPrivate | kFieldStatic, &UiDebug::lines,
        nullptr},
    COVANE_STATIC_FIELD(UiDebug, instance, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UiDebug, Log, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UiDebug, DrawBounds, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UiDebug, OnGUI, kMethodPrivate),
};
KEMRA_GAME_CLASS(UiDebugClass, With(Game::DeclareGameClass("UiDebug", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UiDebug)), kFields, kMethods))
}
