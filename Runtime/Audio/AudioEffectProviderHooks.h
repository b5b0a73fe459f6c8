#pragma once

// Where the effect adapter finds effect providers: the native plug-ins,
// whose registry lives in the player above the modules. The player installs
// this at start-up; without it (null members) there are no providers.
//
// Thread safety: installed on the main thread; called on the main thread.
struct AudioEffectProviderHooks
{
    int (*getProviderCount)();
    // The count of effect descriptions provider `index` offers, stored in
    // `*definitions` as an array; 0 when it offers none.
    int (*getAudioDefinitions)(int index, void** definitions);
};

void SetAudioEffectProviderHooks(const AudioEffectProviderHooks* hooks);
const AudioEffectProviderHooks& GetAudioEffectProviderHooks();
