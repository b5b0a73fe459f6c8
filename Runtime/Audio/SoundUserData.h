#pragma once

#include <cstdint>

// The record the engine hangs on kit sounds and channels as their user data,
// so that kit callbacks find the engine object behind them. The tag names the
// kind; a callback compares it before it uses the pointer.
struct SoundUserData
{
    uint32_t tag;
    void* object;
    const char* type;
};

// The kinds' type texts and their tags (the CRC-32 of the text, computed once).
extern const char* const kSoundChannelUserDataText;
extern const char* const kSoundHandleUserDataText;
uint32_t GetSoundChannelUserDataTag();
uint32_t GetSoundHandleUserDataTag();

// True on the main thread. Elsewhere it logs "Function %s may only be called
// from main thread!" with `signature` and answers false: the caller then does
// nothing and answers its failure value, as the lists and channel state it
// would touch belong to the main thread.
bool CheckAudioMainThread(const char* signature);
