#pragma once

// The engine's record of one script coroutine: the scheduler that makes, runs
// and releases records builds on this type. For now it holds the hand-over
// from the script side: when the garbage collector finalises a script
// `KemraEngine.Coroutine` handle, its record comes back here.
//
// Thread safety: main thread (the runtime runs finalisers there, inside its
// pending-finaliser pass).
struct Coroutine
{
    typedef void (*CleanupFunction)(Coroutine* record);

    // The script handle of `record` was finalised: the record is freed once
    // its coroutine has ended, or only loses its handle mark while it runs.
    // Null does nothing. Until the scheduler installs its release
    // (SetCleanupFunction), nothing else happens.
    static void CleanupCoroutine(Coroutine* record);
    // Installs the release that CleanupCoroutine runs (null: none). Answers
    // the one installed before.
    static CleanupFunction SetCleanupFunction(CleanupFunction function);
};
