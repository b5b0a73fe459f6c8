#pragma once

#include "Game/GameAssembly.h"

// A benchmark of one run: measures the tutorial stretch, forces the
// transition, measures the run stretch, and writes a report (average frame
// rates and how many frames took longer than each threshold) to its label
// when the run stops or the alternative mode ends.
struct FrameTimeProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FrameTimeProbe";
    static constexpr int32_t kThresholdCount = 11;
    static constexpr const char* kReportFormat = "Tutorial %.1f fps, run %.1f fps";
    static constexpr const char* kLineFormat = "\n%d ms: %d / %d";

    struct Sample : covane::Object
    {
        static constexpr const char* kScriptTypeName = "FrameTimeProbe/Sample";
        int32_t frames;
        float totalTime;
        // Int32[], one count per threshold.
        covane::Array* buckets;

        void Reset();
        float AverageRate() { return totalTime > 0.0f ? static_cast<float>(frames) / totalTime : 0.0f; }
        int32_t Bucket(int32_t index);
    };

    bool measuring;
    bool keepFlags;
    bool transitionForced;
    Sample* tutorialSample;
    Sample* runSample;

    // Int32[11]: frame-time limits in milliseconds, longest first.
    static covane::Array* thresholds;

    void Construct();
    void Reset();
    void Update();
    // One frame that took `dt` seconds.
    void StepBy(float dt);
    static void ClearLabel(KemraEngine::Component* owner);

private:
    void WriteReport();
    static int32_t Threshold(int32_t index);
};
