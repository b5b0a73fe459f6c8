#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// Development keys: Escape going down and up sends the object a message
// (no receiver required).
struct DebugKeyMessenger : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DebugKeyMessenger";
    static constexpr const char* kDownMessage = "OnDebugKeyDown";
    static constexpr const char* kUpMessage = "OnDebugKeyUp";

    void Update();
};

// Escape going down sends the component's message.
struct DebugKeyMessengerB : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DebugKeyMessengerB";
    static constexpr const char* kMessage = "OnDebugKey";

    void Update();
};

// A receiver the scenes put beside a messenger; it does nothing.
struct DebugKeyStub : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DebugKeyStub";
};

// Faces the main camera with the camera's up, after everything moved.
struct Billboard : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Billboard";

    void LateUpdate();
};

// Holds the frame rate down to targetFrameRate by sleeping the main thread
// through what is left of each frame's interval. A rate of 0 or less is no
// limit, and no sleep is ever longer than one interval.
struct FrameRateLimiter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FrameRateLimiter";

    bool limitEnabled;
    // Real seconds.
    float lastFrameTime;
    float frameInterval;
    float now;
    float elapsed;
    int32_t targetFrameRate;
    // What the last Update slept, in milliseconds (0 for none).
    int32_t sleptMilliseconds;

    void Construct() { targetFrameRate = 60; }
    void Start();
    void Update();
    // The whole milliseconds to sleep after a frame of `elapsedSeconds`
    // for `intervalSeconds` (0 for no limit): never negative, never more
    // than the interval.
    static int32_t SleepFor(float intervalSeconds, float elapsedSeconds);
};

// Keeps the newest frame-time samples and draws them as a bar graph along
// the bottom of the screen after the camera renders.
struct FrameRateDisplay : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FrameRateDisplay";
    static constexpr int32_t kSampleCapacity = 1000;
    static constexpr int32_t kHideFlags = 61;

    // List`1<System.Single>, the newest kSampleCapacity.
    covane::ListObject* samples;
    float graphHeight;
    int32_t displayFrameRate;
    float maximumDelta;
    KemraEngine::Material* lineMaterial;

    static FrameRateDisplay* Instance;

    void Construct();
    void Awake() { Instance = this; }
    void Start();
    void AddSample(float value);
    void OnPostRender();
    int32_t SampleCount() { return samples != nullptr ? samples->_size : 0; }
    float SampleAt(int32_t index);
};
