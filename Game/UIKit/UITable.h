#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

struct UIPanel;
struct UIDraggablePanel;

// Lays its direct children out in a table of `columns` columns (0: one
// row), each cell as large as the widgets of its child, columns as wide as
// their widest cell and rows as tall as their tallest, with `cellPadding`
// around each cell, rows running down or up, optionally centred. Arranges
// once at start and on `repositionNow` (answered in its late update, then
// `onReposition` runs), then refreshes the draggable panel's scroll bars.
struct UITable : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UITable";

    enum Direction : int32_t
    {
        kDown = 0,
        kUp = 1,
    };

    // A callback without arguments, run after each requested arrangement.
    struct RepositionHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UITable/RepositionHandler";
        static constexpr int32_t kParameterCount = 0;
    };

    // The children taking part, in their order.
    struct ChildList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.Transform>";
    };

    int32_t columns;
    int32_t direction;
    KemraEngine::Vector2 cellPadding;
    bool sorted;
    bool hideInactive;
    bool repositionNow;
    bool keepWithinPanel;
    bool centerHorizontally;
    bool centerVertically;
    RepositionHandler* onReposition;
    KemraEngine::Ref<UIPanel> panel;
    KemraEngine::Ref<UIDraggablePanel> dragPanel;
    bool started;
    ChildList* children;

    void Construct();
    void Start();
    void LateUpdate() { RepositionIfRequested(); }
    // Answers a set `repositionNow`: arranges, then runs `onReposition`.
    void RepositionIfRequested();
    void Reposition();
    ChildList* GetChildren();
    int32_t ChildCount() { return children != nullptr ? children->_size : 0; }
    KemraEngine::Transform* ChildAt(int32_t index);

private:
    void LayOut();
};
