/*
 * Runs one item offer from activation to use or timeout. Refresh, called on every enable, reads
 * the current profile's item counts, decides whether the object stays active and where it sits,
 * and clears armed. Update then waits for the resume countdown, arms the button once and runs down
 * timeLeft, while OnClick accepts a tap only when armed and ends the offer for this button and its
 * partner.
 */
#include "Game/Screens/ItemUseButton.h"

#include "Game/GameTime.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"

namespace
{
// Searches with false first and repeats with true only when that gives no live object. The second
// result is returned unchecked, so callers still have to test it.
template<class T>
T* FirstInChildren(KemraEngine::Component* owner)
{
    T* found = owner->GetComponentInChildren<T>(false);
    return Game::IsLive(found) ? found : owner->GetComponentInChildren<T>(true);
}
}

void ItemUseButton::Awake()
{
    tween = FirstInChildren<UITweener>(this);
    icon = FirstInChildren<UISprite>(this);
}

// The assigned reference wins over the shared Instance. The result is null when neither is there,
// so each caller checks it before use.
RunController* ItemUseButton::Run()
{
    if (runController)
        return runController.Get();
    return Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
}

ProfileStore* ItemUseButton::Store()
{
    if (profileStore)
        return profileStore.Get();
    return Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance : nullptr;
}

void ItemUseButton::Refresh()
{
    itemType = isSecondKind ? 2 : 1;
    if (icon)
        icon->SetColor(KemraEngine::Color::get_white());
    if (tween)
        tween->set_enabled(false);
    ProfileStore* store = Store();
    const int32_t profile = ProfileSelection::GetCurrentProfileId();
    const int32_t firstCount = store != nullptr ? store->GetItemCount(profile, 1) : 0;
    const int32_t secondCount = store != nullptr ? store->GetItemCount(profile, 2) : 0;
    RunController* run = Run();
    // A running tutorial forces the count to 0, which hides the button below. Otherwise a
    // second-kind button with counts 3 and 1 gets 1, and a missing run controller does not count
    // as a tutorial.
    count = run != nullptr && run->tutorial ? 0 : (itemType == 2 ? secondCount : firstCount);
    if (count <= 0)
    {
        get_gameObject()->set_active(false);
        if (icon)
            icon->set_enabled(false);
        return;
    }
    get_gameObject()->set_active(true);
    if (icon)
        icon->set_enabled(true);
    // With counts 2 and 0 the only button sits in the middle at 0. With 2 and 1 the first kind
    // goes to -127 and the second to 127.
    const float x = firstCount == 0 || secondCount == 0 ? 0.0f : (itemType == 1 ? -kSideOffset : kSideOffset);
    static_cast<KemraEngine::Transform*>(get_transform())->set_localPosition(KemraEngine::Vector3(x, 0.0f, 0.0f));
    if (icon)
        icon->SetColor(Game::MakeColor(0.0f, 0.0f, 0.0f, 0.0f));
    armed = false;
}

void ItemUseButton::Update()
{
    RunController* run = Run();
    // While the countdown runs, neither the tween nor timeLeft starts. Once it is over this block
    // runs a single time, until Refresh clears armed again.
    if (!armed)
    {
        if (run != nullptr && run->resumeCountdown)
            return;
        armed = true;
        if (tween)
        {
            tween->Reset();
            tween->Play(true);
        }
        timeLeft = kOfferSeconds;
    }
    // Returning before the subtraction freezes the offer: a button halted with 2 seconds left
    // still has 2 seconds when the run goes on.
    if (run != nullptr && (run->IsHalted() || run->downBranch))
    {
        if (tween)
            tween->SetActiveFlag();
        return;
    }
    if (tween)
        tween->ClearActiveFlag();
    timeLeft -= Game::GameTime::GetSmoothDeltaTime();
    if (timeLeft <= 0.0f)
        UiTools::SetActive(get_gameObject(), false);
}

void ItemUseButton::OnClick()
{
    RunController* run = Run();
    if (!armed || run == nullptr || run->IsHalted() || run->downBranch)
        return;
    if (isSecondKind)
        run->UseItemB();
    else
        run->UseItemA();
    // Using one item withdraws both offers, so the partner has to be hidden here too; it may be
    // unset on a button that stands alone.
    UiTools::SetActive(get_gameObject(), false);
    if (partner)
        UiTools::SetActive(partner->get_gameObject(), false);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ItemUseButton, partner, kFieldPublic),
    COVANE_FIELD(ItemUseButton, isSecondKind, kFieldPublic),
    COVANE_FIELD(ItemUseButton, unused, kFieldPublic),
    COVANE_FIELD(ItemUseButton, runController, kFieldPublic),
    COVANE_FIELD(ItemUseButton, profileStore, kFieldPublic),
    COVANE_FIELD_TYPED(ItemUseButton, profileSelection, "ProfileSelection", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemUseButton, itemType, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemUseButton, icon, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemUseButton, armed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemUseButton, timeLeft, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemUseButton, count, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemUseButton, tween, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ItemUseButton, Awake, kMethodPrivate),
    COVANE_METHOD(ItemUseButton, OnEnable, kMethodPrivate),
    COVANE_METHOD(ItemUseButton, Refresh, kMethodPublic),
    COVANE_METHOD(ItemUseButton, Update, kMethodPrivate),
    COVANE_METHOD(ItemUseButton, OnClick, kMethodPublic),
};
KEMRA_GAME_CLASS(ItemUseButtonClass, With(Game::DeclareGameClass("ItemUseButton", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ItemUseButton)), kFields, kMethods))
}
