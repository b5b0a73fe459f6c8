/*
 * Runs the pause screen over a run and the buttons that lock the run's input. OpenFrom pauses the
 * run controller and starts the slide-in routine, which stops the music, fills the labels and the
 * objective item, and saves at the end. Resume undoes the pause, while restart and leave first
 * pass through a question whose confirming answer calls a method here by name. The run, player,
 * audio and dialog objects are reached through static instances and tested for being live before
 * use.
 */
#include "Game/Screens/PauseScreen.h"

#include <cmath>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileRecords.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectiveListItem.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Screens/UiHelper.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UiTools.h"

PauseScreen* PauseScreen::Instance = nullptr;
ScreenAction* PauseScreen::keepRestartAction = nullptr;
ScreenAction* PauseScreen::keepLeaveAction = nullptr;

namespace
{
// Callers must test the result: null means no live controller, which is also logged.
RunController* LiveRun()
{
    if (!Game::IsLive(RunController::Instance))
        Game::LogDebug("PauseScreen: no run controller");
    return Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
}

bool AudioInterrupted()
{
    // Without an audio helper the answer is false, so LeaveRoutine() does not wait for an
    // interruption that nothing could end.
    return Game::IsLive(AudioHelper::Instance) && AudioHelper::Instance->interrupted;
}

// Shared by both questions. `keep` is a reference to the caller's static field, so each question
// creates its declining action once and uses it again. The confirming action is made new for each
// question and calls the method named by `confirmed`.
void Ask(PauseScreen* screen, ScreenAction*& keep, const char* confirmed, const char* title, const char* message,
    const char* no, const char* yes)
{
    if (!Game::IsLive(UiHelper::Instance))
    {
        Game::LogDebug("PauseScreen: no dialog to ask with");
        return;
    }
    if (keep == nullptr)
        keep = ScreenAction::New(screen, "KeepPaused");
    UiHelper::Instance->ShowQuestion(ScreenText::Localized(title), ScreenText::Localized(message),
        ScreenText::Localized(no), ScreenText::Localized(yes), keep, ScreenAction::New(screen, confirmed), true);
}
}

void PauseScreen::Awake()
{
    ScreenBase::Awake();
    Instance = this;
    CallHide();
    // Without a prefab objectiveItem stays empty, and FillObjective() then does nothing.
    if (!objectivePrefab)
        return;
    KemraEngine::GameObject* made = UiTools::AddChildOf(
        objectiveParent ? objectiveParent->get_gameObject() : nullptr, objectivePrefab.Get());
    objectiveItem = made->GetComponent<ObjectiveListItem>();
    if (!objectiveItem)
        Game::LogDebug("PauseScreen: the objective prefab has no objective list item");
    // The new item stays hidden until FillObjective() has an objective to show in it.
    made->SetActiveRecursively(false);
}

void PauseScreen::Start()
{
    // Start runs on the first frame the screen is active, which is the frame
    // after its first opening: hiding then would close that opening at once.
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    if (run == nullptr || !run->IsPaused())
        CallHide();
}

void PauseScreen::Open()
{
    MiniGameController* game = MiniGameController::Instance;
    // The pause screen does not open while the mini game's object is active or the game is not
    // idle. With no live mini game the test passes.
    if (Game::IsLive(game) && (game->get_gameObject()->get_active() || !game->IsIdle()))
        return;
    EnablePanels();
    ScreenBase::Open();
}

void PauseScreen::OpenFrom(ScreenBase* from)
{
    RunController* run = LiveRun();
    // A run that is already paused ends the call here, so a second opening neither pauses again
    // nor restarts the slide.
    if (run == nullptr || run->IsPaused())
        return;
    // Pausing comes before showing: Start() hides the screen again unless the controller reports a
    // paused run.
    run->Pause();
    // The base OpenFrom is not called here, so the screen to return to is stored by hand.
    previous = from;
    CallShow();
    Game::StartCoroutine(this, SlideInRoutine());
}

covane::CoroutineEnumerator* PauseScreen::SlideInRoutine()
{
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->StopMusic();
    CallShow();
    // Filled before the slide, so the window already carries its numbers while it moves in.
    FillStats();
    co_yield SlideWindow(window.Get());
    // Set only after the slide has been waited for, because the widgets are moving until then.
    if (panel)
        panel->widgetsAreStatic = true;
    // The controller is looked up again, since it may have gone during the slide. Saving last
    // keeps that work out of the animation.
    if (RunController* run = LiveRun())
        run->SaveIfDirty();
}

void PauseScreen::FillStats()
{
    RunController* run = LiveRun();
    PlayerCharacter* player = Game::IsLive(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
    // Both objects are needed. If one is missing the labels keep their former text, and the
    // objective is not refreshed either.
    if (run == nullptr || player == nullptr)
    {
        Game::LogDebug("PauseScreen: no run or player to fill the statistics from");
        return;
    }
    ScreenText::SetNumber(scoreLabel.Get(), player->GetRunScore());
    // Rounded up to a whole number: a distance of 120.2 is shown as 121.
    ScreenText::SetPrefixedNumber(distanceLabel.Get(), kDistanceTextKey, static_cast<int64_t>(std::ceil(run->distance)));
    ScreenText::SetNumber(statLabel.Get(), player->GetRunDistance());
    ScreenText::SetPrefixedNumber(bonusLabel.Get(), kBonusTextKey, player->GetBonusValue());
    ScreenText::SetNumber(statDLabel.Get(), player->GetRunValueD());

    FillObjective();
}

// Goes from the current profile to its next objective, and from that objective's id to its
// definition. A gap anywhere on the way, be it no store, no objective left or an unknown id, hides
// the item.
void PauseScreen::FillObjective()
{
    if (!objectiveItem)
        return;
    KemraEngine::GameObject* item = objectiveItem->get_gameObject();
    ProfileStore* store = Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance : nullptr;
    ObjectiveDefinition* current =
        store != nullptr ? store->GetNextObjective(ProfileSelection::GetCurrentProfileId()) : nullptr;
    // A non-null `current` can only have come from the store, so the store needs no second test
    // here.
    ObjectiveDefinition* definition = current != nullptr ? store->FindObjectiveDefinition(current->objectiveId) : nullptr;
    if (definition == nullptr)
    {
        item->SetActiveRecursively(false);
        return;
    }
    // Puts the item at its parent's origin before it is shown.
    static_cast<KemraEngine::Transform*>(objectiveItem->get_transform())
        ->set_localPosition(KemraEngine::Vector3(0.0f, 0.0f, 0.0f));
    UiTools::SetActive(item, true);
    objectiveItem->Setup(definition, false, ObjectiveSprite(definition->objectiveId), false);
}

covane::String* PauseScreen::ObjectiveSprite(int32_t objectiveId)
{
    if (Game::IsLive(ObjectivesScreen::Instance))
        return ObjectivesScreen::Instance->LevelSpriteFor(objectiveId);
    // Without the objectives screen the item keeps the sprite its prefab shows.
    Game::LogDebug("PauseScreen: no objectives screen to name the objective's sprite");
    // An item without an icon yields an empty text.
    return objectiveItem->icon ? objectiveItem->icon->GetSpriteName() : covane::StringNew("");
}

void PauseScreen::Resume()
{
    RunController* run = LiveRun();
    if (Game::IsLive(AudioController::Instance))
    {
        AudioController* audio = AudioController::Instance;
        // The run music plays only for a live run with altMode set. Otherwise, also without a run,
        // the menu music plays, which replaces the silence left by SlideInRoutine().
        if (run != nullptr && run->altMode)
            audio->PlayRunMusic();
        else
            audio->PlayMenuMusic();
        audio->ResetPitch(true);
    }
    // The screen is hidden before play goes on, and it is hidden even when there is no run to
    // resume.
    CallHide();
    if (run != nullptr)
        run->ResumePlay();
}

void PauseScreen::AskRestart()
{
    // "Restart" is the registered name of the method the confirming answer calls, so renaming the
    // method means changing this text too.
    Ask(this, keepRestartAction, "Restart", kRestartTitleKey, kRestartMessageKey, kRestartNoKey, kRestartYesKey);
}

void PauseScreen::AskLeave()
{
    // The confirming answer calls StartLeave(), not the coroutine itself, because the coroutine
    // has to be started on another object.
    Ask(this, keepLeaveAction, "StartLeave", kLeaveTitleKey, kLeaveMessageKey, kLeaveNoKey, kLeaveYesKey);
}

void PauseScreen::Restart()
{
    // Hidden first, so the screen closes even when no controller is found and the method ends
    // early.
    CallHide();
    RunController* run = LiveRun();
    if (run == nullptr)
        return;
    // The tutorial is reset before the run restarts, so the new run begins from the reset state.
    run->ResetTutorial();
    run->RestartRun(true);
    // The player hides again, as it was before its run showed it.
    if (Game::IsLive(PlayerCharacter::Instance))
        PlayerCharacter::Instance->CallSetVisible(false);
}

void PauseScreen::StartLeave()
{
    // Hiding the screen deactivates it, which stops its own coroutines: the
    // leave runs on the run controller, which stays active.
    if (RunController* run = LiveRun())
        Game::StartCoroutine(run, LeaveRoutine());
}

covane::CoroutineEnumerator* PauseScreen::LeaveRoutine()
{
    // Remembered before the loop, because once the loop ends the interruption is over and could no
    // longer be detected.
    const bool wasInterrupted = AudioInterrupted();
    // Checks again at the end of each frame. The pause screen stays visible for as long as the
    // audio is interrupted.
    while (AudioInterrupted())
        co_yield Game::WaitEndOfFrame();
    CallHide();
    // The extra half second applies only after an interruption; otherwise the run is reset right
    // after the hide.
    if (wasInterrupted)
        co_yield Game::WaitSeconds(kLeaveDelaySeconds);
    // Looked up only now, since the controller may have changed during the waits above.
    if (RunController* run = LiveRun())
    {
        run->ResetTutorial();
        run->ResetRun(false, false);
    }
}

// A press locks the input and a release unlocks it, because the event's own flag is passed on.
// Both controllers are told, and each one may be absent.
void InputLockButton::OnPress(bool isPressed)
{
    UIButtonMessage::OnPress(isPressed);
    if (Game::IsLive(TouchTiltInput::Instance))
        TouchTiltInput::Instance->SetInputLock(isPressed);
    if (Game::IsLive(KeyMouseInput::Instance))
        KeyMouseInput::Instance->SetInputLock(isPressed);
}

// Locks again after a click. Nothing in this class clears that lock until a later release reports
// false.
void InputLockButton::OnClick()
{
    UIButtonMessage::OnClick();
    if (Game::IsLive(TouchTiltInput::Instance))
        TouchTiltInput::Instance->SetInputLock(true);
    if (Game::IsLive(KeyMouseInput::Instance))
        KeyMouseInput::Instance->SetInputLock(true);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// objectiveItem is left out of serialization because Awake() creates it anew from the prefab.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(PauseScreen, window, kFieldPublic),
    COVANE_FIELD(PauseScreen, scoreLabel, kFieldPublic),
    COVANE_FIELD(PauseScreen, distanceLabel, kFieldPublic),
    COVANE_FIELD(PauseScreen, statLabel, kFieldPublic),
    COVANE_FIELD(PauseScreen, bonusLabel, kFieldPublic),
    COVANE_FIELD(PauseScreen, statDLabel, kFieldPublic),
    COVANE_FIELD(PauseScreen, objectiveParent, kFieldPublic),
    COVANE_FIELD(PauseScreen, objectivePrefab, kFieldPublic),
    COVANE_FIELD(PauseScreen, objectiveItem, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(PauseScreen, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(PauseScreen, keepRestartAction, kFieldPrivate),
    COVANE_STATIC_FIELD(PauseScreen, keepLeaveAction, kFieldPrivate),
};
// Restart, StartLeave and KeepPaused are called through actions that hold only their names, so
// they must stay listed here even though two of them are private.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PauseScreen, Awake, kVirtual),
    COVANE_METHOD(PauseScreen, Start, kVirtual),
    COVANE_METHOD_NAMED("Open", &PauseScreen::Open, kVirtual),
    COVANE_METHOD_NAMED("Open", &PauseScreen::OpenFrom, kVirtual),
    COVANE_METHOD(PauseScreen, FillStats, kMethodPublic),
    COVANE_METHOD(PauseScreen, FillObjective, kMethodPrivate),
    COVANE_METHOD(PauseScreen, ObjectiveSprite, kMethodPrivate),
    COVANE_METHOD(PauseScreen, Resume, kMethodPublic),
    COVANE_METHOD(PauseScreen, OnRestartButton, kMethodPublic),
    COVANE_METHOD(PauseScreen, AskRestart, kMethodPublic),
    COVANE_METHOD(PauseScreen, Restart, kMethodPublic),
    COVANE_METHOD(PauseScreen, AskLeave, kMethodPublic),
    COVANE_METHOD(PauseScreen, StartLeave, kMethodPrivate),
    COVANE_METHOD(PauseScreen, KeepPaused, kMethodPrivate),
    COVANE_METHOD(PauseScreen, SlideInRoutine, kMethodPrivate),
    COVANE_METHOD(PauseScreen, LeaveRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(PauseScreenClass, With(Game::DeclareGameClass("PauseScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(PauseScreen)), kFields, kMethods))

constexpr MethodDef kLockMethods[] = {
    COVANE_METHOD(InputLockButton, OnPress, kMethodPublic),
    COVANE_METHOD(InputLockButton, OnClick, kMethodPublic),
};
KEMRA_GAME_CLASS(InputLockButtonClass, WithMethods(Game::DeclareGameClass("InputLockButton", "UIButtonMessage2",
    kTypePublic | kTypeSerializable, sizeof(InputLockButton)), kLockMethods))
}
