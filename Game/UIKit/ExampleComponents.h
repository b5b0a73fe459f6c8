#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Transform.h"

struct UIInput;
struct UITextList;
struct UIWidget;

// The kit's smaller examples: a widget tinted by the name a popup list
// selects, a level loaded on a click, a chat box, idle animations that never
// repeat a variant, and drag and drop.
struct SetColorOnSelection : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SetColorOnSelection";

    KemraEngine::Ref<UIWidget> widget;

    // Unknown names change nothing.
    void OnSelectionChange(covane::String* name);
    static bool ColorOfName(covane::String* name, KemraEngine::Color& color);
};

struct LoadLevelOnClick : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LoadLevelOnClick";

    covane::String* levelName;

    void OnClick();
};

struct ChatInput : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ChatInput";
    static constexpr int32_t kSampleLines = 30;

    KemraEngine::Ref<UITextList> textList;
    bool fillWithSamples;
    KemraEngine::Ref<UIInput> input;
    bool ignoreNextEnter;

    void Start();
    void Update();
    void OnSubmit();
};

struct PlayIdleAnimations : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PlayIdleAnimations";
    static constexpr const char* kIdleName = "idle";

    KemraEngine::Ref<KemraEngine::Animation> anim;
    KemraEngine::Ref<KemraEngine::AnimationClip> idleClip;
    // List`1<KemraEngine.AnimationClip>.
    covane::ListObject* variants;
    float nextVariantTime;
    int32_t lastVariant;

    void Construct();
    void Start();
    void Update();
    // The variant after `last` for a random draw `draw` in 0 to count - 2:
    // never `last` again.
    static int32_t NextVariant(int32_t draw, int32_t last, int32_t count);
};

// Keeps the shaders' maximum level of detail at the quality level x 100 + 100.
struct ShaderQuality : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ShaderQuality";

    int32_t current;

    void Construct() { current = 600; }
    void Update();
};

// The root dragged items move under while they are carried.
struct DragDropRoot : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DragDropRoot";
    static KemraEngine::Transform* root;

    void Start();
};

// A place a dragged item may be put into.
struct DragDropContainer : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DragDropContainer";
};

struct DragDropItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DragDropItem";
    // Broadcast to the item and its children when a drag starts and ends.
    static constexpr const char* kDragMessage = "OnDragDropChanged";

    KemraEngine::Ref<KemraEngine::GameObject> prefab;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    bool isDragging;
    KemraEngine::Ref<KemraEngine::Transform> savedParent;

    void Start();
    void OnDrag(KemraEngine::Vector2 delta);
    void OnPress(bool pressed);

private:
    void Drop();
};

// A surface that takes a copy of a dropped item's prefab at the hit point.
struct DragDropSurface : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DragDropSurface";

    bool alignToSurface;

    void OnDrop(KemraEngine::GameObject* dropped);
};
