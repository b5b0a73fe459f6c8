/*
 * Averages the frame rate over a span of real time and shows it in a coloured label. Start fixes
 * the label and the span's beginning; each Update counts a frame and, once the span is long
 * enough, writes the result and begins a new span.
 */
#include "Game/Screens/FrameRateLabel.h"

#include <cstdio>

#include "Game/GameTime.h"

void FrameRateLabel::Start()
{
    StartAt(Game::GameTime::GetRealtimeSinceStartup());
}

void FrameRateLabel::Update()
{
    UpdateAt(Game::GameTime::GetRealtimeSinceStartup());
}

void FrameRateLabel::StartAt(float now)
{
    label = GetComponent<UILabel>();
    // From now, not from time 0: a label started late would otherwise show
    // one frame over its whole start-up time.
    lastTime = now;
}

void FrameRateLabel::UpdateAt(float now)
{
    ++frames;
    const float span = now - lastTime;
    // Frames keep adding up until the interval has passed: at 0.5, a span of 0.48 waits, and 26
    // frames over 0.52 give 50 FPS.
    if (span < interval)
        return;
    const float fps = static_cast<float>(frames) / span;
    if (label)
    {
        char text[64];
        std::snprintf(text, sizeof(text), kFormat, static_cast<double>(fps));
        label->SetText(covane::StringNew(text));
        // The colour uses the unrounded rate, so 29.6 reads "30 FPS" but is yellow.
        label->SetColor(fps < 10.0f   ? KemraEngine::Color::get_red()
                        : fps < 30.0f ? KemraEngine::Color::get_yellow()
                                      : KemraEngine::Color::get_green());
    }
    // The span restarts even without a label.
    lastTime = now;
    frames = 0;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(FrameRateLabel, interval, kFieldPublic),
    COVANE_FIELD(FrameRateLabel, frames, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateLabel, lastTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateLabel, label, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FrameRateLabel::Construct, kMethodPublic),
    COVANE_METHOD(FrameRateLabel, Start, kMethodPrivate),
    COVANE_METHOD(FrameRateLabel, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(FrameRateLabelClass, With(Game::DeclareGameClass("FrameRateLabel", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(FrameRateLabel)), kFields, kMethods))
}
