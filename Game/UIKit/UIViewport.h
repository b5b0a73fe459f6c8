#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

// Shapes the viewport of the camera on its object to the screen area
// between two world points as a source camera sees them, with an
// orthographic size in proportion (never below the minimum when one is set).
struct UIViewport : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIViewport";

    KemraEngine::Ref<KemraEngine::Camera> sourceCamera;
    KemraEngine::Ref<KemraEngine::Transform> topLeft;
    KemraEngine::Ref<KemraEngine::Transform> bottomRight;
    float fullSize;
    // -1: no minimum.
    float minimumSize;
    KemraEngine::Ref<KemraEngine::Camera> cachedCamera;

    void Construct();
    void Start();
    void LateUpdate();

    // The normalised screen rectangle between the two points seen through
    // the camera: left and bottom edges, width and height.
    static KemraEngine::Rect ScreenArea(KemraEngine::Camera* source, KemraEngine::Transform* topLeft,
        KemraEngine::Transform* bottomRight);
    // Sets the camera's viewport and orthographic size where they differ.
    static void Apply(KemraEngine::Camera* camera, KemraEngine::Rect rect, float size);
};

// The same for a camera that follows a source camera's orthographic size:
// the area's top is kept on the screen (at most 1) and the size shrinks in
// proportion to the visible height. Fit is public for the game's own calls.
struct UIViewportCamera : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIViewportCamera";

    KemraEngine::Ref<KemraEngine::Camera> cachedCamera;
    KemraEngine::Ref<KemraEngine::Camera> sourceCamera;
    KemraEngine::Ref<KemraEngine::Transform> topLeft;
    KemraEngine::Ref<KemraEngine::Transform> bottomRight;

    void Construct() {}
    void Start();
    void LateUpdate() { Fit(); }
    void Fit();
};
