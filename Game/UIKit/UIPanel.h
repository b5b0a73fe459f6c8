#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/BufferList.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

struct UIWidget;
struct UIDrawCall;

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
    // Whether the transform or the widget's showing changed since the last
    // recorded change; records the new state when it did.
    bool HasChanged();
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
struct DrawCallList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<UIDrawCall>";
};
struct TransformList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.Transform>";
};

// The panel that draws the widgets below it. Every widget registers with the
// nearest panel above it; the panel watches a node per transform between
// itself and its widgets, notices each frame what moved, appeared or
// disappeared, decides what lies inside its clip rectangle, and refills one
// draw call per material from the visible widgets of that material, in depth
// order. All of it happens in its late update, on the main thread.
struct UIPanel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIPanel";
    // The message Refresh sends to everything below the panel.
    static constexpr const char* kRefreshMessage = "OnPanelRefresh";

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
    DrawCallList* drawCalls;
    BufferList<KemraEngine::Vector3>* verts;
    BufferList<KemraEngine::Vector3>* norms;
    BufferList<KemraEngine::Vector4>* tans;
    BufferList<KemraEngine::Vector2>* uvs;
    BufferList<KemraEngine::Color>* cols;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    KemraEngine::Ref<KemraEngine::Camera> camera;
    int32_t layer;
    bool depthChanged;
    bool rebuildAll;
    bool changedLastFrame;
    bool widgetsAdded;
    float matrixTime;
    KemraEngine::Matrix4x4 worldToLocal;
    KemraEngine::Vector2 clipMin;
    KemraEngine::Vector2 clipMax;
    TransformList* removed;
    bool checkVisibility;
    float cullTime;
    bool culled;
    KemraEngine::Vector3 storedPosition;
    KemraEngine::Vector4 storedClipRange;
    bool hasStoredOffset;
    bool releaseOnDisable;

    void Construct();

    KemraEngine::Transform* GetCachedTransform();
    int32_t WidgetCount() { return widgets->_size; }
    UIWidget* WidgetAt(int32_t index);
    int32_t NodeCount() { return children->_count; }
    UINode* NodeAt(int32_t index);
    // The draw calls, without the destroyed ones.
    DrawCallList* GetDrawCalls();
    int32_t DrawCallCount() { return GetDrawCalls()->_size; }
    UIDrawCall* DrawCallAt(int32_t index);
    WidgetList* GetWidgets() { return widgets; }
    bool GetChangedLastFrame() { return changedLastFrame; }

    int32_t GetClipping() { return clipping; }
    void SetClipping(int32_t value);
    KemraEngine::Vector4 GetClipRange() { return clipRange; }
    void SetClipRange(KemraEngine::Vector4 value);
    KemraEngine::Vector2 GetClipSoftness() { return clipSoftness; }
    void SetClipSoftness(KemraEngine::Vector2 value);
    int32_t GetDebugInfo() { return debugInfo; }
    void SetDebugInfo(int32_t value);

    void AddWidget(UIWidget* widget);
    void RemoveWidget(UIWidget* widget);
    void MarkMaterialAsChanged(KemraEngine::Object* material, bool sort);
    void MoveWidgetsTo(UIPanel* other);
    // The node of a watched transform, else null.
    UINode* GetNode(KemraEngine::Transform* transform);
    bool WatchesTransform(KemraEngine::Transform* transform);
    // Watches the transform and every unwatched one above it up to the
    // panel; the transform's node, or null for the panel's own or a dead one.
    UINode* AddTransform(KemraEngine::Transform* transform);
    // Stops watching the transform, and the parents above it that only led
    // to it (no widget of their own, no other watched child).
    void RemoveTransform(KemraEngine::Transform* transform);
    UIDrawCall* GetDrawCall(KemraEngine::Object* material, bool create);

    bool IsVisible(UIWidget* widget);
    bool IsVisibleCorners(KemraEngine::Vector3 a, KemraEngine::Vector3 b, KemraEngine::Vector3 c, KemraEngine::Vector3 d);
    void StoreOffset();
    void RestoreOffset();
    void Refresh();
    KemraEngine::Vector3 CalculateConstrainOffset(KemraEngine::Vector2 min, KemraEngine::Vector2 max);
    bool ConstrainTargetToBounds(KemraEngine::Transform* target, KemraEngine::Bounds* bounds, bool immediate);
    bool ConstrainTargetToWidgets(KemraEngine::Transform* target, bool immediate);

    // The nearest panel at or above `transform`; with `create`, one is added
    // to the root of a hierarchy that has none (not to a lone transform).
    static UIPanel* FindOrCreate(KemraEngine::Transform* transform, bool create);
    static UIPanel* Find(KemraEngine::Transform* transform) { return FindOrCreate(transform, true); }
    // The layer for the subtree, leaving out the subtrees of other panels.
    static void SetChildLayer(KemraEngine::Transform* transform, int32_t layer);

    // The parts of the late update, in their order.
    void UpdateTransformMatrix();
    void UpdateTransforms();
    void UpdateWidgets();
    void Fill(KemraEngine::Object* material);
    // Fill's first half: the visible widgets of the material, in depth order,
    // written into the panel's buffers (nothing reaches a mesh).
    void WriteWidgets(KemraEngine::Object* material);
    void UpdateDrawcalls();

    // Messages.
    void Start();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void LateUpdate();

private:
    void QueueMaterial(KemraEngine::Object* material);
    int32_t GetChangeFlag(UINode* node);
    void FindCamera();
    void SortWidgets();
    void DestroyDrawCalls();
    bool HasWatchedChild(KemraEngine::Transform* transform);
};
