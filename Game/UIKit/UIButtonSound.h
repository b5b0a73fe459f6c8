#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/AudioClip.h"

// Plays `audioClip` through the kit's sound at the global volume on its
// trigger (UIButtonMessage::Trigger values 0 to 4).
struct UIButtonSound : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonSound";

    KemraEngine::Ref<KemraEngine::AudioClip> audioClip;
    int32_t trigger;
    float volume;
    float pitch;

    void Construct();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
};

// Asks the audio controller's instance for its clip-table entry `soundId` on
// its trigger (UIButtonMessage::Trigger values 0 to 5); the extra click plays
// whether or not the component is enabled.
struct UIButtonSoundFX : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonSoundFX";

    int32_t soundId;
    int32_t trigger;
    float volume;

    void Construct();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnExtraClick();
    void Play();
};
