#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// Re-sends the flagged notifications that reach its object, with the same
// name and argument, to `target` (no receiver required). Without a live
// target a notification is dropped.
struct UIForwardEvents : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIForwardEvents";

    KemraEngine::Ref<KemraEngine::GameObject> target;
    bool onHover;
    bool onPress;
    bool onClick;
    bool onExtraClick;
    bool onSelect;
    bool onDrag;
    bool onDrop;
    bool onInput;
    bool onSubmit;

    void OnHover(bool isOver);
    void OnPress(bool pressed);
    void OnClick();
    void OnExtraClick();
    void OnSelect(bool selected);
    void OnDrag(KemraEngine::Vector2 delta);
    void OnDrop(KemraEngine::GameObject* go);
    void OnInput(covane::String* text);
    void OnSubmit();

private:
    // Sends `name` with `argument` (null: none) to the target when `flag` is set.
    void Forward(bool flag, const char* name, covane::Object* argument);
};
