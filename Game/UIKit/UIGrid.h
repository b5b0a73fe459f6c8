#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

// Places its direct children in equal cells of cellWidth x cellHeight, line
// by line (rows for Horizontal, columns otherwise), `maxPerLine` to a line
// (0: one line), optionally in name order; inactive children are skipped
// with `hideInactive`. Arranges once at start and again on `repositionNow`,
// then refreshes the scroll bars of the draggable panel around it.
struct UIGrid : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIGrid";

    enum Arrangement : int32_t
    {
        kHorizontal = 0,
        kVertical = 1,
    };

    int32_t arrangement;
    int32_t maxPerLine;
    float cellWidth;
    float cellHeight;
    bool repositionNow;
    bool sorted;
    bool hideInactive;
    bool started;

    void Construct();
    void Start();
    void Update();
    void Reposition();

    // The names' order in the invariant culture (the lists' sort order).
    static int32_t SortByName(KemraEngine::Transform* a, KemraEngine::Transform* b);
};
