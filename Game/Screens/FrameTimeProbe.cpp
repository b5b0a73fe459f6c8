/*
 * Times frames of a live run and turns them into a text report on a child label. Update hands the
 * frame's delta to StepBy, which acts as a small state machine on the run's flags: it sets the
 * benchmark flags before the run, resets both samples on the first measured frame, asks for the
 * transition once the tutorial is over, and files the frame under the tutorial or the run sample.
 * When the run stops or the forced stretch ends, WriteReport formats both samples side by side.
 * Construct has to come first, because it creates the samples the other steps use.
 */
#include "Game/Screens/FrameTimeProbe.h"

#include <cstdio>
#include <string>

#include "Game/GameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UILabel.h"

covane::Array* FrameTimeProbe::thresholds = nullptr;

namespace
{
// Milliseconds in descending order. StepBy stops at the first limit a frame exceeds, so in any
// other order slow frames would land under too small a limit.
constexpr int32_t kThresholdValues[FrameTimeProbe::kThresholdCount] = {100, 66, 50, 40, 33, 28, 25, 22, 20, 18, 16};

covane::Class* IntClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.Int32");
    return klass;
}

// Reset supplies the buckets array, which Bucket and StepBy index without a null test.
FrameTimeProbe::Sample* NewSample()
{
    static covane::Class* klass = covane::ClassFromFullName(FrameTimeProbe::Sample::kScriptTypeName);
    auto* sample = static_cast<FrameTimeProbe::Sample*>(covane::NewObject(klass));
    sample->Reset();
    return sample;
}

// Builds the script-visible array on first use and keeps it in the static field, so all probes
// share one copy.
covane::Array* Thresholds()
{
    if (FrameTimeProbe::thresholds == nullptr)
    {
        FrameTimeProbe::thresholds = covane::ArrayNew(IntClass(), FrameTimeProbe::kThresholdCount);
        for (int32_t i = 0; i < FrameTimeProbe::kThresholdCount; ++i)
            reinterpret_cast<int32_t*>(covane::ArrayElements(FrameTimeProbe::thresholds))[i] = kThresholdValues[i];
    }
    return FrameTimeProbe::thresholds;
}
}

// Allocates a new array instead of clearing the old one, so a reference taken to the earlier
// buckets keeps its counts.
void FrameTimeProbe::Sample::Reset()
{
    frames = 0;
    totalTime = 0.0f;
    buckets = covane::ArrayNew(IntClass(), kThresholdCount);
}

int32_t FrameTimeProbe::Sample::Bucket(int32_t index)
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(buckets))[index];
}

int32_t FrameTimeProbe::Threshold(int32_t index)
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(Thresholds()))[index];
}

void FrameTimeProbe::Construct()
{
    tutorialSample = NewSample();
    runSample = NewSample();
    Thresholds();
}

void FrameTimeProbe::Reset()
{
    tutorialSample->Reset();
    runSample->Reset();
    measuring = false;
    keepFlags = false;
}

void FrameTimeProbe::ClearLabel(KemraEngine::Component* owner)
{
    if (!Game::IsLive(owner))
        return;
    UILabel* label = owner->GetComponentInChildren<UILabel>(true);
    if (Game::IsLive(label))
        label->SetText(covane::StringNew(""));
}

void FrameTimeProbe::Update()
{
    StepBy(Game::GameTime::GetDeltaTime());
}

// Without a live label the report is only logged as missing; StepBy still ends the measurement, so
// it is not tried again on the next frame.
void FrameTimeProbe::WriteReport()
{
    UILabel* label = GetComponentInChildren<UILabel>(true);
    if (!Game::IsLive(label))
    {
        Game::LogDebug("FrameTimeProbe: no label for the report");
        return;
    }
    label->SetText(covane::StringNew(""));
    char line[128];
    std::snprintf(line, sizeof(line), kReportFormat, static_cast<double>(tutorialSample->AverageRate()),
        static_cast<double>(runSample->AverageRate()));
    std::string report = line;
    for (int32_t i = 0; i < kThresholdCount; ++i)
    {
        std::snprintf(line, sizeof(line), kLineFormat, Threshold(i), tutorialSample->Bucket(i), runSample->Bucket(i));
        report += line;
    }
    label->SetText(covane::StringNew(report.c_str()));
}

void FrameTimeProbe::StepBy(float dt)
{
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    if (run == nullptr)
        return;
    // With keepFlags set, the benchmark flags on the run and the player stay as others left them.
    if (!keepFlags && !run->running)
    {
        run->benchmark = true;
        if (PlayerCharacter* player = run->GetPlayer())
            player->benchmark = true;
    }
    // After StartTransition, either transitionStarted or altMode has to be set by the next step,
    // otherwise the run stretch counts as over.
    const bool stretchOver = run->running && !run->tutorial && transitionForced && !run->transitionStarted &&
        !run->altMode;
    if (!run->running || stretchOver)
    {
        // A run that stops before the transition was forced leaves no report. Clearing measuring
        // afterwards keeps the report from being rewritten on every idle frame.
        if (measuring && transitionForced)
            WriteReport();
        measuring = false;
        return;
    }
    if (!measuring)
    {
        Reset();
        measuring = true;
    }
    if (!run->tutorial && !transitionForced)
    {
        run->StartTransition();
        transitionForced = true;
    }
    Sample* sample = run->tutorial ? tutorialSample : runSample;
    sample->totalTime += dt;
    for (int32_t i = 0; i < kThresholdCount; ++i)
    {
        // A frame counts once, under the longest limit it exceeds: 0.035 s passes 100, 66, 50 and
        // 40 and lands on 33, index 4. A frame of 16 ms or less lands in no bucket but still adds
        // to frames and totalTime.
        if (static_cast<float>(Threshold(i)) / 1000.0f < dt)
        {
            ++reinterpret_cast<int32_t*>(covane::ArrayElements(sample->buckets))[i];
            break;
        }
    }
    ++sample->frames;
}

namespace
{
using namespace covane;

// The C++ type of buckets does not tell the element type, so its script type is spelled out.
constexpr FieldDef kSampleFields[] = {
    COVANE_FIELD(FrameTimeProbe::Sample, frames, kFieldPublic),
    COVANE_FIELD(FrameTimeProbe::Sample, totalTime, kFieldPublic),
    COVANE_FIELD_TYPED(FrameTimeProbe::Sample, buckets, "System.Int32[]", kFieldPublic),
};
constexpr MethodDef kSampleMethods[] = {COVANE_METHOD(FrameTimeProbe::Sample, Reset, kMethodPublic)};
KEMRA_GAME_CLASS(FrameTimeSampleClass, With(Game::DeclareGameClass("FrameTimeProbe/Sample", "System.Object",
    kTypePublic, sizeof(FrameTimeProbe::Sample)), kSampleFields, kSampleMethods))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(FrameTimeProbe, measuring, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameTimeProbe, keepFlags, kFieldPublic),
    COVANE_FIELD(FrameTimeProbe, transitionForced, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameTimeProbe, tutorialSample, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameTimeProbe, runSample, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(FrameTimeProbe, thresholds, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FrameTimeProbe::Construct, kMethodPublic),
    COVANE_METHOD(FrameTimeProbe, Reset, kMethodPublic),
    COVANE_METHOD(FrameTimeProbe, Update, kMethodPrivate),
    COVANE_METHOD(FrameTimeProbe, ClearLabel, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(FrameTimeProbeClass, With(Game::DeclareGameClass("FrameTimeProbe", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(FrameTimeProbe)), kFields, kMethods))
}
