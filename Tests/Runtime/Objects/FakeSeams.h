#pragma once

#include <map>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/TimeSeam.h"

// A clock the test moves by hand. Installs itself for its lifetime.
class FakeTimeSource : public ITimeSource
{
public:
    FakeTimeSource() { SetTimeSource(this); }
    ~FakeTimeSource() override { SetTimeSource(nullptr); }

    double GetFixedTime() const override { return fixedTime; }
    double GetFrameTime() const override { return frameTime; }
    // Follows the fixed clock or the frame clock depending on inFixedStep, so a test sets that
    // flag as well as the times.
    double GetCurTime() const override { return inFixedStep ? fixedTime : frameTime; }
    int32_t GetFrameCount() const override { return frameCount; }
    double GetFrameTimeSinceLevelLoad() const override { return frameTime + levelLoadOffset; }
    float GetFrameDeltaTime() const override { return deltaTime; }
    float GetFrameSmoothDeltaTime() const override { return smoothDeltaTime; }

    // Starts the next frame at `time`.
    void NextFrame(double time)
    {
        frameTime = time;
        ++frameCount;
    }

    double fixedTime = 0.0;
    double frameTime = 0.0;
    double levelLoadOffset = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    bool inFixedStep = false;
    int32_t frameCount = 0;
};

// Script execution orders by instance ID; everything else as without scripts.
// Installs itself for its lifetime.
class FakeScriptingSeam : public IScriptingSeam
{
public:
    FakeScriptingSeam() { SetScriptingSeam(this); }
    ~FakeScriptingSeam() override { SetScriptingSeam(nullptr); }

    int32_t GetScriptExecutionOrder(const Object& behaviour) const override
    {
        // Counted even when no order is stored, so a test can tell how often the order was asked
        // for. The counter is mutable because this method is const.
        ++executionOrderQueries;
        auto found = executionOrders.find(behaviour.GetInstanceID());
        // An object without an entry in the map gets order 0.
        return found != executionOrders.end() ? found->second : 0;
    }
    void SendReapplyDrivenProperties(Object& rectTransform) override
    {
        reappliedIDs.push_back(rectTransform.GetInstanceID());
    }

    std::map<int32_t, int32_t> executionOrders;
    mutable int executionOrderQueries = 0;
    std::vector<int32_t> reappliedIDs;
};
