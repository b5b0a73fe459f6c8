#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

#include "Game/Gameplay/SectionGenerator.h"

// An ambient object the spawner placed: its kind decides how a player that
// falls onto it goes down.
struct AmbientItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AmbientItem";

    int32_t kind;
};

// Places ambient objects around the main camera along the section tree.
// This form keeps what the run asks of it (the placing comes later): the
// show chance, the refreshes and the device flag.
struct AmbientSpawner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AmbientSpawner";

    float showChance;
    int32_t refreshes;
    // The run's world is in its first theme.
    bool themeOne;

    static AmbientSpawner* Instance;
    // Set by the device-dependent notification.
    static bool deviceFlag;

    void Awake() { Instance = this; }
    void UpdateAround(SectionGenerator* /*root*/, bool /*force*/) { ++refreshes; }
    // The forced update from the run controller's root section.
    void Refresh() { ++refreshes; }
    void SetThemeOne(bool value) { themeOne = value; }
    // The ambient item whose area holds the point: none in this form.
    AmbientItem* FindItem(KemraEngine::Vector3 /*position*/, float /*radius*/) { return nullptr; }
    static void Notify(bool) { deviceFlag = true; }
};
