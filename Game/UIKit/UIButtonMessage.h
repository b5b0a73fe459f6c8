#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

struct UISprite;
struct UIWidget;

// A button's message: on its trigger, calls `functionName` on `target` (the
// own object when empty) with the button's own game object as argument, or
// with `includeChildren` on every active object under the target (itself
// included). No receiver is required. While hovered or pressed, its own
// widget and `widgetA`, `widgetB` take their highlight colours, each keeping
// the alpha it has.
struct UIButtonMessage : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonMessage";

    enum Trigger : int32_t
    {
        Click = 0,
        HoverIn = 1,
        HoverOut = 2,
        Press = 3,
        Release = 4,
        ExtraClick = 5,
    };

    KemraEngine::Ref<KemraEngine::GameObject> target;
    covane::String* functionName;
    int32_t trigger;
    bool includeChildren;
    KemraEngine::Color highlightColor;
    KemraEngine::Color highlightColorA;
    KemraEngine::Color highlightColorB;
    KemraEngine::Ref<UIWidget> widgetA;
    KemraEngine::Ref<UIWidget> widgetB;
    KemraEngine::Color ownColor;
    KemraEngine::Ref<UIWidget> ownWidget;
    KemraEngine::Color colorA;
    KemraEngine::Color colorB;
    bool started;
    bool highlighted;

    void Construct();

    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnExtraClick();

    // The send, overridable; CallSend reaches the nearest override.
    void Send();
    void CallSend();
    void Recolor(bool highlight);
    // Sends `functionName` with `argument` (none when null) to the target,
    // or to every active object under it.
    void SendToTarget(covane::Object* argument);
};

// The message button of the game's screens: it sends without argument, only
// while the player character lets it (`checkPlayer`), enables the target's
// behaviour named `componentName` and activates the target first.
struct UIButtonMessage2 : UIButtonMessage
{
    static constexpr const char* kScriptTypeName = "UIButtonMessage2";

    covane::String* componentName;
    bool checkPlayer;
    // The sprite of the button's icon; stored with the scene, the send does not read it.
    KemraEngine::Ref<UISprite> iconSprite;

    void Send();
};
