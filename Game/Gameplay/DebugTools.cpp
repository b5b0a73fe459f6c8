/*
 * Holds small per-frame helper components: two that turn the Escape key into messages, a
 * billboard, a frame limiter and a frame-time graph. They work independently of one another. The
 * limiter measures real time since its last Update and sleeps off the rest of the interval. The
 * graph stores samples through AddSample and draws them in OnPostRender, with a material and
 * height prepared in Start.
 */
#include "Game/Gameplay/DebugTools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/Graphics.h"

namespace
{
constexpr int32_t kEscape = 27;
constexpr const char* kLineShader = "Hidden/Internal-Colored";
// The graph's full height as a part of the screen's height.
constexpr float kGraphShare = 0.1f;
constexpr int32_t kTriangles = 4;
// In pixels; it also decides how many samples fit across the screen.
constexpr float kBarWidth = 2.0f;

covane::String* Text(const char* text) { return covane::StringNew(text); }

// The main thread's sleep (the script side's System.Threading.Thread.Sleep).
void SleepMilliseconds(int32_t milliseconds)
{
    // Zero or less returns at once, so callers can pass SleepFor's "no sleep" result straight in.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

covane::Class* SingleListClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.Collections.Generic.List`1<System.Single>");
    return klass;
}
}

// ---- keys and billboard ----

void DebugKeyMessenger::Update()
{
    KemraEngine::GameObject* own = get_gameObject();
    // Down and up are tested separately, so a press and release seen in the same frame sends both
    // messages, down first. The component passes itself as the argument.
    if (KemraEngine::Input::GetKeyDownInt(kEscape))
        own->SendMessage(Text(kDownMessage), this, KemraEngine::SendMessageOptions::ReceiverOptional);
    if (KemraEngine::Input::GetKeyUpInt(kEscape))
        own->SendMessage(Text(kUpMessage), this, KemraEngine::SendMessageOptions::ReceiverOptional);
}

void DebugKeyMessengerB::Update()
{
    // Unlike DebugKeyMessenger, this sends no argument and ignores the key's release.
    if (KemraEngine::Input::GetKeyDownInt(kEscape))
        SendMessage(Text(kMessage), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
}

void Billboard::LateUpdate()
{
    // Fetched anew each frame, so a change of main camera is followed; without one the object
    // keeps its rotation.
    KemraEngine::Camera* camera = KemraEngine::Camera::get_main();
    if (camera == nullptr)
        return;
    auto* view = static_cast<KemraEngine::Transform*>(camera->get_transform());
    static_cast<KemraEngine::Transform*>(get_transform())->LookAt(view->get_position(), view->get_up());
}

// ---- FrameRateLimiter ----

int32_t FrameRateLimiter::SleepFor(float intervalSeconds, float elapsedSeconds)
{
    // A rate of 0 gave an infinite interval (and a negative one a negative
    // interval): either would turn into a sleep that never ends.
    if (!(intervalSeconds > 0.0f) || !std::isfinite(intervalSeconds) || !(elapsedSeconds < intervalSeconds))
        return 0;
    // A negative elapsed time counts as 0, which keeps the sleep within one interval.
    const float left = std::min(intervalSeconds - std::max(elapsedSeconds, 0.0f), intervalSeconds);
    // The fraction is cut off, so the sleep errs on the short side: at 60 frames a second with
    // 0.010 s elapsed, 0.00667 s is left and 6 ms are slept.
    return static_cast<int32_t>(left * 1000.0f);
}

void FrameRateLimiter::Start()
{
    // The interval is computed only here. Update looks at targetFrameRate again just to see
    // whether a limit applies, so a new rate changes the pace only after Start runs again.
    frameInterval = targetFrameRate > 0 ? 1.0f / static_cast<float>(targetFrameRate) : 0.0f;
    lastFrameTime = Game::GameTime::GetRealtimeSinceStartup();
}

void FrameRateLimiter::Update()
{
    now = Game::GameTime::GetRealtimeSinceStartup();
    elapsed = now - lastFrameTime;
    sleptMilliseconds = limitEnabled && targetFrameRate > 0 ? SleepFor(frameInterval, elapsed) : 0;
    SleepMilliseconds(sleptMilliseconds);
    // The clock is read again after the sleep so that the next elapsed covers only the time since
    // then. Reusing `now` would count the sleep as work: after 10 ms of work and 6 ms of sleep,
    // the next frame would seem to have used 16 ms already.
    lastFrameTime = Game::GameTime::GetRealtimeSinceStartup();
}

// ---- FrameRateDisplay ----

FrameRateDisplay* FrameRateDisplay::Instance = nullptr;

void FrameRateDisplay::Construct()
{
    samples = covane::ListNewWithCapacity(SingleListClass(), kSampleCapacity);
    displayFrameRate = 60;
    maximumDelta = 0.1f;
}

void FrameRateDisplay::Start()
{
    // A material already present is kept. If the shader is not found the field stays null, and
    // OnPostRender then draws nothing.
    if (lineMaterial == nullptr)
    {
        if (KemraEngine::Shader* shader = KemraEngine::Shader::Find(Text(kLineShader)))
        {
            lineMaterial = KemraEngine::Material::New(shader);
            lineMaterial->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHideFlags));
        }
    }
    // In pixels, taken from the screen's height at this moment: a height of 720 gives 72.
    graphHeight = kGraphShare * static_cast<float>(KemraEngine::Screen::get_height());
    // A development build paces the graph's frames: it says what the engine
    // was set to, then caps the delta a long frame may report.
    if (KemraEngine::Debug::get_isDebugBuild())
    {
        char line[120];
        std::snprintf(line, sizeof line, "FrameRateDisplay: target frame rate %d, maximum delta time %g",
            static_cast<int>(KemraEngine::Application::get_targetFrameRate()),
            static_cast<double>(KemraEngine::Time::get_maximumDeltaTime()));
        KemraEngine::Debug::Log(Text(line));
        // Set after the log line, so the line shows the value that was in force before.
        KemraEngine::Time::set_maximumDeltaTime(maximumDelta);
    }
}

void FrameRateDisplay::AddSample(float value)
{
    if (samples == nullptr)
        samples = covane::ListNewWithCapacity(SingleListClass(), kSampleCapacity);
    // The list was meant to hold 1,000 samples; a long session kept
    // growing it. The oldest sample makes room.
    if (samples->_size >= kSampleCapacity)
        covane::ListRemoveAt(samples, 0);
    // Samples are appended, so index 0 is the oldest and the last index the newest; OnPostRender
    // relies on this order.
    covane::ListAdd(samples, &value);
}

float FrameRateDisplay::SampleAt(int32_t index)
{
    // The index is not checked here; callers keep it from 0 to SampleCount() - 1.
    return *static_cast<float*>(covane::ListElementAddress(samples, index));
}

void FrameRateDisplay::OnPostRender()
{
    if (lineMaterial == nullptr || SampleCount() == 0)
        return;
    // At least 1, since both sizes are used as divisors below.
    const float width = static_cast<float>(std::max(KemraEngine::Screen::get_width(), 1));
    const float height = static_cast<float>(std::max(KemraEngine::Screen::get_height(), 1));
    // A bar reaches the graph's top at the delta of the displayed rate.
    const float full = displayFrameRate > 0 ? 1.0f / static_cast<float>(displayFrameRate) : maximumDelta;
    lineMaterial->SetPass(0);
    // LoadOrtho replaces the current matrices, so they are saved here and restored by PopMatrix
    // after the drawing. Under it the screen spans 0 to 1 both ways, which is why pixel sizes are
    // divided by width and height.
    KemraEngine::GL::PushMatrix();
    KemraEngine::GL::LoadOrtho();
    KemraEngine::GL::Begin(kTriangles);
    KemraEngine::GL::Color(KemraEngine::Color{0.2f, 1.0f, 0.2f, 0.8f});
    // As many bars as fit: a width of 1920 gives room for 960 of 1,000 samples.
    const int32_t count = std::min(SampleCount(), static_cast<int32_t>(width / kBarWidth));
    for (int32_t i = 0; i < count; ++i)
    {
        // Picks the newest `count` samples, oldest on the left. With 1,000 samples and 960 bars
        // the first one drawn is index 40.
        const float value = SampleAt(SampleCount() - count + i);
        // Longer frames are cut off at the graph's top. With a displayed rate of 60, a sample of
        // 1/120 s fills half the height and one of 1/30 s all of it.
        const float top = std::min(value / full, 1.0f) * graphHeight;
        const float x0 = static_cast<float>(i) * kBarWidth / width;
        const float x1 = (static_cast<float>(i) + 1.0f) * kBarWidth / width;
        const float y1 = top / height;
        // Two triangles that share the diagonal from bottom left to top right make up the bar's
        // rectangle.
        KemraEngine::GL::Vertex3(x0, 0.0f, 0.0f);
        KemraEngine::GL::Vertex3(x1, 0.0f, 0.0f);
        KemraEngine::GL::Vertex3(x1, y1, 0.0f);
        KemraEngine::GL::Vertex3(x0, 0.0f, 0.0f);
        KemraEngine::GL::Vertex3(x1, y1, 0.0f);
        KemraEngine::GL::Vertex3(x0, y1, 0.0f);
    }
    KemraEngine::GL::End();
    KemraEngine::GL::PopMatrix();
}

namespace
{
using namespace covane;

constexpr MethodDef kMessengerMethods[] = {COVANE_METHOD(DebugKeyMessenger, Update, kMethodPrivate)};
KEMRA_GAME_CLASS(DebugKeyMessengerClass, WithMethods(Game::DeclareGameClass("DebugKeyMessenger",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(DebugKeyMessenger)), kMessengerMethods))
constexpr MethodDef kMessengerBMethods[] = {COVANE_METHOD(DebugKeyMessengerB, Update, kMethodPrivate)};
KEMRA_GAME_CLASS(DebugKeyMessengerBClass, WithMethods(Game::DeclareGameClass("DebugKeyMessengerB",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(DebugKeyMessengerB)), kMessengerBMethods))
KEMRA_GAME_CLASS(DebugKeyStubClass, Game::DeclareGameClass("DebugKeyStub", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DebugKeyStub)))
constexpr MethodDef kBillboardMethods[] = {COVANE_METHOD(Billboard, LateUpdate, kMethodPrivate)};
KEMRA_GAME_CLASS(BillboardClass, WithMethods(Game::DeclareGameClass("Billboard", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(Billboard)), kBillboardMethods))

constexpr FieldDef kLimiterFields[] = {
    COVANE_FIELD(FrameRateLimiter, limitEnabled, kFieldPublic),
    COVANE_FIELD(FrameRateLimiter, lastFrameTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateLimiter, frameInterval, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateLimiter, now, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateLimiter, elapsed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateLimiter, targetFrameRate, kFieldPublic),
    COVANE_FIELD(FrameRateLimiter, sleptMilliseconds, kFieldPublic | kFieldNotSerialized),
};
// SleepFor has no entry here; Update calls it directly from C++.
constexpr MethodDef kLimiterMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FrameRateLimiter::Construct, kMethodPublic),
    COVANE_METHOD(FrameRateLimiter, Start, kMethodPrivate),
    COVANE_METHOD(FrameRateLimiter, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(FrameRateLimiterClass, With(Game::DeclareGameClass("FrameRateLimiter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(FrameRateLimiter)), kLimiterFields, kLimiterMethods))

constexpr FieldDef kDisplayFields[] = {
    COVANE_FIELD_TYPED(FrameRateDisplay, samples, "System.Collections.Generic.List`1<System.Single>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateDisplay, graphHeight, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(FrameRateDisplay, displayFrameRate, kFieldPublic),
    COVANE_FIELD(FrameRateDisplay, maximumDelta, kFieldPublic),
    COVANE_FIELD(FrameRateDisplay, lineMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(FrameRateDisplay, Instance, kFieldPublic),
};
// Awake is listed although its body is in the header, since the table needs an entry for it too.
constexpr MethodDef kDisplayMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FrameRateDisplay::Construct, kMethodPublic),
    COVANE_METHOD(FrameRateDisplay, Awake, kMethodPrivate),
    COVANE_METHOD(FrameRateDisplay, Start, kMethodPrivate),
    COVANE_METHOD(FrameRateDisplay, AddSample, kMethodPublic),
    COVANE_METHOD(FrameRateDisplay, OnPostRender, kMethodPrivate),
};
KEMRA_GAME_CLASS(FrameRateDisplayClass, With(Game::DeclareGameClass("FrameRateDisplay", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(FrameRateDisplay)), kDisplayFields, kDisplayMethods))
}
