#pragma once

// The on-screen keyboard's delegate, in name only until the keyboard exists:
// made once at launch.
// Thread safety: main thread only.
class KeyboardDelegate
{
public:
    static void Initialize() { s_Initialized = true; }
    static bool IsInitialized() { return s_Initialized; }

private:
    static inline bool s_Initialized = false;
};
