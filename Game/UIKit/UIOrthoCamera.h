#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

// Keeps the orthographic camera on its object at half its pixel height, so
// that one world unit is one screen pixel (a root's camera does without it).
struct UIOrthoCamera : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIOrthoCamera";

    KemraEngine::Ref<KemraEngine::Camera> cachedCamera;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;

    void Construct() {}
    void Start();
    void Update();
};
