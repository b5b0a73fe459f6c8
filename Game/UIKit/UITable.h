#pragma once

#include "Game/GameAssembly.h"

// Lays its child objects out in a table of `columns` columns. A set
// `repositionNow` asks for a layout in the table's next late update, which
// clears it. (The layout itself comes with the table's own issue; here the
// request is taken and cleared.)
struct UITable : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UITable";

    int32_t columns;
    bool repositionNow;

    void LateUpdate() { RepositionIfRequested(); }
    void RepositionIfRequested();
};
