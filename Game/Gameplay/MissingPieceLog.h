#pragma once

#include "Game/GameAssembly.h"

// Collects the names of pieces that failed to load while playing: one line
// per name appended to a file in the persistent data folder.
struct MissingPieceLog : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MissingPieceLog";
    static constexpr const char* kFileName = "missing-pieces.txt";

    static covane::String* logPath;

    // The log file's path, fixed on first use.
    static covane::String* GetLogPath();
    // Appends `text` and a line end; a failure of the file reaches the
    // caller as the writer's exception, after the file is closed.
    static void Append(covane::String* text);
};
