#pragma once

// The probe behaviour and the fixture the GUI suites share: one probe whose
// OnGUI runs the test's body in every pass of every event the test sends.
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/gui/GUIUtility.h"
#include "Tests/Support/ScriptingWorld.h"

namespace guitests
{
using namespace covane;
using namespace KemraEngine;
using KemraEngine::GUIContent;
using KemraEngine::GUIStyle;
using KemraEngine::RectOffset;
using KemraEngine::GameObject;
using KemraEngine::MonoBehaviour;

constexpr const char* kAssembly = "ScriptAPIGUITests.dll";

// The style line height the tests choose (the world answers it for every style).
extern float s_LineHeight;

// Runs the test's OnGUI body.
struct Probe : MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.Probe";
    static std::function<void()>& Body()
    {
        static std::function<void()> s_Body;
        return s_Body;
    }
    void OnGUI()
    {
        if (Body())
            Body()();
    }
};

inline String* Text(const char* utf8)
{
    return StringNew(utf8);
}

// One probe whose OnGUI runs the test's body in every pass of every event
// the test sends.
class GUITest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetWorldPlaying(true);
        CreateIMGUIModule();
        m_GameObject = GameObject::New(Text("GUI"));
        m_GameObject->AddComponent<Probe>();
    }
    void TearDown() override
    {
        Probe::Body() = nullptr;
        DestroyObjectImmediate(::Object::IDToPointer(m_GameObject->instanceID), false);
        DestroyIMGUIModule();
        SetWorldPlaying(false);
    }

    // Runs `body` in the passes of one input event (layout, then the event).
    void Send(int type, Vector2f mouse, Vector2f delta = Vector2f(0.0f, 0.0f))
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = mouse;
        event.delta = delta;
        GetGUIEventManager().QueueEvent(event);
        ProcessQueuedEvents();
    }
    // Runs `body` in a layout and a repaint pass.
    void Repaint() { RepaintDisplay(0); }
    // Runs `body` only for events of `type`.
    void During(int type, std::function<void()> body)
    {
        Probe::Body() = [type, body] {
            if (Event::get_current()->get_type() == type)
                body();
        };
    }

    GameObject* m_GameObject = nullptr;
};

}
