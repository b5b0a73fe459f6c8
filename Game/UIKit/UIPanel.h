#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/BufferList.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

struct UIWidget;

// One transform a panel watches between itself and its widgets, with what
// it last recorded of it.
struct UINode : covane::Object
{
    static constexpr const char* kScriptTypeName = "UINode";

    int32_t visibleFlag;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    KemraEngine::Ref<UIWidget> widget;
    bool lastActive;
    KemraEngine::Vector3 lastPosition;
    KemraEngine::Quaternion lastRotation;
    KemraEngine::Vector3 lastScale;
    int32_t changeFlag;
    KemraEngine::Ref<KemraEngine::GameObject> gameObject;

    static UINode* New(KemraEngine::Transform* transform);
};

struct TransformNodeMap : covane::DictionaryObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.Dictionary`2<KemraEngine.Transform,UINode>";
};
struct WidgetList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<UIWidget>";
};
struct EngineObjectList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.Object>";
};

// The panel that draws the widgets below it. This is its registration half:
// the widgets it knows, the transforms it watches for them (a node per
// transform between the panel and each widget) and the materials to refill.
// Screens switch it on and off and set its static-widgets flag once an
// animation has ended.
struct UIPanel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIPanel";

    bool generateNormals;
    bool depthPass;
    // While set, the panel skips its per-frame check of its widgets for changes.
    bool widgetsAreStatic;
    int32_t debugInfo;
    int32_t clipping;
    KemraEngine::Vector4 clipRange;
    KemraEngine::Vector2 clipSoftness;
    TransformNodeMap* children;
    WidgetList* widgets;
    EngineObjectList* changedMaterials;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    bool depthChanged;
    bool changedLastFrame;
    bool widgetsAdded;

    void Construct();

    KemraEngine::Transform* GetCachedTransform();
    int32_t WidgetCount() { return widgets->_size; }
    UIWidget* WidgetAt(int32_t index);
    int32_t NodeCount() { return children->_count; }

    void AddWidget(UIWidget* widget);
    void RemoveWidget(UIWidget* widget);
    void MarkMaterialAsChanged(KemraEngine::Object* material, bool sort);
    // The node of a watched transform, else null.
    UINode* GetNode(KemraEngine::Transform* transform);
    bool WatchesTransform(KemraEngine::Transform* transform);
    // Watches the transform and every unwatched one above it up to the
    // panel; the transform's node, or null for the panel's own or a dead one.
    UINode* AddTransform(KemraEngine::Transform* transform);
    // Stops watching the transform, and the parents above it that only led
    // to it (no widget of their own, no other watched child).
    void RemoveTransform(KemraEngine::Transform* transform);

    // The nearest panel at or above `transform`; with `create`, one is added
    // to the root of a hierarchy that has none (not to a lone transform).
    static UIPanel* FindOrCreate(KemraEngine::Transform* transform, bool create);
    static UIPanel* Find(KemraEngine::Transform* transform) { return FindOrCreate(transform, true); }
    // The layer for the subtree, leaving out the subtrees of other panels.
    static void SetChildLayer(KemraEngine::Transform* transform, int32_t layer);

private:
    void QueueMaterial(KemraEngine::Object* material);
    bool HasWatchedChild(KemraEngine::Transform* transform);
};
