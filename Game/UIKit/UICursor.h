#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

struct UIAtlas;
struct UISprite;

// A sprite that follows the pointer and can show another image for a
// while (an item being dragged). One instance serves the static entry
// points: the last one woken.
struct UICursor : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UICursor";
    static constexpr int32_t kCursorDepth = 100;

    static UICursor* instance;

    KemraEngine::Ref<KemraEngine::Camera> uiCamera;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    KemraEngine::Ref<UISprite> sprite;
    KemraEngine::Ref<UIAtlas> defaultAtlas;
    covane::String* defaultSpriteName;

    void Awake();
    void OnDestroy();
    void Start();
    void Update();

    // Shows `spriteName` of `atlas` at the pointer at once.
    static void Set(UIAtlas* atlas, covane::String* spriteName);
    // Back to the image the cursor started with.
    static void Clear();
};
