/*
 * Runs the real GUI module over fake behaviours, so tests can see which OnGUI calls it makes and
 * in what order. AddBehaviour makes an engine object, wraps it in a fake and joins it to the
 * module's list. The hooks installed in SetUp lead from the module back to the fixture: they find
 * the fake by instance ID, pass it to DoGUI, and record and run its OnGUI. Hooks are plain
 * function pointers without a context argument, so they reach the running test through s_Fixture,
 * and one fixture can be live at a time.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A behaviour as the GUI sees it: an engine object on the OnGUI list with a
// layout flag, a display mask and an OnGUI of the test's own.
struct FakeGUIBehaviour
{
    Object* object = nullptr;
    // Linked into the module's list in place, so the fake must not move or be freed while it is
    // joined.
    ListNode<Object> node;
    bool layout = true;
    int displays = 1;
    BehaviourGUIState state;
    // Runs as the behaviour's OnGUI; may answer an "exception".
    std::function<ScriptingObjectPtr(GUIDisplayState&)> onGUI;

    explicit FakeGUIBehaviour(Object* behaviour) : object(behaviour), node(behaviour) {}
};

// The GUI module over fake behaviours, with the calls it makes recorded as
// "<name>:<event type>" lines.
class IMGUIFixture : public testing::Test
{
protected:
    // If the program has started the object model itself, the suite neither starts nor stops it.
    static void SetUpTestSuite()
    {
        if (!s_WorldStartedByProgram)
            StartObjectModel();
    }
    static void TearDownTestSuite()
    {
        if (!s_WorldStartedByProgram)
            StopObjectModel();
    }

public:
    // Set by a program that starts the object model (and scripting) itself.
    static inline bool s_WorldStartedByProgram = false;

protected:

    // The device, the fixture pointer and the hooks are set before the module is created, so that
    // it finds them in place from the start.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        s_Fixture = this;
        SetIMGUIScriptingHooks(&kHooks);
        CreateIMGUIModule();
    }
    void TearDown() override
    {
        // The module goes first, while its hooks and the behaviours still exist. Each node then
        // leaves its list before the fake that holds it is deleted.
        DestroyIMGUIModule();
        SetIMGUIScriptingHooks(nullptr);
        for (auto& entry : m_Behaviours)
        {
            entry.second->node.RemoveFromList();
            // A test may have destroyed the object itself; the ID lookup then gives null and it
            // isn't destroyed twice.
            if (Object::IDToPointer(entry.first) != nullptr)
                DestroyObjectImmediate(entry.second->object, true);
            delete entry.second;
        }
        m_Behaviours.clear();
        s_Fixture = nullptr;
        SetGfxDevice(nullptr);
    }

    // A behaviour named `name`, joined to the OnGUI list.
    FakeGUIBehaviour& AddBehaviour(const std::string& name, std::function<void(GUIDisplayState&)> onGUI = {})
    {
        Kemra::GameObject* object = static_cast<Kemra::GameObject*>(
            CreateObjectFromClassID(Kemra::GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        object->SetName(name.c_str());
        FakeGUIBehaviour* fake = new FakeGUIBehaviour(object);
        // The test's callback returns nothing, so the wrapper answers null, meaning no exception.
        // A test that wants one assigns onGUI on the returned fake.
        fake->onGUI = [onGUI](GUIDisplayState& state) -> ScriptingObjectPtr {
            if (onGUI)
                onGUI(state);
            return nullptr;
        };
        // Both maps are filled before the behaviour joins the list, since the hooks look it up by
        // this ID. The fixture owns the fake, and the returned reference is good until TearDown.
        m_Behaviours[object->GetInstanceID()] = fake;
        m_Names[object->GetInstanceID()] = name;
        GetIIMGUI()->AddGUIScript(fake->node);
        return *fake;
    }

    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        // The swap leaves m_Calls empty, so each take gives just the calls made since the last
        // one.
        calls.swap(m_Calls);
        return calls;
    }

    static FakeGUIBehaviour* Find(int32_t id)
    {
        auto it = s_Fixture->m_Behaviours.find(id);
        return it != s_Fixture->m_Behaviours.end() ? it->second : nullptr;
    }

    RecordingGfxDevice m_Device;
    std::map<int32_t, FakeGUIBehaviour*> m_Behaviours;
    std::map<int32_t, std::string> m_Names;
    std::vector<std::string> m_Calls;
    std::vector<int32_t> m_LoggedExceptions;
    // The answer EndFromException gives for whatever exception it is asked about.
    bool m_ExitSignal = false;
    int m_MouseMovedCalls = 0;

    static inline IMGUIFixture* s_Fixture = nullptr;

    static bool DoBehaviourGUI(Object& object, int layoutType, int skinMode, int display)
    {
        FakeGUIBehaviour* fake = Find(object.GetInstanceID());
        return fake != nullptr &&
            GetIIMGUI()->DoGUI(display, fake->state, layoutType, skinMode, ScriptingMethod{}, object.GetInstanceID());
    }
    static ScriptingObjectPtr InvokeOnGUI(const ScriptingMethod&, int32_t id)
    {
        FakeGUIBehaviour* fake = Find(id);
        if (fake == nullptr)
            return nullptr;
        GUIDisplayState& state = GetCurrentDisplayState();
        // Recorded before the callback runs, so calls nested inside it come later in the list.
        s_Fixture->m_Calls.push_back(s_Fixture->m_Names[id] + ":" + std::to_string(state.GetEvent().type));
        return fake->onGUI(state);
    }
    // This and Displays use the lookup's result unchecked, so the object must come from
    // AddBehaviour.
    static bool UsesLayout(Object& object) { return Find(object.GetInstanceID())->layout; }
    static int Displays(Object& object) { return Find(object.GetInstanceID())->displays; }
    static bool EndFromException(ScriptingObjectPtr) { return s_Fixture->m_ExitSignal; }
    static void LogException(ScriptingObjectPtr, int32_t id) { s_Fixture->m_LoggedExceptions.push_back(id); }
    static void SetMouseMoved() { ++s_Fixture->m_MouseMovedCalls; }

    // Filled by position: each function must stand at its own member's place in the struct, and
    // null marks a hook these tests leave unset.
    static constexpr IMGUIScriptingHooks kHooks = {nullptr, nullptr, nullptr, &EndFromException, &InvokeOnGUI,
        &LogException, &SetMouseMoved, &DoBehaviourGUI, &UsesLayout, &Displays, nullptr, nullptr, nullptr, nullptr,
        nullptr};
};

// A fake script exception: never dereferenced.
inline ScriptingObjectPtr FakeException()
{
    // The address of a static is non-null and the same on each call, so it can stand for an
    // exception and be compared.
    static int s_Token = 0;
    return reinterpret_cast<ScriptingObjectPtr>(&s_Token);
}

inline GUIEvent MakeEvent(int type, float x = 0.0f, float y = 0.0f, int display = 0)
{
    GUIEvent event(display);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    return event;
}
