#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/physics/Physics.h"

struct UIFilledSprite;
struct UILocalize;
struct UIWidget;

// A horizontal or vertical slider with a value from 0 to 1, optionally
// quantised to `stepCount` positions. The value shows on a foreground that
// is scaled (any widget) or filled (a filled sprite), which follows each
// change with a short animation on the game's frame time; an optional thumb
// jumps to the end of the fill at once, and an optional localised label
// rests beside the fill and names the state. Pressing or dragging on the
// slider's box collider or its thumb, or the arrow keys of its axis while
// it is selected, set the value. Every accepted change is sent by name to
// `messageTarget` (no receiver required) with the slider in `current`
// during the send.
struct UISlider : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "UISlider";
    // The change message's default name, the volume slider's handler.
    static constexpr const char* kDefaultMessageName = "OnSliderValue";

    enum Direction : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };

    // The slider whose change message is being sent; none at other times.
    static UISlider* current;

    KemraEngine::Ref<UILocalize> stateLabel;
    covane::String* fullKey;
    covane::String* partKey;
    float labelOffset;
    KemraEngine::Ref<KemraEngine::Transform> foreground;
    KemraEngine::Ref<KemraEngine::Transform> thumb;
    int32_t direction;
    // The foreground's size at value 1; from its scale or the box when (0, 0).
    KemraEngine::Vector2 fullSize;
    KemraEngine::Ref<KemraEngine::GameObject> messageTarget;
    covane::String* messageName;
    // 0 or 1: continuous.
    int32_t stepCount;
    // The last value given to Apply, clamped.
    float inputValue;
    // After quantisation: the slider's value.
    float steppedValue;
    KemraEngine::Ref<KemraEngine::BoxCollider> hitBox;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    KemraEngine::Ref<KemraEngine::Transform> fgTrans;
    KemraEngine::Ref<UIWidget> fgWidget;
    KemraEngine::Ref<UIFilledSprite> fgFilled;
    bool initDone;
    float targetFill;
    KemraEngine::Vector3 targetScale;
    // The animation's countdown in seconds; 0 idle.
    float timeLeft;
    float fillDuration;

    void Construct();

    float GetValue() { return steppedValue; }
    void SetValue(float value) { Apply(value, false); }
    // Sends the current value again even when it did not change.
    void Refresh() { Apply(inputValue, true); }
    // Clamps, quantises and shows `value`; an unchanged value does nothing
    // unless `force`. A non-finite value is ignored with a warning.
    void Apply(float value, bool force);
    // Finds the foreground's widget and the full size; runs once.
    void Init();

    void Awake();
    void Start();
    void Update();

    // Notifications of the event camera and of the thumb's listener.
    void OnPress(bool pressed);
    void OnDrag(KemraEngine::Vector2 delta);
    void OnKey(int32_t key);
    void ThumbPressed(KemraEngine::GameObject* go, bool pressed);
    void ThumbDragged(KemraEngine::GameObject* go, KemraEngine::Vector2 delta);
    // Sets the value from where the current touch meets the slider's plane,
    // measured from the box's minimum corner. Nothing without the box, the
    // event camera's current camera and touch, or on a box of size 0 along
    // the slider's axis.
    void DragToTouch();

    void PlaceThumbForFill(float fill);
    void PlaceThumbForScale(KemraEngine::Vector3 scale);
    // Shows the foreground and the state label once the value rests.
    void ShowRestState(float value);
};
