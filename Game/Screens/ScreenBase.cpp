/*
 * Gives screens their shared behaviour: showing and hiding, opening from another screen and going
 * back to it, fading and sliding in. Steps that a derived screen may replace are run through the
 * Call methods, which dispatch on the script class's virtual slots. Awake collects the panels that
 * the fades later switch off and on, so it has to run first. Fades and slides clear the panel's
 * widgetsAreStatic flag before anything moves or changes colour; it is set again only after the
 * wait for the animation.
 */
#include "Game/Screens/ScreenBase.h"

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UiTools.h"

ScreenBase* ScreenBase::heldScreen = nullptr;

namespace
{
using Game::FindScriptMethod;

// The parameter count tells overloads apart: "Open" with 0 finds the plain opening, with 1 the
// opening that takes the screen it came from. Callers keep the result in a function static, so
// each slot is looked up once.
const covane::Method* SlotMethod(const char* name, int32_t paramCount)
{
    return FindScriptMethod(ScreenBase::kScriptTypeName, name, paramCount);
}

// A missing or destroyed audio helper counts as not interrupted.
bool AudioInterrupted()
{
    return Game::IsLive(AudioHelper::Instance) && AudioHelper::Instance->interrupted;
}

KemraEngine::Color TransparentBlack()
{
    return Game::MakeColor(0.0f, 0.0f, 0.0f, 0.0f);
}

KemraEngine::Color OpaqueWhite()
{
    return Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// The panels nested in the screen (active ones), its own panel left out.
covane::Array* NestedPanels(ScreenBase* screen)
{
    // The array is compacted in place: `kept` never runs ahead of `i`, so no entry is overwritten
    // before it is read. With panels [A, own, B] it becomes [A, B, B] with `kept` at 2, and the
    // first two are then copied into an array of the exact length.
    covane::Array* all = screen->GetComponentsInChildren<UIPanel>(false);
    const size_t count = covane::ArrayLength(all);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (covane::ArrayGetObject(all, i) != screen->panel.Get())
            covane::ArraySetObject(all, kept++, covane::ArrayGetObject(all, i));
    covane::Array* nested = covane::ArrayNew(covane::ClassFromFullName(UIPanel::kScriptTypeName), kept);
    for (size_t i = 0; i < kept; ++i)
        covane::ArraySetObject(nested, i, covane::ArrayGetObject(all, i));
    return nested;
}
}

void ScreenBase::Awake()
{
    panel = GetComponent<UIPanel>();
    childBehaviours = NestedPanels(this);
}

// Awake has to come before the hiding: the nested panel search takes active panels only, and would
// miss those of a screen already switched off.
void ScreenBase::AwakeHidden()
{
    Awake();
    CallHide();
}

void ScreenBase::ShowFrom(ScreenBase* from)
{
    OpenFrom(from);
    CallShow();
}

void ScreenBase::Show()
{
    UiTools::SetActive(get_gameObject(), true);
}

void ScreenBase::Hide()
{
    UiTools::SetActive(get_gameObject(), false);
}

// Opens again with the `previous` it already holds, so coming back to this screen keeps its own
// way back.
void ScreenBase::Reopen()
{
    if (panel)
        panel->widgetsAreStatic = false;
    CallOpenFrom(previous);
}

void ScreenBase::GoHome()
{
    if (!Game::IsLive(MainMenuScreen::Instance))
    {
        Game::LogDebug("ScreenBase: no main menu to go home to");
        return;
    }
    MainMenuScreen::Instance->CallOpen();
}

// Runs the Show of the screen's actual script class. Calling Show directly from here would run
// this class's body even when a derived screen has its own.
void ScreenBase::CallShow()
{
    static const covane::Method* method = SlotMethod("Show", 0);
    Game::CallVirtual(this, method, nullptr);
}

void ScreenBase::CallHide()
{
    static const covane::Method* method = SlotMethod("Hide", 0);
    Game::CallVirtual(this, method, nullptr);
}

void ScreenBase::CallOpen()
{
    static const covane::Method* method = SlotMethod("Open", 0);
    Game::CallVirtual(this, method, nullptr);
}

void ScreenBase::CallReopen()
{
    static const covane::Method* method = SlotMethod("Reopen", 0);
    Game::CallVirtual(this, method, nullptr);
}

void ScreenBase::CallOpenFrom(ScreenBase* from)
{
    static const covane::Method* method = SlotMethod("Open", 1);
    // An object argument is passed as the reference itself, not as the address of the variable
    // holding it.
    void* args[] = {from};
    Game::CallVirtual(this, method, args);
}

void ScreenBase::CallGoHome()
{
    static const covane::Method* method = SlotMethod("GoHome", 0);
    Game::CallVirtual(this, method, nullptr);
}

// Sets the screen's own panel and the nested ones recorded by Awake to the same state, so a nested
// panel switched off separately comes back on with the rest. Nested panels destroyed since then
// are skipped.
void ScreenBase::SetPanelsEnabled(bool enabled)
{
    if (panel)
        panel->set_enabled(enabled);
    else
        Game::LogDebug("ScreenBase: the screen has no panel");
    for (size_t i = 0; i < covane::ArrayLength(childBehaviours); ++i)
    {
        auto* child = static_cast<KemraEngine::Behaviour*>(covane::ArrayGetObject(childBehaviours, i));
        if (Game::IsLive(child))
            child->set_enabled(enabled);
    }
}

void ScreenBase::FadeInOver(float delay, float duration)
{
    // The panels go off before the screen is shown, so its widgets aren't drawn in their old
    // colours during the delay. FadeRoutine switches them on again once the starting colour is set
    // and the delay is over.
    DisablePanels();
    CallShow();
    Game::StartCoroutine(this, DelayRoutine(TransparentBlack(), OpaqueWhite(), delay, duration));
}

void ScreenBase::FadeOutOver(float delay, float duration)
{
    Game::StartCoroutine(this, DelayRoutine(OpaqueWhite(), TransparentBlack(), delay, duration));
}

// Hides this screen first, then reopens the one it came from. When that one is gone or was never
// set, the main menu opens instead.
void ScreenBase::Back()
{
    CallHide();
    if (Game::IsLive(previous))
        previous->CallReopen();
    else
        CallGoHome();
}

covane::CoroutineEnumerator* ScreenBase::DelayRoutine(KemraEngine::Color from, KemraEngine::Color to, float delay,
    float duration)
{
    // Stricter than the check between steps: the fade doesn't begin until an audio helper exists
    // and is not interrupted.
    while (!Game::IsLive(AudioHelper::Instance) || AudioHelper::Instance->interrupted)
        co_yield Game::WaitEndOfFrame();
    // The fade is stepped by hand instead of being started as its own coroutine, which leaves room
    // for the interruption check between its steps. With a delay above 0 it yields twice, after
    // setting the colours and after starting the tweens; without one, only the second time.
    covane::CoroutineEnumerator* fade = FadeRoutine(from, to, delay, duration);
    while (fade->MoveNext())
    {
        co_yield fade->get_Current();
        // Held before the next step starts, so that an interruption during
        // the delay keeps the screen as it was. A lost audio helper no
        // longer holds the fade.
        while (AudioInterrupted())
            co_yield Game::WaitEndOfFrame();
    }
}

covane::CoroutineEnumerator* ScreenBase::FadeRoutine(KemraEngine::Color from, KemraEngine::Color to, float delay,
    float duration)
{
    if (panel)
        panel->widgetsAreStatic = false;
    covane::Array* fadeWidgets = GetComponentsInChildren<UIWidget>(false);
    for (size_t i = 0; i < covane::ArrayLength(fadeWidgets); ++i)
        static_cast<UIWidget*>(covane::ArrayGetObject(fadeWidgets, i))->SetColor(from);
    covane::Array* tintedWidgets = GetComponentsInChildren<UILabel>(false);
    // A delay of 0 or less skips the yield, so the tweens start in the same step that set the
    // colours.
    if (delay > 0.0f)
        co_yield Game::WaitSeconds(delay);

    EnablePanels();
    for (size_t i = 0; i < covane::ArrayLength(fadeWidgets); ++i)
    {
        // The widgets were collected before the delay, and one may have been destroyed during it.
        auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(fadeWidgets, i));
        if (Game::IsLive(widget))
            TweenColor::Begin(widget->get_gameObject(), duration, to);
    }
    for (size_t i = 0; i < covane::ArrayLength(tintedWidgets); ++i)
    {
        auto* label = static_cast<UILabel*>(covane::ArrayGetObject(tintedWidgets, i));
        if (!Game::IsLive(label))
            continue;
        const KemraEngine::Color current = label->GetColor();
        label->SetColor(Game::MakeColor(current.r, current.g, current.b, 0.0f));
        UITweener::Begin<TweenColor>(label->get_gameObject(), duration);
    }
    // The tweens run on their own; this wait keeps the panel following its widgets until they end.
    // With a delay of 0.5 and a duration of 1, the flag is set again about 1.5 seconds after the
    // start.
    co_yield Game::WaitSeconds(duration);

    if (panel)
        panel->widgetsAreStatic = true;
}

covane::Object* ScreenBase::SlideWindowIn(KemraEngine::GameObject* window)
{
    CallShow();
    return SlideWindow(window);
}

// Puts the window at its starting height and tweens it to height 0 at the same depth. The result
// is a wait that the calling coroutine has to yield; the method itself returns at once. Sound and
// wait are the same when there is no window.
covane::Object* ScreenBase::SlideWindow(KemraEngine::GameObject* window)
{
    // A screen that ended its last slide with static widgets would slide
    // unseen when it opens again: its panel would never look at the window's
    // moves, and the window would stay drawn where the slide began.
    if (panel)
        panel->widgetsAreStatic = false;
    if (Game::IsLive(window))
    {
        auto* transform = static_cast<KemraEngine::Transform*>(window->get_transform());
        transform->set_localPosition(KemraEngine::Vector3(0.0f, kSlideStartHeight, kSlideDepth));
        TweenPosition* tween =
            TweenPosition::Begin(window, kSlideSeconds, KemraEngine::Vector3(0.0f, 0.0f, kSlideDepth));
        tween->easing = UITweener::kEaseIn;
    }
    else
    {
        Game::LogDebug("ScreenBase: the screen has no window to slide in");
    }
    AudioController::PlayEffectIfPresent(AudioController::kSlideInEffect);
    return Game::WaitSeconds(kSlideSettleSeconds);
}

covane::CoroutineEnumerator* ScreenBase::SlideInThenLog(KemraEngine::GameObject* window, const char* shownEvent,
    bool staticAfter)
{
    // The screen is shown and the slide started before this yield, and the rest runs once the wait
    // is over, so the event is logged after the window has had its time to settle.
    co_yield SlideWindowIn(window);
    if (staticAfter && panel)
        panel->widgetsAreStatic = true;
    AnalyticsTracker::LogButtonEvent(covane::StringNew(shownEvent), covane::StringNew(""));
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// The panel array's C++ type doesn't name its elements, so the script type is given as text. The
// nested panels and `previous` are left out of serialization, as they are set at run time.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ScreenBase, panel, kFieldPublic),
    COVANE_FIELD_TYPED(ScreenBase, childBehaviours, "UIPanel[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ScreenBase, previous, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(ScreenBase, heldScreen, kFieldPublic),
};
// The names and parameter counts here are what SlotMethod searches for. Renaming an entry or
// changing its parameters means changing the matching Call method too.
constexpr MethodDef kMethods[] = {
    // The virtual slots, in order.
    COVANE_METHOD(ScreenBase, Awake, kVirtual),
    COVANE_METHOD(ScreenBase, Start, kVirtual),
    COVANE_METHOD(ScreenBase, Show, kVirtual),
    COVANE_METHOD(ScreenBase, Hide, kVirtual),
    COVANE_METHOD_NAMED("Open", &ScreenBase::Open, kVirtual),
    COVANE_METHOD(ScreenBase, Reopen, kVirtual),
    COVANE_METHOD_NAMED("Open", &ScreenBase::OpenFrom, kVirtual),
    COVANE_METHOD(ScreenBase, GoHome, kVirtual),
    COVANE_METHOD(ScreenBase, EnablePanels, kMethodPublic),
    COVANE_METHOD(ScreenBase, DisablePanels, kMethodPublic),
    COVANE_METHOD_NAMED("FadeIn", &ScreenBase::FadeIn, kMethodPublic),
    COVANE_METHOD_NAMED("FadeIn", &ScreenBase::FadeInAfter, kMethodPublic),
    COVANE_METHOD_NAMED("FadeIn", &ScreenBase::FadeInOver, kMethodPublic),
    COVANE_METHOD_NAMED("FadeOut", &ScreenBase::FadeOut, kMethodPublic),
    COVANE_METHOD_NAMED("FadeOut", &ScreenBase::FadeOutAfter, kMethodPublic),
    COVANE_METHOD_NAMED("FadeOut", &ScreenBase::FadeOutOver, kMethodPublic),
    COVANE_METHOD(ScreenBase, OpenWithoutPrevious, kMethodPublic),
    COVANE_METHOD(ScreenBase, Back, kMethodPublic),
    COVANE_METHOD(ScreenBase, DelayRoutine, kMethodPrivate),
    COVANE_METHOD(ScreenBase, FadeRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(ScreenBaseClass, With(Game::DeclareGameClass("ScreenBase", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ScreenBase)), kFields, kMethods))
}
