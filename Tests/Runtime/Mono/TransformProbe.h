#pragma once

#include "ScriptAPI/core/Transform.h"

// The transform and input check of the test player: for 30 frames the
// probe's Update turns its transform by 3 degrees about y and moves it one
// unit forward; in the next frame it detaches its children, checks the input
// interface and logs "TransformProbe: (x, y, z) y <angle> children <n> input
// ok" (or "input failed") with Debug.Log.
namespace kemratests
{
struct TransformProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.TransformProbe";
    static constexpr int32_t kMovingFrames = 30;

    int32_t frames;
    void Update();

private:
    void Report(KemraEngine::Transform* transform);
};
}
