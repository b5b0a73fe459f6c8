#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"

// The widget kit's input front, on a camera that renders widgets: once a
// frame the one active event camera reads the mouse, the touches, the keys
// and a controller, hit-tests pointers against colliders through the
// registered cameras, and sends notifications by name to the one game
// object concerned (no receiver required): OnHover, OnPress, OnClick,
// OnSelect, OnDrag, OnDrop, OnInput, OnScroll, OnKey, OnTooltip.
struct UICamera : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UICamera";

    enum ClickNotification : int32_t
    {
        None = 0,
        Always = 1,
        BasedOnDelta = 2,
    };

    // One pointer: a finger, the mouse, or keyboard and controller submit.
    struct TouchState : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UICamera/TouchState";
        KemraEngine::Vector3 pos;
        KemraEngine::Vector2 delta;
        KemraEngine::Vector2 totalDelta;
        KemraEngine::Vector3 lastDragPos;
        KemraEngine::Ref<KemraEngine::Camera> pressedCam;
        KemraEngine::Ref<KemraEngine::GameObject> current;
        KemraEngine::Ref<KemraEngine::GameObject> hover;
        KemraEngine::Ref<KemraEngine::GameObject> pressed;
        bool dragStarted;
        int32_t clickNotification;

        static TouchState* New();
    };

    // How many pointers hover one object.
    struct HighlightEntry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UICamera/HighlightEntry";
        KemraEngine::Ref<KemraEngine::GameObject> go;
        int32_t counter;
    };

    bool useMouse;
    bool useTouch;
    bool useKeyboard;
    bool useController;
    KemraEngine::LayerMask eventReceiverMask;
    float tooltipDelay;
    covane::String* scrollAxisName;
    // Dictionary`2<System.Int32,UICamera/TouchState>: one record per finger.
    covane::DictionaryObject* touches;
    KemraEngine::Ref<KemraEngine::GameObject> tooltipObject;
    KemraEngine::Ref<KemraEngine::Camera> cachedCamera;
    float tooltipTime;
    bool isEditor;
    float padDragThreshold;
    float earlyDragThreshold;
    float touchDragThreshold;

    static KemraEngine::Vector3 lastTouchPosition;
    static KemraEngine::RaycastHit lastHit;
    static KemraEngine::Camera* currentCamera;
    static int32_t currentTouchID;
    static TouchState* currentTouch;
    // Former names of currentCamera and currentTouchID, kept for old scripts.
    static KemraEngine::Camera* get_lastCamera() { return currentCamera; }
    static int32_t get_lastTouchID() { return currentTouchID; }
    static KemraEngine::GameObject* fallThrough;
    // List`1<UICamera>, highest camera depth first.
    static covane::ListObject* cameraList;
    // List`1<UICamera/HighlightEntry>.
    static covane::ListObject* highlights;
    static KemraEngine::GameObject* selected;
    static TouchState* mouseRecord;
    static TouchState* controllerRecord;
    static float nextControllerTime;

    void Construct();

    static KemraEngine::GameObject* GetSelectedObject() { return selected; }
    static void SetSelectedObject(KemraEngine::GameObject* value);
    static UICamera* GetEventHandler();
    static KemraEngine::Camera* GetMainCamera();
    static KemraEngine::GameObject* GetHoveredObject();
    static bool Raycast(KemraEngine::Vector3 screenPoint, KemraEngine::RaycastHit* hit);
    static UICamera* FindCameraForLayer(int32_t layer);
    KemraEngine::Camera* GetCachedCamera();
    // The threshold one frame's movement must pass to start a drag, in pixels.
    float DragThreshold();
    // For a drag handler: marks the current touch as clicking by its delta and
    // finds where it lies on `plane`, giving the move from `lastPoint` (which
    // it advances). False without a touch or camera, or when the touch's ray
    // misses the plane.
    static bool DragAcrossPlane(const KemraEngine::Plane& plane, KemraEngine::Vector3& lastPoint, KemraEngine::Vector3& moved);

    void Awake();
    void OnDestroy();
    void FixedUpdate();
    void Update();

    // Tests start from the statics' start values.
    static void ResetStatics();

private:
    static KemraEngine::GameObject* HitObject(KemraEngine::Vector3 screenPoint);
    static void Highlight(KemraEngine::GameObject* object, bool add);
    void ProcessMouse();
    void ProcessTouches();
    void ProcessNavigation();
    void ProcessTouch(bool pressed, bool unpressed);
    void ShowTooltip(bool show);
    void HideTooltipIfShown();
    int32_t AxisDirection(const char* axis);
};
