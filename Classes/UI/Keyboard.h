#pragma once

// The on-screen keyboard's delegate, in name only until the keyboard exists:
// made once at launch.
// Thread safety: main thread only.
class KeyboardDelegate
{
public:
    static void Initialize() { s_Initialized = true; }
    static bool IsInitialized() { return s_Initialized; }
    // Around an interface rotation (the keyboard follows it once it exists).
    static void StartReorientation() { ++s_Reorientations; }
    static void FinishReorientation() { --s_Reorientations; }
    static bool IsReorienting() { return s_Reorientations > 0; }

private:
    static inline bool s_Initialized = false;
    static inline int s_Reorientations = 0;
};
