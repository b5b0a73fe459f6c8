#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

// Keeps its object at a side, corner or the centre of a camera's view,
// moved by a fraction of the view's size: anchored widgets follow the
// screen's corners whatever its size.
struct UIAnchor : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIAnchor";

    enum Side : int32_t
    {
        BottomLeft = 0,
        Left = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        Center = 8,
    };

    KemraEngine::Ref<KemraEngine::Camera> uiCamera;
    int32_t side;
    bool halfPixelOffset;
    float depthOffset;
    KemraEngine::Vector2 relativeOffset;
    // Kept for older scenes: becomes a UIStretch filling the view.
    bool stretchToFill;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    bool halfPixelPlatform;

    void Construct();

    // The screen point the object is held at, before the camera turns it
    // into a world position.
    KemraEngine::Vector3 ScreenPoint();

    void Awake();
    void Start();
    void Update();
};
