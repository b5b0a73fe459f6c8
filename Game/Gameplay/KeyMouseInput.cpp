/*
 * Turns keyboard and mouse state into the run's input once a frame. Update calls UpdateRequests,
 * then, unless input is locked, looks for a turn piece near the player and hands it to PlainKeys
 * or HeldKeys, which raise turn, jump and special-move requests and may start a dodge. A request
 * is a flag plus a time that goes back to zero when the flag is raised. KeySteer maintains the
 * steer value that ReadTilt returns. Start leaves the component disabled, so Update does its work
 * only after something enables it.
 */
#include "Game/Gameplay/KeyMouseInput.h"

#include <algorithm>
#include <cstdio>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/RunSnapshot.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"

using KemraEngine::Input;
using KemraEngine::KeyCode;

KeyMouseInput* KeyMouseInput::Instance = nullptr;

namespace
{
bool Down(KeyCode key)
{
    return Input::GetKeyDown(key);
}

bool Held(KeyCode key)
{
    return Input::GetKey(key);
}

bool SidewaysKeyDown(bool right)
{
    return right ? Down(KeyCode::RightArrow) || Down(KeyCode::D) : Down(KeyCode::LeftArrow) || Down(KeyCode::A);
}

bool ShiftHeld()
{
    return Held(KeyCode::LeftShift) || Held(KeyCode::RightShift);
}

// Callers use the reference without a check, so a missing or dead run has to end in
// RaiseNullReference, which must not return here. Player relies on the same rule.
RunController& Run()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    return *run;
}

PlayerCharacter& Player()
{
    PlayerCharacter* player = Run().GetPlayer();
    if (player == nullptr)
        Game::RaiseNullReference();
    return *player;
}

void LogSpawnSettings()
{
#ifndef NDEBUG
    char line[256];
    std::snprintf(line, sizeof line, "Spawn settings: chances bonus %g shield %g magnet %g boost %g charge %g",
        SectionGenerator::spawnChanceBonus, SectionGenerator::spawnChanceShield, SectionGenerator::spawnChanceMagnet,
        SectionGenerator::spawnChanceBoost, SectionGenerator::spawnChanceCharge);
    KemraEngine::Debug::Log(covane::StringNew(line));
#endif
}
}

void KeyMouseInput::Construct()
{
    steerReturnRate = 1.0f;
    steerRate = 1.0f;
    holdVariant = true;
}

// Construct sets holdVariant to true but Start clears it, so PlainKeys and KeySteer handle the
// keys unless the flag is set again after Start.
void KeyMouseInput::Start()
{
    Instance = this;
    SetInputLock(false);
    set_enabled(false);
    holdVariant = false;
}

void KeyMouseInput::Update()
{
    RunController& run = Run();
    if (run.intro)
        return MouseClick();
    UpdateRequests();
    // A lock stops the debug keys, the requests and the steering, while clicks still get through.
    if (inputLocked)
        return MouseClick();
    PlayerCharacter& player = Player();
    // With no current section the piece stays null, which both key handlers treat as no turn
    // nearby.
    SectionGenerator* piece = nullptr;
    if (run.currentSection)
        piece = run.currentSection->FindSectionNear(player.OwnTransform()->get_position(), kTurnSearchRadius,
            run.heading, true, TouchTiltInput::kTurnSearchDepth);
    DebugKeys();
    if (holdVariant)
        HeldKeys(piece);
    else
    {
        KeySteer();
        PlainKeys(piece);
    }
    MouseClick();
}

void KeyMouseInput::DebugKeys()
{
    RunController& run = Run();
    if (Down(KeyCode::P))
    {
        LogSpawnSettings();
        KemraEngine::Debug::Break();
    }
    if (Down(KeyCode::I))
        Player().StartEffectA(256.0f);
    if (Down(KeyCode::E))
        Player().StartEffectB(25.0f);
    // The plain key gives the larger value, 2560, and shift the smaller, 256.
    if (Down(KeyCode::Q))
        Player().StartPowerup(ShiftHeld() ? 256.0f : 2560.0f, false);
    if (Down(KeyCode::T) && ShiftHeld())
        Player().StartPowerup(10000000.0f, false);
    if (Down(KeyCode::R))
    {
        if (ShiftHeld())
            Player().UseCarriedItem(5.0f);
        else
            run.UseCarriedItem();
    }
    if (Down(KeyCode::Space))
        KemraEngine::Debug::Break();
    if (Down(KeyCode::F1))
        RunSnapshot::Save();
    if (Down(KeyCode::F2))
        RunSnapshot::Load();
    if (Down(KeyCode::N) && !run.altMode)
        run.StartTransition();
}

// Both sides share one request time, so raising either side restarts it for both.
void KeyMouseInput::RaiseSideways(bool right)
{
    if (right)
        turnRightRequest = true;
    else
        turnLeftRequest = true;
    turnRequestTime = 0.0f;
}

void KeyMouseInput::UpAndDownKeys()
{
    if (Down(KeyCode::UpArrow) || Down(KeyCode::W))
    {
        jumpRequest = true;
        jumpRequestTime = 0.0f;
    }
    if (Down(KeyCode::DownArrow) || Down(KeyCode::S))
    {
        specialMoveRequest = true;
        specialMoveRequestTime = 0.0f;
    }
}

void KeyMouseInput::PlainKeys(SectionGenerator* piece)
{
    UpAndDownKeys();
    for (const bool right : {true, false})
    {
        if (!SidewaysKeyDown(right))
            continue;
        RaiseSideways(right);
        // Near a turn piece the key is only a turn request. Without one it also dodges at once.
        if (!Game::IsLive(piece))
            DodgeSideways(right, true);
    }
}

// Away from a turn, the first press to a side only arms it and the next press to that side dodges.
// sidePressCount stays within -1 to 1. From 0, a right press makes it 1, a second right press
// finds it equal to side and dodges, and a left press takes it back to 0 without a dodge.
void KeyMouseInput::HeldKeys(SectionGenerator* piece)
{
    UpAndDownKeys();
    const bool pieceFound = Game::IsLive(piece);
    // The section last turned on does not count as a fresh turn, so keys pressed while it is still
    // nearby raise no second turn request.
    const bool freshTurn = pieceFound && piece != Run().lastTurnSection.Get();
    for (const bool right : {true, false})
    {
        if (!SidewaysKeyDown(right))
            continue;
        const int32_t side = right ? 1 : -1;
        if (freshTurn || (!pieceFound && sidePressCount == side))
        {
            RaiseSideways(right);
            if (!pieceFound)
                DodgeSideways(right, false);
        }
        if (right ? sidePressCount <= 0 : sidePressCount >= 0)
            sidePressCount += side;
    }
    if (Input::GetKeyUp(KeyCode::LeftArrow) || Input::GetKeyUp(KeyCode::RightArrow))
        sidePressCount = 0;
}

// Keeps steer within -1 to 1. At rate 1 a held key takes it from 0 to the limit in one second.
// With both keys held the two steps cancel, except at the left limit.
void KeyMouseInput::KeySteer()
{
    const float step = KemraEngine::Time::get_smoothDeltaTime();
    const bool left = Held(KeyCode::Z);
    const bool right = Held(KeyCode::X);
    if (left)
        steer = std::max(-1.0f, steer - steerRate * step);
    if (right)
        steer = std::min(1.0f, steer + steerRate * step);
    // The clamp at zero stops the return from overshooting: 0.01 with a step of 0.02 becomes 0,
    // not -0.01.
    if (!left && !right)
        steer = steer > 0.0f ? std::max(0.0f, steer - steerReturnRate * step)
                             : std::min(0.0f, steer + steerReturnRate * step);
    sidewaysKey = left != right;
    sidewaysDirection = sidewaysKey ? (right ? 1 : -1) : 0;
}

void KeyMouseInput::MouseClick()
{
    RunController& run = Run();
    // This test also makes the call from Update during the intro do nothing.
    if (!run.running || run.intro || !Input::GetMouseButtonDown(0))
        return;
    const KemraEngine::Vector3 at = Input::get_mousePosition();
    Player().CallTouchTarget(KemraEngine::Vector2(at.x, at.y));
}

namespace
{
using namespace covane;

// The rows flagged kFieldNotSerialized are state that changes during play. The unflagged instance
// fields are the settings that Construct fills in.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(KeyMouseInput, steer, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(KeyMouseInput, steerReturnRate, kFieldPublic),
    COVANE_FIELD(KeyMouseInput, steerRate, kFieldPublic),
    COVANE_FIELD(KeyMouseInput, holdVariant, kFieldPublic),
    COVANE_FIELD(KeyMouseInput, sidePressCount, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(KeyMouseInput, sidewaysKey, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(KeyMouseInput, sidewaysDirection, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(KeyMouseInput, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &KeyMouseInput::Construct, kMethodPublic),
    COVANE_METHOD(KeyMouseInput, Awake, kMethodPrivate),
    COVANE_METHOD(KeyMouseInput, Start, kMethodPrivate),
    COVANE_METHOD(KeyMouseInput, Update, kMethodPrivate),
    COVANE_METHOD(KeyMouseInput, ReadTilt, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(KeyMouseInput, KeySteer, kMethodPublic),
    COVANE_METHOD(KeyMouseInput, MouseClick, kMethodPublic),
    COVANE_METHOD(KeyMouseInput, OnInputEvent, kMethodPublic),
};
KEMRA_GAME_CLASS(KeyMouseInputClass, With(Game::DeclareGameClass("KeyMouseInput", "InputController",
    kTypePublic | kTypeSerializable, sizeof(KeyMouseInput)), kFields, kMethods))
}
