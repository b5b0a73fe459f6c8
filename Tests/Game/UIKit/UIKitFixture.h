#pragma once

#include <map>
#include <string>
#include <vector>

#include "Game/UIKit/BufferList.h"
#include "Game/UIKit/UICamera.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

class PhysicsManager;

// The widget kit in player frames: the script-loop world over "Game.dll",
// a physics scene for the event camera's ray casts, the headless screen
// (1024 x 768), and the input devices answered by the test (touches, mouse,
// keys, axes, typed text and the device generation). Every test starts after
// the fixture's 0.02 s frame, so its frames are 1/64 s each.
namespace uikit
{
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// What the input devices report this frame; tests set them before a frame.
struct ScriptedInput
{
    std::vector<KemraEngine::Touch> touches;
    std::vector<int32_t> keysDown;
    std::vector<int32_t> keysUp;
    bool mouseDown = false;
    bool mouseUp = false;
    KemraEngine::Vector3 mouse{0.0f, 0.0f, 0.0f};
    std::map<std::string, float> axes;
    std::string typed;
    int32_t generation = 0;
};
ScriptedInput& Input();

// What the test widgets and receivers report, in order: "Name.OnPress(true)".
std::vector<std::string>& Notifications();
// The lines of one object, without its name.
std::vector<std::string> NotificationsOf(const std::string& name);

// A widget of the test that fills the unit quad and counts its fills; its
// OnFill reaches it through the base's virtual row.
struct QuadWidget : UIWidget
{
    static constexpr const char* kScriptTypeName = "UIKitTestQuad";
    int32_t fills;
    bool fillNothing;

    void Construct() { UIWidget::Construct(); }
    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);
};

class UIKitTest : public scriptloop::ScriptPlayerLoopFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // A new active game object made as script code makes one, under
    // `parent` when given; destroyed at tear-down.
    KemraEngine::GameObject* MakeObject(const char* name, KemraEngine::GameObject* parent = nullptr);
    template<class T>
    T* MakeWith(const char* name, KemraEngine::GameObject* parent = nullptr)
    {
        T* added = MakeObject(name, parent)->AddComponent<T>();
        EXPECT_NE(nullptr, added) << T::kScriptTypeName;
        return added;
    }
    // An engine object the widgets take as their material.
    KemraEngine::Object* Material();
    // A material over the kit's base shader (Data/Shaders) whose main
    // texture is width x height pixels; owned by the test.
    KemraEngine::Material* MaterialWithTexture(int width, int height);

    // An orthographic camera of half height 384 at z -10 looking down +z, so
    // that screen pixel (x, y) sees world (x - 512, y - 384), with an event
    // camera on it (awoken as the player's platform sets it up).
    UICamera* MakeEventCamera(const char* name = "UI Camera", float depth = 0.0f);
    // A quad widget of the given pixel size centred at world (x, y), under
    // a root, with a fitted collider and a receiver of the notifications.
    KemraEngine::GameObject* MakeButton(const char* name, float x, float y, float width = 100.0f, float height = 40.0f);
    // Screen pixels of world (x, y).
    static KemraEngine::Vector2 ScreenOf(float x, float y) { return KemraEngine::Vector2(x + 512.0f, y + 384.0f); }

    // The screen scripts and cameras see from now on (1024 x 768 at set-up).
    static void SetScreenSize(int width, int height);

    // One touch for the next frame.
    static KemraEngine::Touch Touch(int32_t finger, KemraEngine::TouchPhase phase, KemraEngine::Vector2 at);

    KemraEngine::GameObject* m_Root = nullptr;

private:
    PhysicsManager* m_Physics = nullptr;
    KemraEngine::Object* m_Material = nullptr;
};

KemraEngine::Transform* TransformOf(KemraEngine::Component* component);
KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object);
}
