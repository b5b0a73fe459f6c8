#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct PlayerCharacter;
struct UIWidget;

// Swings its object about an axis: base angle plus a sine of the scaled
// game time.
struct PendulumRotator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PendulumRotator";

    float swingTime;
    KemraEngine::Vector3 swingAxis;
    // Degrees, and cycles per second.
    float swingBaseAngle;
    float swingAmplitude;
    float swingFrequency;

    void Update();
};

// The marker beside the player while a speed power-up runs: it faces its
// look target and blinks through the power-up's tail.
struct PowerupArrow : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PowerupArrow";
    // The remaining power-up distance it blinks below.
    static constexpr float kTailDistance = 50.0f;

    KemraEngine::Ref<PlayerCharacter> arrowPlayer;
    KemraEngine::Ref<KemraEngine::Component> arrowLookTarget;
    KemraEngine::Color arrowColour;
    KemraEngine::Ref<UIWidget> arrowWidget;

    static PowerupArrow* Instance;

    void Construct();
    void Awake() { Instance = this; }
    // The arrow first shows in its own colour, so its blink starts from it.
    void Start() { RestoreColour(); }
    void Update();
    void RestoreColour();
    float GetAlpha();

private:
    void Place(PlayerCharacter* player);
    void Blink(PlayerCharacter* player);
};

// Puts an instance of a prefab on its object, with the object's pose and
// layer.
struct PrefabAttachment : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PrefabAttachment";
    static constexpr float kDestroyDelay = 1.0f;

    KemraEngine::Ref<KemraEngine::GameObject> attachedPrefab;
    KemraEngine::Ref<KemraEngine::GameObject> attachedInstance;

    void Start() { Attach(false); }
    // Reuses the instance there is, or makes a new one (none yet, or
    // forceNew); only an instance being replaced is destroyed.
    void Attach(bool forceNew);
    static void SetLayerRecursively(KemraEngine::GameObject* object, int32_t layer);
    // Destroys the instance 1.0 s from now, when there is one.
    void DestroyInstance();
};
