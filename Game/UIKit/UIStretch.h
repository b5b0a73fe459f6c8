#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

// Scales its object to a fraction of a camera's view, per axis.
struct UIStretch : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIStretch";

    enum Style : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Both = 3,
    };

    KemraEngine::Ref<KemraEngine::Camera> uiCamera;
    int32_t style;
    KemraEngine::Vector2 relativeSize;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;

    void Construct();
    void Awake();
    void Start();
    void Update();
};
