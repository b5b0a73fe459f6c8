#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// The on-screen log of the widget kit: the last 21 lines, drawn by the one
// UiDebug object that the first line in play mode creates (kept across
// scene loads), and a bounds drawer for debugging.
struct UiDebug : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UiDebug";
    static constexpr const char* kObjectName = "_UiDebug";
    static constexpr int32_t kKeptLines = 21;

    // List`1<System.String>
    static covane::ListObject* lines;
    static UiDebug* instance;

    static void Log(covane::String* text);
    static void DrawBounds(KemraEngine::Bounds bounds);
    static int32_t LineCount() { return lines != nullptr ? lines->_size : 0; }
    static covane::String* LineAt(int32_t index);
    void OnGUI();
};
