/*
 * Drives the player's character through a run. Each frame Update counts down pending moves, shield
 * and items, adds gravity, steps the entity, then settles the new position against groundHeight,
 * which decides landing, stumbling and falling, and last the clip to play. Pickups and moves
 * mostly set flags and times that those update steps read on later frames, so a new state has to
 * be cleared in ResetForRun, EndPowerup and Revive as well. The costume's look depends on
 * LoadCostume having saved the original textures and shaders, which RestoreCostumeMaterials puts
 * back by index. The tables at the end publish fields and methods to the script runtime.
 */
#include "Game/Gameplay/PlayerCharacter.h"

#include <string>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/OrbitingProjectile.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudMarker.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ScreenBase.h"
#include "Game/Services/AnalyticsTracker.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Bounds;
using KemraEngine::Mathf;
using KemraEngine::Random;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Points at the character whose Awake ran last.
PlayerCharacter* PlayerCharacter::Instance = nullptr;

namespace
{
// Equal to PartsEntity::kGravity. Update hands it to AddVelocityChange on each frame that is not
// stopped early.
constexpr float kGravity = -250.0f;
// How long speedFactor takes to reach a target given to SetSpeedFactorTarget.
constexpr float kSpeedFactorSeconds = 3.0f;
// A world height, not a depth under groundHeight: below it the character goes down wherever the
// ground is.
constexpr float kFallHeight = -35.0f;
// How far under the ground a character already marked belowGround may still land: with the ground
// at 10 it lands from 4 to 10, and at 3.9 it keeps falling.
constexpr float kLandingWindow = 6.0f;
// Landing from deeper than this costs a stumble: with the ground at 10, a height of 7.5 stumbles
// and 8.5 is just lifted.
constexpr float kStumbleDepth = 2.0f;
// A power-up runs this far past the distance it was given; over its last
// stretch the shield stops its steady look.
constexpr float kPowerupTail = 50.0f;
// A boosted power-up's top speed, against the plain one's.
constexpr float kBoostedSpeedFactor = 2.5f;
// The shield blinks over its last seconds.
constexpr float kShieldBlinkSeconds = 2.5f;

// Raises a null reference when there is no live controller instead of returning null, which is why
// callers use the result unchecked.
RunController* Run()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    return run;
}

// Whether the section under the player belongs to the target zone.
bool OnZoneSection()
{
    // A missing section counts as outside the zone, while a missing run controller still raises.
    SectionGenerator* section = Run()->GetCurrentSection();
    return Game::IsLive(section) && section->IsZoneSection();
}

void Effect(int32_t id)
{
    AudioController::PlayEffectIfPresent(id);
}

// The list's script class is looked up by L::kScriptTypeName, so that name has to be the
// registered class whose layout L describes.
template<class L>
L* NewList()
{
    return static_cast<L*>(covane::ListNew(covane::ClassFromFullName(L::kScriptTypeName)));
}

// For lists of references: the slot holds a pointer, hence the T**. No range or type check is made
// here, so the caller keeps index below _size and names the element's real type.
template<class T>
T* ListItem(covane::ListObject* list, int32_t index)
{
    return *static_cast<T**>(covane::ListElementAddress(list, index));
}

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}
}

// ---- Lifecycle ----

void PlayerCharacter::Construct()
{
    // The base goes first so that nothing it sets can overwrite the values below.
    GameEntity::Construct();
    savedTextures = NewList<TextureList>();
    savedShaders = NewList<ShaderList>();
    speedFactorTimer = CountdownTimer::Create(kSpeedFactorSeconds);
    costumeResourceNames = NewList<StringList>();
    wonItems = NewList<IntList>();
    costumeAlpha = 1.0f;
    powerupTail = kPowerupTail;
    throwInterval = 0.5f;
    tintColor = KemraEngine::Color::Make(1.0f, 1.0f, 1.0f, 1.0f);
    // Without a costume this number has no effect: LoadCostume loads whenever loadedCostume is
    // empty and compares indices only once there is one.
    loadedCharacterIndex = 7;
    statScoreMultiplier = 1.0f;
    referenceSpeed = 100.0f;
    speedFactor = speedFactorFrom = speedFactorTo = 1.0f;
    // A default that a scene's stored value can replace. While it is off, LandOnGround lands the
    // character nowhere and switches the shadow off.
    groundTracking = true;
    // Nothing moves the character before its first reset for a run.
    waitingToStart = true;
    startModifiers = NewList<IntList>();
}

void PlayerCharacter::Awake()
{
    Instance = this;
}

// Sets the tuning values that ResetForRun relies on but does not set, among them topSpeed,
// referenceSpeed, meterSize and tokensPerCharge, so it has to run before the first run. With a
// meterSize of 0, for one, AddRunCoins would pay a reward on every call that adds coins. The
// method table lists it a second time under the name Start.
void PlayerCharacter::ResetState()
{
    tutorialMaxSpeed = 135.0f;
    referenceSpeed = 100.0f;
    crashSpeed = 0.0f;
    topSpeed = 192.0f;
    speedFactor = speedFactorFrom = speedFactorTo = 1.0f;
    snapshotValueA = 24.0f;
    snapshotValueB = 0.65f;
    timeSinceStumble = 7.0f;
    meterStreak = 1;
    meterFill = 0;
    meterSize = 100;
    chargeTokens = 0;
    tokensPerCharge = 15;
    charges = 0;
    raisedChargeCap = false;
    magnetActive = kind9Attraction = stepUp = itemActive = itemUseLocked = powerupActive = shieldActive = false;
    timeSincePickup = 0.0f;
    jumpFatigue = 0.0f;
    lifetimeChargeTokens = lifetimePlainPoints = 0;
    eventThrowsTotal = eventSpecialMovesTotal = eventTokensTotal = eventDistanceTotal = eventModeSwitchesTotal = 0;
    statScore = statEarnedScore = statCoinsCollected = statCoinsHeld = statChargeTokens = 0;
    statModeSwitches = statZoneTargetHits = statSpecialMoves = statThrows = statEventTokens = statPlainPoints = 0;
    statCharacterIndex = characterIndex;
    statScoreMultiplier = 1.0f;
}

void PlayerCharacter::ResetForRun()
{
    // Has to come before LoadCostume, which records the current textures and shaders as the
    // originals. With the shield look still on, it would record the shield's, and the costume
    // could not be brought back.
    RestoreCostumeMaterials();
    costumeAlpha = 1.0f;
    LoadCostume();
    // While this is set, Update ends right after slow motion, so no gravity or step is applied
    // until it is cleared.
    waitingToStart = true;
    // Every movement, down, shield, item, magnet and power-up state.
    belowGround = jumping = jumpPending = specialMoveActive = staggering = stumblePending = false;
    stepUp = grounded = actionReady = fallVoicePlayed = false;
    belowGroundTime = jumpDelay = jumpFatigue = specialMoveTime = specialMoveDuration = 0.0f;
    stumbleDelay = staggerTime = staggerDuration = 0.0f;
    isDown = false;
    stopped = false;
    downReason = 0;
    crashSpeed = 0.0f;
    shieldActive = false;
    shieldTime = 0.0f;
    itemActive = itemUseLocked = false;
    itemTime = itemCooldown = 0.0f;
    magnetActive = kind9Attraction = false;
    magnetTime = 0.0f;
    powerupActive = powerupBoosted = false;
    powerupRemaining = powerupSpeed = 0.0f;
    statScore = statEarnedScore = statCoinsCollected = statCoinsHeld = statChargeTokens = 0;
    statModeSwitches = statZoneTargetHits = statSpecialMoves = statThrows = statEventTokens = statPlainPoints = 0;
    statCharacterIndex = characterIndex;
    statScoreMultiplier = 1.0f;
    meterStreak = 1;
    meterFill = chargeTokens = charges = 0;
    raisedChargeCap = false;
    carriedItems = 0;
    slowMotionRemaining = slowMotionDuration = 0.0f;
    // Under the 10 seconds that Stumble tests, so a stumble within the first 3 seconds of running
    // brings the character down, unless it is protected or the run is in altMode.
    timeSinceStumble = 7.0f;
    ClearVelocityChange();
    const Vector3 forward = OwnTransform()->get_forward();
    // Replaces the whole velocity, so a fall or jump left from the last run ends here too. The
    // direction is the current facing, so the character has to be turned the right way before this
    // call.
    velocity = forward * referenceSpeed;
    ScreenBase* held = ScreenBase::heldScreen;
    if (Game::IsLive(held))
        if (AnimatedObjectController* animated = held->GetComponent<AnimatedObjectController>())
            animated->Reset();
    StorePreviousPosition();
    LoadUpgrades();
}

// Reads the selected profile's level and totals, with 0 standing in for whatever is missing.
// Without a live store objectiveLevel becomes 0, and since AddScoreOfKind and AddRunCoins multiply
// by it, the score they earn then comes to 0.
void PlayerCharacter::LoadUpgrades()
{
    const int32_t id = ProfileSelection::GetCurrentProfileId();
    ProfileStore* store = Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance : nullptr;
    ProfileRecord* record = store != nullptr ? store->FindProfile(id) : nullptr;
    objectiveLevel = store != nullptr ? store->GetObjectiveLevel(id) : 0;
    lifetimeChargeTokens = 0;
    lifetimePlainPoints = record != nullptr ? record->totalValueI : 0;
    eventTokensTotal = record != nullptr ? record->charTotalE : 0;
    eventThrowsTotal = record != nullptr ? record->charTotalG : 0;
    eventSpecialMovesTotal = record != nullptr ? record->charTotalF : 0;
    eventDistanceTotal = record != nullptr ? record->charTotalDistance : 0;
    eventModeSwitchesTotal = record != nullptr ? record->charTotalH : 0;
}

// ---- Statistics ----

void PlayerCharacter::AddScoreOfKind(int32_t amount, int32_t kind)
{
    // Amounts under 1 are dropped. Kind 1 counts as it is, and other kinds are multiplied by
    // objectiveLevel: at level 3, 50 of kind 1 adds 50 to statPlainPoints and statScore, while 50
    // of kind 2 adds 150 to statEarnedScore and statScore.
    if (amount < 1)
        return;
    if (kind == 1)
        statPlainPoints += amount;
    else
    {
        amount *= objectiveLevel;
        statEarnedScore += amount;
    }
    statScore += amount;
}

void PlayerCharacter::AddRunCoins(int32_t amount)
{
    if (amount < 1)
        return;
    // Holds only on the call that crosses 500, so the line plays once however the coins arrive:
    // 495 plus 10 plays it, and the next call starts at 505 and does not. It must be tested before
    // the amount is added.
    if (statCoinsCollected < 500 && statCoinsCollected + amount >= 500 && Game::IsLive(AudioController::Instance))
        AudioController::Instance->PlayVoiceLine(1, 0.5f);
    statCoinsCollected += amount;
    statCoinsHeld += amount;
    meterFill += amount;
    // One reward a call; what is left over carries to the next.
    if (meterFill >= meterSize)
    {
        // With a meterSize of 100, 90 filled and 250 coins added, this call pays once and leaves
        // 240, and the next call that adds a coin pays again. At level 2 one reward is 1000.
        const int32_t reward = 500 * objectiveLevel;
        statEarnedScore += reward;
        statScore += reward;
        const int32_t before = meterStreak;
        meterStreak += 1;
        // The same as asking whether the new streak beats the best: a best of 3 stays when the
        // streak goes from 2 to 3, and becomes 4 when it goes from 3 to 4.
        if (before >= bestMeterStreak)
            bestMeterStreak = meterStreak;
        meterFill -= meterSize;
    }
}

void PlayerCharacter::AddChargeTokens(int32_t amount)
{
    if (amount < 1)
        return;
    statChargeTokens += amount;
    chargeTokens += amount;
    // At most one charge a call, with the rest kept: 14 tokens plus 3 give a charge at 15 and
    // leave 2. The tokens are spent even when AddCharge is already at its cap and the charge is
    // lost.
    if (chargeTokens >= tokensPerCharge)
    {
        AddCharge(1);
        chargeTokens -= tokensPerCharge;
    }
}

// Clears the tokens but not the charges they have already paid for.
void PlayerCharacter::ResetChargeTokens()
{
    statChargeTokens = 0;
    chargeTokens = 0;
}

void PlayerCharacter::AddBonusCoins(int32_t amount)
{
    AddRunCoins(amount);
    // Restarts even when AddRunCoins turns the amount away.
    timeSincePickup = 0.0f;
}

void PlayerCharacter::AddEventTokens(int32_t count)
{
    if (count < 1)
        return;
    statEventTokens += count;
    static covane::String* category = covane::StringNew("Run");
    static covane::String* action = covane::StringNew("EventTokens");
    static covane::String* label = covane::StringNew("Collected");
    AnalyticsTracker::LogGameEvent(category, action, label, covane::StringNew(std::to_string(count).c_str()));
}

// ---- Charges and slow motion ----

void PlayerCharacter::AddCharge(int32_t count)
{
    // The cap holds for the whole stock, not just for what is added: 5 charges reached through
    // AddChargesUncapped become 2 on the next call when the cap is 2. raisedChargeCap works as a
    // floor of 2, so a maxCharges of 1 becomes 2 and a maxCharges of 3 stays 3.
    charges += count;
    int32_t cap = Run()->maxCharges;
    if (raisedChargeCap && cap < 2)
        cap = 2;
    if (charges > cap)
        charges = cap;
}

void PlayerCharacter::AddChargesUncapped(int32_t count)
{
    if (count > 0)
        charges += count;
}

void PlayerCharacter::UseCharge(float seconds)
{
    if (charges <= 0)
        return;
    Effect(22);
    HudScreen* hud = HudScreen::Instance;
    if (Game::IsLive(hud) && hud->chargeDisplay)
        hud->chargeDisplay->Play();
    // Both get the same value so that SlowMotionFactor sees 0 seconds elapsed and eases in from
    // full speed. A charge used during slow motion therefore replaces the time left instead of
    // adding to it.
    slowMotionRemaining = seconds;
    slowMotionDuration = seconds;
    --charges;
}

// The time scale for this moment: 1 outside slow motion or when down, otherwise eased to 0.5 over
// the first 2 seconds and back to 1 over the last 2. With 10 seconds, 1 elapsed gives 0.75, the
// middle 0.5, and 1 left 0.75 again. The two ramps meet smoothly only from 4 seconds up: with 3,
// the factor steps from about 0.5 to 0.75 when 2 have elapsed.
float PlayerCharacter::SlowMotionFactor()
{
    if (slowMotionRemaining <= 0.0f || isDown)
        return 1.0f;
    const float elapsed = slowMotionDuration - slowMotionRemaining;
    const float d = elapsed < 2.0f ? elapsed * 0.5f : Mathf::Clamp(slowMotionRemaining * 0.5f, 0.0f, 1.0f);
    return (1.0f - d) * 0.5f + 0.5f;
}

// ---- Items, magnet, shield, power-up ----

void PlayerCharacter::UseCarriedItem(float seconds)
{
    // The lock is the one thing tested here. carriedItems is lowered without a look at its value,
    // so the caller has to know that an item is held and that the cooldown allows it.
    if (itemUseLocked)
        return;
    RunController* run = Run();
    run->PlayEffectAtVolume(2, 1.0f);
    run->PlayEffectAtVolume(0, 0.75f);
    carriedItems -= 1;
    itemActive = true;
    itemTime = seconds;
    // Counted from the use, not from the end of the item, so it runs side by side with itemTime.
    itemCooldown = 45.0f;
}

// A second magnet replaces the time left and does not add to it.
void PlayerCharacter::StartMagnet(float seconds)
{
    magnetActive = true;
    magnetTime = seconds;
    timeSincePickup = 0.0f;
}

// Sets the time anew rather than extending it. The look goes on at once, and UpdateShieldLook
// makes it blink and takes it off.
void PlayerCharacter::StartShield(float seconds)
{
    shieldActive = true;
    shieldTime = seconds;
    timeSincePickup = 0.0f;
    ApplyShieldLook();
}

void PlayerCharacter::StartEffectA(float value)
{
    firstEffectOn = true;
    firstEffectTimeLeft = value;
}

void PlayerCharacter::StartEffectB(float value)
{
    secondEffectOn = true;
    secondEffectValue = value;
}

void PlayerCharacter::StartPowerup(float distance, bool boosted)
{
    // The speed to return to is recorded only at the start of a power-up. A second one taken
    // during the first would otherwise record the raised speed, and EndPowerup would bring that
    // back.
    if (!powerupActive)
    {
        powerupSpeed = boosted ? topSpeed : GetHorizontalSpeed();
        shieldActive = true;
        // This time stands still until the power-up is in its tail (see UpdateShieldLook), and
        // then gives about 1.5 steady seconds and 2.5 of blinking.
        shieldTime = 4.0f;
        ApplyShieldLook();
    }
    powerupActive = true;
    powerupBoosted = boosted;
    // A distance of 500 becomes 550, of which the last 50 are the tail.
    powerupRemaining = distance + kPowerupTail;
    timeSincePickup = 0.0f;
    // Brings the count to at least 10 however recent the last stumble was, so the next Stumble
    // staggers the character instead of bringing it down.
    timeSinceStumble += 10.0f;
}

// Returns the character to plain running on the ground. It also ends the magnet, the shield and
// slow motion, wherever they came from.
void PlayerCharacter::EndPowerup()
{
    PlayClip(kRunClip, false);
    SetPositionY(groundHeight);
    SetAlpha(1.0f);
    RestoreCostumeMaterials();
    belowGround = jumping = jumpPending = specialMoveActive = staggering = stumblePending = stepUp = false;
    specialMoveTime = 0.0f;
    grounded = true;
    timeSinceStumble = 60.0f;
    // Has to be tested before the flag is cleared below. The recorded speed goes onto the current
    // direction, and a call without an active power-up leaves the velocity as it is.
    if (powerupActive)
    {
        const Vector3 direction = velocity.get_normalized();
        velocity = direction * powerupSpeed;
    }
    shieldActive = false;
    shieldTime = 0.0f;
    magnetActive = false;
    magnetTime = 0.0f;
    powerupActive = powerupBoosted = false;
    powerupRemaining = 0.0f;
    slowMotionRemaining = slowMotionDuration = 0.0f;
}

// Puts the character back on its feet where it stands, with score, coins and charges kept. GoDown
// also zeroed the velocity and hid the character, and neither is undone here: the caller has to do
// that, and crashSpeed still holds the horizontal speed from before.
void PlayerCharacter::Revive()
{
    PlayClip(kRunClip, false);
    SetPositionY(groundHeight);
    SetAlpha(1.0f);
    RestoreCostumeMaterials();
    isDown = false;
    downReason = 0;
    belowGround = jumping = jumpPending = specialMoveActive = staggering = stumblePending = stepUp = false;
    belowGroundTime = jumpDelay = staggerTime = stumbleDelay = 0.0f;
    shieldActive = itemActive = magnetActive = kind9Attraction = powerupActive = powerupBoosted = false;
    shieldTime = itemTime = magnetTime = powerupRemaining = 0.0f;
    slowMotionRemaining = slowMotionDuration = 0.0f;
    specialMoveTime = 0.0f;
    grounded = true;
    // Exactly the limit in Stumble, whose test is "less than 10", so the first stumble after a
    // revival is not the end of the run.
    timeSinceStumble = 10.0f;
    meterStreak = 1;
    meterFill = 0;
}

// With a topSpeed of 192 this gives 192 plain, 384 in a power-up and 480 in a boosted one.
// powerupBoosted is tested first because a boosted power-up has both flags set.
float PlayerCharacter::GetTopSpeed()
{
    if (powerupBoosted)
        return topSpeed * kBoostedSpeedFactor;
    return powerupActive ? topSpeed * 2.0f : topSpeed;
}

// ---- Speed ----

Vector3 PlayerCharacter::GetEffectiveVelocity()
{
    // The factor scales movement along the ground only, so a slowed character still jumps as high
    // and falls as fast. velocity itself stays unscaled.
    return Vector3(velocity.x * speedFactor, velocity.y, velocity.z * speedFactor);
}

float PlayerCharacter::GetHorizontalSpeed()
{
    return Vector2(velocity.x, velocity.z).get_magnitude();
}

// The ground speed after speedFactor, where GetHorizontalSpeed gives the one before it: a velocity
// of (60, -20, 80) with a factor of 0.5 gives 50 here and 100 there.
float PlayerCharacter::GetEffectiveSpeed()
{
    const Vector3 effective = GetEffectiveVelocity();
    return Vector2(effective.x, effective.z).get_magnitude();
}

// For an immediate change both ends of the blend become the target, so the next UpdateSpeedFactor
// yields it whatever the timer says. speedFactor itself does not change before that call.
void PlayerCharacter::SetSpeedFactorTarget(float target, bool immediate)
{
    speedFactorFrom = immediate ? target : speedFactor;
    speedFactorTo = target;
    speedFactorTimer->Restart();
}

void PlayerCharacter::UpdateSpeedFactor(float delta)
{
    speedFactorTimer->Tick(delta);
    // Fraction() falls as the timer runs, so t rises from 0 to 1: going from 1 to 0.6 with a
    // Fraction() of 0.5 gives 0.8.
    const float t = 1.0f - speedFactorTimer->Fraction();
    speedFactor = speedFactorFrom + (speedFactorTo - speedFactorFrom) * Mathf::Clamp01(t);
}

// ---- Entity overrides ----

void PlayerCharacter::StepEntity()
{
    // Heading and position are taken before the base step runs, so previousPosition is where this
    // step began. The method table registers this body as the override of Step.
    headingQuadrant = GetHeadingQuadrant();
    previousPosition = OwnTransform()->get_position();
    GameEntity::Step();
}

void PlayerCharacter::Move()
{
    const float delta = FrameTime::Delta(true);
    KemraEngine::Transform* own = OwnTransform();
    // The speed is compared squared, so the limit is 0.00001. The move has to be in world space:
    // TurnLeft and TurnRight already turn velocity along with the character, and a move in its own
    // space would turn it twice.
    if (velocity.get_sqrMagnitude() >= 1e-10f)
        own->Translate(GetEffectiveVelocity() * delta, KemraEngine::Space::World);
    if (spinRate != 0.0f)
        own->RotateAroundInternal(spinAxis, spinRate * delta);
}

// Switches the renderers and leaves the costume object active. Renderers destroyed since
// LoadCostume collected them are skipped.
void PlayerCharacter::SetVisible(bool visible)
{
    for (size_t r = 0; r < covane::ArrayLength(costumeRenderers); ++r)
    {
        auto* renderer = static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(costumeRenderers, r));
        if (Game::IsLive(renderer))
            renderer->set_enabled(visible);
    }
}

// A fixed box in world axes around the position, about 3.5 wide and deep and 9.75 high. It neither
// turns with the character nor follows its clip: at a height of 10 it reaches from 9.835 to
// 19.587.
Bounds PlayerCharacter::GetBounds()
{
    const Vector3 p = OwnTransform()->get_position();
    Bounds bounds{};
    bounds.SetMinMax(Vector3(p.x - 1.7469f, p.y - 0.16485f, p.z - 1.7469f),
        Vector3(p.x + 1.7469f, p.y + 9.58665f, p.z + 1.7469f));
    return bounds;
}

// ---- The frame ----

void PlayerCharacter::Update()
{
    RunController* run = Run();
    // Ahead of the early returns because going down has to bring the time scale back to 1 although
    // the rest of the frame is skipped.
    UpdateSlowMotion();
    // Cleared first, so a frame that ends early leaves no throw ready.
    actionReady = false;
    if (isDown || waitingToStart || run->resumeCountdown || run->downBranch || run->paused)
        return;
    const float delta = FrameTime::Delta(true);
    actionReady = timeSinceThrow > throwInterval;
    // Counts here as well because a halted run returns just below and does not reach the addition
    // near the end. Without this, a throw could not become ready during such a hold, and Throw is
    // what clears holdForTarget.
    if (run->holdForTarget)
        timeSinceThrow += delta;
    if (run->IsHalted())
        return;
    // LandOnGround overwrites grounded, and UpdateMoveClips needs both values to recognise the
    // landing frame.
    const bool wasGrounded = grounded;
    // Before the step, so a delayed jump that falls due now already rises in this frame.
    RunPendingMoves(delta);
    UpdateShieldLook(delta);
    UpdateTimedItems(delta);

    // Applied on the ground too. LandOnGround lifts the character back and zeroes the vertical
    // speed, and the constant pull is what makes it drop as soon as groundHeight does.
    AddVelocityChange(0.0f, kGravity, 0.0f);
    UpdateSpeedFactor(delta);
    CallStep();
    // Kept from before the landing because a stumble there can call into the run controller.
    // UpdateBelowGround then compares with the same height that the landing test used.
    const float ground = groundHeight;
    const float height = LandOnGround();
    UpdateBelowGround(height, ground, delta);
    UpdateMoveClips(wasGrounded, delta);

    timeSinceStumble += delta;
    // The integer Range leaves out its upper bound, so the reasons are 1 to 3, the ones GoDown
    // treats as a fall. isDown is tested because the landing above may already have brought the
    // character down.
    if (height < kFallHeight && !isDown)
        GoDown(Random::Range(1, 4));
    timeSinceThrow += delta;
    UpdateAnimationSpeed();
    if (KemraEngine::Input::GetKeyDown(KemraEngine::KeyCode::K) && !isDown)
        GoDown(12);
}

void PlayerCharacter::UpdateSlowMotion()
{
    // Slow motion runs in real time, whatever else stops this frame.
    const float realDelta = FrameTime::Delta(false);
    if (slowMotionRemaining > 0.0f)
        slowMotionRemaining -= realDelta;
    ScreenBase* held = ScreenBase::heldScreen;
    // An active held screen keeps its own time scale, so nothing is written while it shows.
    if (!(Game::IsLive(held) && held->get_gameObject()->get_active()))
        FrameTime::timeScale = SlowMotionFactor();
    if (Game::IsLive(slowMotionEffect))
    {
        const bool on = slowMotionRemaining > 0.0f;
        // Switches the effect object only when its state really changes.
        if (slowMotionEffect->get_active() != on)
            slowMotionEffect->set_active(on);
    }
}

void PlayerCharacter::RunPendingMoves(float delta)
{
    if (stumblePending)
    {
        stumbleDelay -= delta;
        // A delay of 0 means now. The stumble goes first, so one due in the same frame as a jump
        // staggers the character and holds the jump back.
        if (stumbleDelay <= 0.0f)
            Stumble(0.0f);
    }
    if (jumpPending)
    {
        jumpDelay -= delta;
        // Jump clears jumpPending only when it succeeds. One refused while staggering or already
        // in the air stays pending and is tried again on the next frame.
        if (jumpDelay <= 0.0f)
            Jump(0.0f);
    }
    jumpFatigue = Mathf::Max(jumpFatigue - delta, 0.0f);
}

void PlayerCharacter::UpdateShieldLook(float delta)
{
    // The shield's look: steady, then a blink over its last seconds.
    float alpha = 1.0f;
    if (shieldActive)
    {
        // Until the tail of a power-up shieldTime is not counted down, so the shield lasts for the
        // whole distance.
        if (powerupActive && powerupRemaining >= kPowerupTail)
            alpha = 0.5f;
        else
        {
            shieldTime -= delta;
            if (shieldTime > kShieldBlinkSeconds)
                alpha = 0.5f;
            else
            {
                // costumeAlpha still holds the last frame's value, so the alpha falls by 2 a
                // second from 0.5 to 0 and jumps back: one blink each quarter of a second, about
                // ten before the shield ends.
                alpha = costumeAlpha - 2.0f * delta;
                if (alpha <= 0.0f)
                    alpha = 0.5f;
            }
        }
        // Scrolls the texture by 2 a second on both axes. RestoreCostumeMaterials puts the offset
        // back to 0.
        ForEachCostumeMaterial([delta](KemraEngine::Material* material, int32_t) {
            const Vector2 offset = material->get_mainTextureOffset();
            material->set_mainTextureOffset(Vector2(offset.x + 2.0f * delta, offset.y + 2.0f * delta));
        });
        if (shieldTime <= 0.0f)
        {
            shieldActive = false;
            RestoreCostumeMaterials();
            // A power-up in its tail ends with its shield.
            if (powerupActive)
                powerupActive = powerupBoosted = false;
        }
    }
    // Runs without a shield too, with an alpha of 1, so a change of useTint or tintColor shows on
    // the next frame.
    SetAlpha(alpha);
}

void PlayerCharacter::UpdateTimedItems(float delta)
{
    if (itemActive)
    {
        itemTime -= delta;
        if (itemTime <= 0.0f)
            itemActive = false;
    }
    // The outer test makes the end of the cooldown a single event: once it is set to 0 this block
    // is skipped, so effect 50 plays once, and only if another item is carried.
    if (itemCooldown > 0.0f)
    {
        itemCooldown -= delta;
        if (itemCooldown <= 0.0f)
        {
            itemCooldown = 0.0f;
            if (carriedItems >= 1)
                Effect(50);
        }
    }
    if (magnetActive)
    {
        magnetTime -= delta;
        if (magnetTime <= 0.0f)
            magnetActive = false;
    }
    timeSincePickup += delta;
}

float PlayerCharacter::LandOnGround()
{
    KemraEngine::Transform* own = OwnTransform();
    Vector3 position = own->get_position();
    const float g = groundHeight;
    bool lands = false;
    // A character not yet marked belowGround lands from any depth, which is how a step up lifts
    // it. Once marked, it lands only within the window: with the ground at 0, a height of -5 still
    // lands and -7 goes on falling.
    if (groundTracking)
        lands = belowGround ? (g - kLandingWindow <= position.y && position.y <= g) : position.y <= g;
    if (!lands)
        grounded = false;
    else
    {
        if (jumping)
        {
            Effect(33);
            if (Game::IsLive(landingEffect))
                landingEffect->set_enabled(true);
            jumping = false;
        }
        // With the ground at 0, landing at -3 stumbles and landing at -1 does not. The second test
        // covers a rise of the ground, where the character was not below it before. A shield or
        // stumbleProtection forgives both.
        const bool deepLanding = belowGround && position.y < g - kStumbleDepth;
        const bool hardStep = stepUp && g - kLandingWindow <= position.y && position.y < g - kStumbleDepth;
        if ((deepLanding || hardStep) && !shieldActive && !stumbleProtection)
            Stumble(0.0f);
        // Read again because Stumble can call the run controller, which may have moved the
        // character.
        position = own->get_position();
        position.y = g;
        own->set_position(position);
        // Takes back the fall speed gathered from gravity. Without this it would grow frame by
        // frame while the character stands.
        velocity.y = 0.0f;
        grounded = true;
        stepUp = false;
    }
    if (Game::IsLive(shadowBehaviour))
        shadowBehaviour->set_enabled(groundTracking);
    // The shadow takes the ground's height instead of the character's, so it stays on the ground
    // during a jump.
    if (groundTracking && Game::IsLive(shadowTransform))
    {
        Vector3 shadow = shadowTransform->get_position();
        shadow.y = g;
        shadowTransform->set_position(shadow);
    }
    // The height after landing, equal to the ground's when the character has landed. Update tests
    // this value against kFallHeight.
    return position.y;
}

void PlayerCharacter::UpdateBelowGround(float height, float ground, float delta)
{
    if (height < ground)
    {
        // The first frame below ground only starts the clock. The voice follows after more than
        // 0.25 seconds and plays once, because fallVoicePlayed is cleared only when a new fall
        // begins.
        if (!belowGround)
        {
            belowGroundTime = 0.0f;
            belowGround = true;
            fallVoicePlayed = false;
        }
        else
            belowGroundTime += delta;
        if (belowGroundTime > 0.25f && !fallVoicePlayed)
        {
            Effect(IsNamedCharacter() ? 53 : 52);
            fallVoicePlayed = true;
        }
    }
    else
        belowGround = false;
}

void PlayerCharacter::UpdateMoveClips(bool wasGrounded, float delta)
{
    // Comes before the run clip test, so a special move that ends in this frame is already out of
    // its way.
    if (specialMoveActive)
    {
        specialMoveTime += delta;
        if (Game::IsLive(landingEffect))
            landingEffect->set_enabled(true);
        if (specialMoveTime > specialMoveDuration)
        {
            specialMoveActive = false;
            PlayClip(kRunClip, false);
        }
    }
    if (grounded && !staggering && !specialMoveActive)
    {
        // Starts the run clip on the landing frame, to cut off the jump clip, and whenever nothing
        // plays. Playing it on each grounded frame would keep restarting it.
        if (!wasGrounded || !IsAnimationPlaying())
            PlayClip(kRunClip, false);
    }
    if (staggering)
    {
        staggerTime += delta;
        if (staggerTime > staggerDuration)
            staggering = false;
    }
}

// ---- Movement ----

bool PlayerCharacter::Jump(float delay)
{
    // Tested before the delay, so a jump that is impossible now is not scheduled either. True
    // means that the jump has started or is pending.
    if (jumping || staggering || belowGround)
        return false;
    if (delay > 0.0f)
    {
        jumpPending = true;
        jumpDelay = delay;
        return true;
    }
    Effect(IsNamedCharacter() ? Random::Range(30, 33) : Random::Range(27, 30));
    jumpPending = false;
    jumping = true;
    // A jump cuts a special move short.
    specialMoveActive = false;
    // Faster running jumps higher, within limits: an effective speed of 50 gives 80, 90 gives 90,
    // and 192 gives 100.
    velocity.y = Mathf::Clamp(GetEffectiveSpeed(), 80.0f, 100.0f);
    jumpFatigue += 10.0f;
    // Each jump adds 10 and RunPendingMoves takes off 1 a second, so a third jump less than 10
    // seconds after the first passes 20 and plays the voice. The count then starts over.
    if (jumpFatigue > 20.0f)
    {
        Run()->PlayVoice(10, 0.1f);
        jumpFatigue = 0.0f;
    }
    PlayClip(kJumpClip, false);
    return true;
}

void PlayerCharacter::Stumble(float delay)
{
    if (delay > 0.0f)
    {
        stumblePending = true;
        stumbleDelay = delay;
        return;
    }
    stumblePending = false;
    RunController* run = Run();
    // A second stumble within 10 seconds brings the character down, except under stumbleProtection
    // or in altMode.
    if (timeSinceStumble < 10.0f && !stumbleProtection && !run->altMode)
    {
        GoDown(Random::Range(12, 14));
        // After GoDown, because GoDown stops the effects that are playing and would cut this one
        // off.
        Effect(26);
        return;
    }
    velocity = velocity * 0.85f;
    staggering = true;
    staggerTime = 0.0f;
    // An effective speed of 60 staggers for 0.3 seconds, and from 100 up it is 0.5. Jump refuses
    // to start during this time.
    staggerDuration = Mathf::Min(GetEffectiveSpeed() * 0.005f, 0.5f);
    meterStreak = 1;
    meterFill = 0;
    timeSinceStumble = 0.0f;
    Effect(IsNamedCharacter() ? 35 : 34);
    // In altMode a stumble starts the run's transition instead of playing effect 24.
    if (run->altMode)
        run->StartTransition();
    else
        Effect(24);
    PlayStumbleClip();
    // Queued, so running resumes after the stumble clip instead of replacing it.
    PlayClip(kRunClip, true);
}

void PlayerCharacter::GoDown(int32_t reason)
{
    // Ends this character's part in the run: Update returns early from now on, until Revive or
    // ResetForRun clears the flag.
    isDown = true;
    downReason = reason;
    // Has to be read before the velocity is zeroed on the next line.
    crashSpeed = GetHorizontalSpeed();
    velocity = Vector3::get_zero();
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->StopEffects();
    // Reasons 1 to 3 share one effect, 12 and 13 play none here, and the others get a random voice
    // that depends on the character.
    if (reason >= 1 && reason <= 3)
        Effect(57);
    else if (reason != 12 && reason != 13)
        Effect(IsNamedCharacter() ? Random::Range(39, 42) : Random::Range(36, 39));
    GameEntity::CallSetVisible(false);
}

bool PlayerCharacter::StartSpecialMove()
{
    if (specialMoveActive || jumping || belowGround || OnZoneSection())
        return false;
    specialMoveActive = true;
    specialMoveTime = 0.0f;
    // An effective speed of 100 gives 0.7 seconds, and from about 107 up it is 0.75.
    // UpdateMoveClips ends the move after this time.
    specialMoveDuration = Mathf::Min(0.75f, GetEffectiveSpeed() * 0.007f);
    Effect(56);
    PlayClip(kSpecialMoveClip, false);
    // Queued behind the opening clip, and replaced by the run clip when the move's time is up.
    PlayClip(kSpecialMoveLoopClip, true);
    statSpecialMoves += 1;
    return true;
}

void PlayerCharacter::TurnLeft()
{
    OwnTransform()->Rotate(0.0f, -90.0f, 0.0f);
    // Turns the velocity by the same quarter as the object, keeping its size and the vertical
    // part: (0, y, 100) becomes (-100, y, 0). Turning only one of the two would make the character
    // run sideways.
    velocity = Vector3(-velocity.z, velocity.y, velocity.x);
    ClearVelocityChange();
    if (!jumping)
        Effect(10);
}

void PlayerCharacter::TurnRight()
{
    OwnTransform()->Rotate(0.0f, 90.0f, 0.0f);
    // The opposite quarter: (0, y, 100) becomes (100, y, 0).
    velocity = Vector3(velocity.z, velocity.y, -velocity.x);
    ClearVelocityChange();
    if (!jumping)
        Effect(10);
}

void PlayerCharacter::SetGroundHeight(float height)
{
    // Only a rise sets the flag, and LandOnGround clears it on landing. A rise from 0 to 5 under a
    // character at 0 makes it stumble, and a rise of 1 does not. After a drop, gravity brings the
    // character down.
    if (height > groundHeight)
        stepUp = true;
    groundHeight = height;
}

bool PlayerCharacter::IsRightHalf(float screenX)
{
    // The exact middle counts as left: on a width of 1000, 500 is left and 501 is right.
    return screenX * 2.0f > static_cast<float>(KemraEngine::Screen::get_width());
}

Vector2 PlayerCharacter::GetPreviousGroundPosition()
{
    return Vector2(previousPosition.x, previousPosition.z);
}

// ---- Look ----

void PlayerCharacter::SetAlpha(float alpha)
{
    // Stored even without a costume, since UpdateShieldLook works out the next blink step from it.
    // The alpha given here replaces tintColor's own.
    costumeAlpha = alpha;
    KemraEngine::Color colour = useTint ? tintColor : KemraEngine::Color::Make(1.0f, 1.0f, 1.0f, 1.0f);
    colour.a = alpha;
    ForEachCostumeMaterial([colour](KemraEngine::Material* material, int32_t) { material->set_color(colour); });
}

void PlayerCharacter::RestoreCostumeMaterials()
{
    TextureList* textures = savedTextures;
    ShaderList* shaders = savedShaders;
    // The index matches a saved entry only because LoadCostume filled the lists in this same
    // visiting order. Materials past the end of the lists keep their texture and shader and just
    // lose the offset.
    ForEachCostumeMaterial([textures, shaders](KemraEngine::Material* material, int32_t index) {
        if (textures != nullptr && index < textures->_size)
            material->set_mainTexture(ListItem<KemraEngine::Texture>(textures, index));
        if (shaders != nullptr && index < shaders->_size)
        {
            KemraEngine::Shader* shader = ListItem<KemraEngine::Shader>(shaders, index);
            if (Game::IsLive(shader))
                material->set_shader(shader);
        }
        material->set_mainTextureOffset(Vector2(0.0f, 0.0f));
    });
    SetAlpha(1.0f);
}

void PlayerCharacter::ApplyShieldLook()
{
    // The originals stay in the saved lists, so applying this look twice does no harm to them.
    // Without a shield material only the transparency changes.
    if (Game::IsLive(shieldMaterial))
    {
        KemraEngine::Texture* texture = shieldMaterial->get_mainTexture();
        KemraEngine::Shader* shader = shieldMaterial->get_shader();
        ForEachCostumeMaterial([texture, shader](KemraEngine::Material* material, int32_t) {
            material->set_mainTexture(texture);
            if (Game::IsLive(shader))
                material->set_shader(shader);
        });
    }
    SetAlpha(0.5f);
}

// Gives another object the shield's look. What it replaces is not saved, so
// RestoreCostumeMaterials cannot undo it on that object.
void PlayerCharacter::ApplyShieldLookTo(KemraEngine::GameObject* target)
{
    if (!Game::IsLive(target) || !Game::IsLive(shieldMaterial))
        return;
    KemraEngine::Texture* texture = shieldMaterial->get_mainTexture();
    KemraEngine::Shader* shader = shieldMaterial->get_shader();
    covane::Array* renderers = target->GetComponentsInChildren<KemraEngine::Renderer>(false);
    for (size_t r = 0; r < covane::ArrayLength(renderers); ++r)
    {
        covane::Array* materials =
            static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, r))->get_materials();
        for (size_t m = 0; m < covane::ArrayLength(materials); ++m)
        {
            auto* material = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(materials, m));
            material->set_mainTexture(texture);
            if (Game::IsLive(shader))
                material->set_shader(shader);
        }
    }
}

void PlayerCharacter::LoadCostume()
{
    const int32_t id = ProfileSelection::GetCurrentProfileId();
    characterIndex = Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance->GetSelectedCharacter(id) : 0;
    // A selection from a damaged or older profile must not throw at every
    // run start: anything outside the list takes the first costume.
    const int32_t count = costumeResourceNames != nullptr ? costumeResourceNames->_size : 0;
    if (characterIndex < 0 || characterIndex >= count)
        characterIndex = 0;
    // The old costume goes at once and the references to its object, animation and renderers are
    // cleared, so the early returns below leave a character without a costume, for which PlayClip
    // and its like do nothing.
    if (loadedCostume && loadedCharacterIndex != characterIndex)
    {
        KemraEngine::Object::DestroyNow(loadedCostume.Get());
        loadedCostume = nullptr;
        costumeObject = nullptr;
        costumeAnimation = nullptr;
        costumeRenderers = nullptr;
    }
    if (count == 0)
        return;
    if (!loadedCostume || characterIndex != loadedCharacterIndex)
    {
        covane::String* name = ListItem<covane::String>(costumeResourceNames, characterIndex);
        KemraEngine::Object* prefab = KemraEngine::Resources::Load(name, KemraEngine::TypeOf<KemraEngine::GameObject>());
        if (!Game::IsLive(prefab))
        {
            Game::LogDebug("PlayerCharacter: the costume resource is missing");
            return;
        }
        loadedCostume = static_cast<KemraEngine::GameObject*>(KemraEngine::Object::Instantiate(prefab));
        loadedCharacterIndex = characterIndex;
    }
    // Runs for a costume that was kept or taken over as well, so calling this method again
    // attaches it anew and saves its look again.
    auto* costume = static_cast<KemraEngine::Transform*>(loadedCostume->get_transform());
    costume->set_parent(OwnTransform());
    costume->set_localPosition(Vector3(0.0f, 1.0f, 0.0f));
    costume->set_localRotation(KemraEngine::Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    costumeObject = loadedCostume;
    costumeAnimation = loadedCostume->GetComponentInChildren<KemraEngine::Animation>(false);
    // Includes renderers on inactive children, so parts switched on later get the same look and
    // visibility.
    costumeRenderers = loadedCostume->GetComponentsInChildren<KemraEngine::Renderer>(true);
    static covane::String* anchorA = covane::StringNew(kThrowAnchorA);
    static covane::String* anchorB = covane::StringNew(kThrowAnchorB);
    KemraEngine::Transform* a = costume->Find(anchorA);
    KemraEngine::Transform* b = costume->Find(anchorB);
    projectileAnchorA = Game::IsLive(a) ? a->get_gameObject() : nullptr;
    projectileAnchorB = Game::IsLive(b) ? b->get_gameObject() : nullptr;
    savedTextures = NewList<TextureList>();
    savedShaders = NewList<ShaderList>();
    TextureList* textures = savedTextures;
    ShaderList* shaders = savedShaders;
    // Each material adds an entry to both lists, null ones included, to keep the indices in step
    // for RestoreCostumeMaterials. The costume has to wear its original look at this point.
    ForEachCostumeMaterial([textures, shaders](KemraEngine::Material* material, int32_t) {
        KemraEngine::Texture* texture = material->get_mainTexture();
        KemraEngine::Shader* shader = material->get_shader();
        covane::ListAdd(textures, &texture);
        covane::ListAdd(shaders, &shader);
    });
}

void PlayerCharacter::TakeCostume(KemraEngine::GameObject* costume)
{
    if (!Game::IsLive(costume))
        return;
    // Handing over the costume that is already loaded must not destroy it.
    if (loadedCostume && loadedCostume.Get() != costume)
    {
        KemraEngine::Object::DestroyNow(loadedCostume.Get());
        costumeObject = nullptr;
        costumeAnimation = nullptr;
        costumeRenderers = nullptr;
    }
    loadedCostume = costume;
    // The costume stands for the first character. LoadCostume keeps and attaches it if index 0 is
    // selected, and otherwise destroys it and loads the selected one. Until that call, the
    // character does not use it.
    loadedCharacterIndex = 0;
}

void PlayerCharacter::OnPreloadFinished()
{
    LoadCostume();
}

// ---- Throwing ----

OrbitingProjectile* PlayerCharacter::GetThrowAnchor()
{
    if (!costumeObject)
        return nullptr;
    // Each of the two characters throws from an anchor of its own.
    return OrbitingProjectile::Find(IsNamedCharacter() ? projectileAnchorB.Get() : projectileAnchorA.Get());
}

void PlayerCharacter::ResetProjectiles()
{
    for (KemraEngine::GameObject* anchor : {projectileAnchorA.Get(), projectileAnchorB.Get()})
        if (OrbitingProjectile* projectile = OrbitingProjectile::Find(anchor))
            projectile->Release();
}

GameEntity* PlayerCharacter::ChooseThrowTarget(float tapX)
{
    RunController* run = Run();
    if (run->targets == nullptr || !run->runCamera)
        return nullptr;
    KemraEngine::Camera* camera = run->runCamera->GetCamera();
    if (!Game::IsLive(camera))
        return nullptr;
    const bool rightTap = IsRightHalf(tapX);
    const Vector3 position = OwnTransform()->get_position();
    const Vector3 forward = OwnTransform()->get_forward();
    GameEntity* best = nullptr;
    // Starting from the range makes one comparison serve both as the limit and as the search for
    // the nearest. Of two targets at the same distance the earlier in the list wins.
    float bestDistance = kThrowRange;
    for (int32_t i = 0; i < run->targets->_size; ++i)
    {
        GameEntity* target = ListItem<GameEntity>(run->targets, i);
        if (!Game::IsLive(target))
            continue;
        const Vector3 at = target->OwnTransform()->get_position();
        // Only targets on the tapped half of the screen count.
        if (IsRightHalf(camera->WorldToScreenPoint(at).x) != rightTap)
            continue;
        const float distance = Vector3::Distance(position, at);
        // The cone is measured from the character's forward direction, not the camera's, so a
        // visible target far to the side is passed over.
        if (distance >= bestDistance || Vector3::Angle(forward, at - position) > kThrowCone)
            continue;
        best = target;
        bestDistance = distance;
    }
    return best;
}

void PlayerCharacter::LaunchAt(OrbitingProjectile* projectile, GameEntity* target, bool mirrored)
{
    static covane::Class* partsClass = covane::ClassFromFullName(PartsEntity::kScriptTypeName);
    // The cast holds only after this test. A parts entity is handed over itself, while another
    // target is reduced to its position and velocity at the moment of launch.
    if (covane::ObjectIsInstanceOf(target, partsClass))
        projectile->LaunchAtEntity(this, static_cast<PartsEntity*>(target), mirrored);
    else
        projectile->LaunchAtPoint(this, target->OwnTransform()->get_position(), target->velocity, mirrored);
}

void PlayerCharacter::Throw(float tapX, OrbitingProjectile* projectile)
{
    RunController* run = Run();
    if (run->downBranch)
        return;
    // Counts the request, before the tests for readiness and targets.
    statThrows += 1;
    if (!CallIsActionReady())
        return;
    const bool noTargets = run->targets == nullptr || run->targets->_size == 0;
    // Outside the zone a throw needs a target in the list, even if none is in range. Inside the
    // zone it may go without.
    if (!run->inZone && noTargets)
        return;
    timeSinceThrow = 0.0f;
    // Readiness is spent until the next frame update: one touch reported as
    // both a touch and a mouse press throws once.
    actionReady = false;
    const bool rightTap = IsRightHalf(tapX);
    GameEntity* target = ChooseThrowTarget(tapX);
    OrbitingProjectile* anchor = GetThrowAnchor();
    if (target != nullptr)
    {
        // The anchor serves as the model for a spawned projectile and stays in place for the next
        // throw.
        if (anchor != nullptr)
            LaunchAt(OrbitingProjectile::Spawn(anchor->get_gameObject()), target, rightTap);
    }
    else if (anchor != nullptr && run->runCamera && Game::IsLive(run->runCamera->GetCamera()))
    {
        // Without a target the throw leaves within a few degrees of straight
        // ahead, turned towards the tap.
        const Vector3 position = OwnTransform()->get_position();
        const Vector3 forward = OwnTransform()->get_forward();
        // The middle of the screen's height is used, so only the horizontal place of the tap
        // matters.
        const Vector3 tapped = run->runCamera->GetCamera()->ScreenToWorldPoint(
            Vector3(tapX, static_cast<float>(KemraEngine::Screen::get_height()) * 0.5f, 100.0f));
        const Vector3 towards = tapped - position;
        // The signed angle on the ground plane, positive to the right: facing (0, 0, 1) with the
        // tap towards (1, 0, 0) gives 90, which is then clamped to kFallbackAim.
        float angle = Mathf::Atan2(forward.z * towards.x - forward.x * towards.z,
                          forward.x * towards.x + forward.z * towards.z) *
            (180.0f / 3.14159265f);
        angle = Mathf::Clamp(angle, -kFallbackAim, kFallbackAim);
        const Vector3 direction = KemraEngine::Quaternion::AngleAxis(angle, Vector3(0.0f, 1.0f, 0.0f)) * forward;
        const Vector3 from = static_cast<KemraEngine::Transform*>(anchor->get_transform())->get_position();
        // Aims 150 ahead of the anchor and 10 up. The zero velocity marks a point that stands
        // still.
        OrbitingProjectile::Spawn(anchor->get_gameObject())
            ->LaunchAtPoint(this, from + direction * 150.0f + Vector3(0.0f, 10.0f, 0.0f), Vector3::get_zero(), rightTap);
    }
    // A throw ends the hold whether or not it found a target.
    run->holdForTarget = false;
    // A projectile passed in by the caller is launched itself, not copied, and at the same target.
    // Without a target it is left alone.
    if (Game::IsLive(projectile) && projectile != anchor && target != nullptr)
        LaunchAt(projectile, target, rightTap);
    PlayClip(kThrowClip, false);
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->PlayThrowSound();
}

float PlayerCharacter::AnimationSpeed()
{
    // The reference speed is 0 once the start phase ends; the reset value
    // stands in for it then, so that the states keep a finite speed.
    const float reference = referenceSpeed > 0.0f ? referenceSpeed : 100.0f;
    // With a reference of 100 and a topSpeed of 192, a speed of 100 gives 0.65 and anything from
    // 192 up gives 1.248. The time scale is a factor, so slow motion at 0.5 halves both.
    return Mathf::Clamp(GetEffectiveSpeed() / reference, 0.0f, topSpeed / reference) * 0.65f * FrameTime::timeScale;
}

void PlayerCharacter::UpdateAnimationSpeed()
{
    if (!costumeAnimation)
        return;
    const float speed = AnimationSpeed();
    KemraEngine::Animation* animation = costumeAnimation.Get();
    // Sets the speed of all states, not just the playing one, so a clip started or queued later
    // already has it.
    for (int32_t i = 0; i < animation->GetStateCount(); ++i)
        KemraEngine::AnimationStateMembers::set_speed(animation->GetStateAtIndex(i), speed);
}

// Lasts only while Update returns early, because UpdateAnimationSpeed writes the speeds again on
// each full frame.
void PlayerCharacter::FreezeAnimations()
{
    animationsFrozen = true;
    if (!costumeAnimation)
        return;
    KemraEngine::Animation* animation = costumeAnimation.Get();
    for (int32_t i = 0; i < animation->GetStateCount(); ++i)
        KemraEngine::AnimationStateMembers::set_speed(animation->GetStateAtIndex(i), 0.0f);
}

void PlayerCharacter::PlayClip(const char* clip, bool queued)
{
    if (!costumeAnimation)
        return;
    // A queued clip waits for the current one, while Play replaces it.
    if (queued)
        costumeAnimation->PlayQueued(Text(clip));
    else
        costumeAnimation->Play(Text(clip));
}

void PlayerCharacter::PlayAnimation(covane::String* clip, bool queued)
{
    if (!costumeAnimation)
        return;
    if (queued)
        costumeAnimation->PlayQueued(clip);
    else
        costumeAnimation->Play(clip);
}

void PlayerCharacter::PlayStumbleClip()
{
    PlayClip(kStumbleClip, false);
}

void PlayerCharacter::StopAnimation()
{
    if (costumeAnimation)
        costumeAnimation->Stop();
}

bool PlayerCharacter::IsAnimationPlaying()
{
    return costumeAnimation && costumeAnimation->get_isPlaying();
}

void PlayerCharacter::PlayDodge(float animationSpeed)
{
    // Plays nothing itself. The speed is stored and the count raised, so a repeated dodge at the
    // same speed can still be told from the one before.
    dodgeAnimationSpeed = animationSpeed;
    ++dodgesPlayed;
}

void PlayerCharacter::TouchTarget(Vector2 position)
{
    // A tap is a throw: at the nearest target on the tapped half of the
    // screen, or just ahead, towards the tap, when none is there.
    Throw(position.x, nullptr);
}

void PlayerCharacter::CallTouchTarget(Vector2 position)
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "TouchTarget", 1);
    static Game::VirtualCache cache;
    // If no script class overrides TouchTarget, the C++ body is called directly. Otherwise the
    // call goes through the runtime, which gets the arguments by address, so position has to live
    // until it returns.
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return TouchTarget(position);
    void* args[] = {&position};
    Game::CallVirtual(this, declared, args);
}

bool PlayerCharacter::IsNamedCharacter()
{
    // Without a costume the answer is false, which picks the first character's sounds and anchor.
    if (!costumeObject)
        return false;
    static covane::String* secondName = covane::StringNew(kSecondCharacterName);
    // Compares the name of the costume object itself, so renaming that object changes the voices
    // and the throw anchor.
    return covane::StringEquals(costumeObject->get_name(), secondName);
}

namespace
{
using namespace covane;
constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// Visible to scripts but not stored in scenes: such fields get their values from Construct and the
// reset methods.
constexpr uint16_t kState = kFieldPublic | kFieldNotSerialized;

// Moving a row between kFieldPublic and kState changes whether scenes store its value.
constexpr FieldDef kFields[] = {
    // The counters and states a scene may set (the HUD check scene does).
    COVANE_FIELD(PlayerCharacter, statCharacterIndex, kState),
    COVANE_FIELD(PlayerCharacter, statScore, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statScoreMultiplier, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statEarnedScore, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statCoinsCollected, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statCoinsHeld, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statChargeTokens, kState),
    COVANE_FIELD(PlayerCharacter, statModeSwitches, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statZoneTargetHits, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statSpecialMoves, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statThrows, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statEventTokens, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statPlainPoints, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, runValueB, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, firstEffectOn, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, firstEffectTimeLeft, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, secondEffectOn, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, secondEffectValue, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, markerBlocked, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, benchmark, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, shieldMaterial, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, costumeAnimation, kState),
    COVANE_FIELD(PlayerCharacter, costumeObject, kFieldPublic),
    COVANE_FIELD_TYPED(PlayerCharacter, costumeRenderers, "KemraEngine.Renderer[]", kState),
    COVANE_FIELD(PlayerCharacter, savedTextures, kState),
    COVANE_FIELD(PlayerCharacter, savedShaders, kState),
    COVANE_FIELD(PlayerCharacter, costumeAlpha, kState),
    COVANE_FIELD(PlayerCharacter, tintColor, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, useTint, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, loadedCostume, kState),
    COVANE_FIELD(PlayerCharacter, loadedCharacterIndex, kState),
    COVANE_FIELD(PlayerCharacter, costumeResourceNames, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, projectileAnchorA, kState),
    COVANE_FIELD(PlayerCharacter, projectileAnchorB, kState),
    COVANE_FIELD(PlayerCharacter, shadowTransform, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, shadowBehaviour, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, landingEffect, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, hudMarker, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, slowMotionEffect, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, isDown, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, downReason, kState),
    COVANE_FIELD(PlayerCharacter, crashSpeed, kState),
    COVANE_FIELD(PlayerCharacter, referenceSpeed, kState),
    COVANE_FIELD(PlayerCharacter, tutorialMaxSpeed, kState),
    COVANE_FIELD(PlayerCharacter, topSpeed, kState),
    COVANE_FIELD(PlayerCharacter, speedFactor, kState),
    COVANE_FIELD(PlayerCharacter, speedFactorFrom, kState),
    COVANE_FIELD(PlayerCharacter, speedFactorTo, kState),
    COVANE_FIELD(PlayerCharacter, speedFactorTimer, kState),
    COVANE_FIELD(PlayerCharacter, snapshotValueA, kState),
    COVANE_FIELD(PlayerCharacter, snapshotValueB, kState),
    COVANE_FIELD(PlayerCharacter, lateralTargetSpeed, kState),
    COVANE_FIELD(PlayerCharacter, belowGround, kState),
    COVANE_FIELD(PlayerCharacter, belowGroundTime, kState),
    COVANE_FIELD(PlayerCharacter, jumping, kState),
    COVANE_FIELD(PlayerCharacter, jumpPending, kState),
    COVANE_FIELD(PlayerCharacter, jumpDelay, kState),
    COVANE_FIELD(PlayerCharacter, jumpFatigue, kState),
    COVANE_FIELD(PlayerCharacter, specialMoveActive, kState),
    COVANE_FIELD(PlayerCharacter, specialMoveTime, kState),
    COVANE_FIELD(PlayerCharacter, specialMoveDuration, kState),
    COVANE_FIELD(PlayerCharacter, staggering, kState),
    COVANE_FIELD(PlayerCharacter, stumblePending, kState),
    COVANE_FIELD(PlayerCharacter, stumbleDelay, kState),
    COVANE_FIELD(PlayerCharacter, staggerTime, kState),
    COVANE_FIELD(PlayerCharacter, staggerDuration, kState),
    COVANE_FIELD(PlayerCharacter, timeSinceStumble, kState),
    COVANE_FIELD(PlayerCharacter, grounded, kState),
    // A scene setting: the game's scenes switch it on.
    COVANE_FIELD(PlayerCharacter, groundTracking, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, stepUp, kState),
    COVANE_FIELD(PlayerCharacter, groundHeight, kState),
    COVANE_FIELD(PlayerCharacter, timeSinceThrow, kState),
    COVANE_FIELD(PlayerCharacter, throwInterval, kState),
    COVANE_FIELD(PlayerCharacter, actionReady, kState),
    COVANE_FIELD(PlayerCharacter, waitingToStart, kState),
    COVANE_FIELD(PlayerCharacter, stumbleProtection, kState),
    COVANE_FIELD(PlayerCharacter, fallVoicePlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, objectiveLevel, kState),
    COVANE_FIELD(PlayerCharacter, meterStreak, kState),
    COVANE_FIELD(PlayerCharacter, bestMeterStreak, kState),
    COVANE_FIELD(PlayerCharacter, meterFill, kState),
    COVANE_FIELD(PlayerCharacter, meterSize, kState),
    COVANE_FIELD(PlayerCharacter, charges, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, raisedChargeCap, kState),
    COVANE_FIELD(PlayerCharacter, chargeTokens, kState),
    COVANE_FIELD(PlayerCharacter, tokensPerCharge, kState),
    COVANE_FIELD(PlayerCharacter, slowMotionRemaining, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, slowMotionDuration, kState),
    COVANE_FIELD(PlayerCharacter, carriedItems, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, itemActive, kState),
    COVANE_FIELD(PlayerCharacter, itemUseLocked, kState),
    COVANE_FIELD(PlayerCharacter, itemTime, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, itemCooldown, kState),
    COVANE_FIELD(PlayerCharacter, rewardEffect, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, wonItems, kState),
    COVANE_FIELD(PlayerCharacter, magnetActive, kState),
    COVANE_FIELD(PlayerCharacter, magnetTime, kState),
    COVANE_FIELD(PlayerCharacter, kind9Attraction, kState),
    COVANE_FIELD(PlayerCharacter, shieldActive, kState),
    COVANE_FIELD(PlayerCharacter, shieldTime, kState),
    COVANE_FIELD(PlayerCharacter, powerupActive, kState),
    COVANE_FIELD(PlayerCharacter, powerupBoosted, kState),
    COVANE_FIELD(PlayerCharacter, powerupRemaining, kState),
    COVANE_FIELD(PlayerCharacter, powerupSpeed, kState),
    COVANE_FIELD(PlayerCharacter, powerupTail, kState),
    COVANE_FIELD(PlayerCharacter, timeSincePickup, kState),
    COVANE_FIELD(PlayerCharacter, characterIndex, kState),
    COVANE_FIELD(PlayerCharacter, lifetimeChargeTokens, kState),
    COVANE_FIELD(PlayerCharacter, lifetimePlainPoints, kState),
    COVANE_FIELD(PlayerCharacter, eventThrowsTotal, kState),
    COVANE_FIELD(PlayerCharacter, eventSpecialMovesTotal, kState),
    COVANE_FIELD(PlayerCharacter, eventTokensTotal, kState),
    COVANE_FIELD(PlayerCharacter, eventDistanceTotal, kState),
    COVANE_FIELD(PlayerCharacter, eventModeSwitchesTotal, kState),
    // called by the run controller
    COVANE_FIELD(PlayerCharacter, hitThisFrame, kState),
    COVANE_FIELD(PlayerCharacter, startModifiers, kState),
    COVANE_FIELD(PlayerCharacter, animationsFrozen, kState),
    COVANE_FIELD(PlayerCharacter, steeringSuspended, kState),
    // called by the touch input
    COVANE_FIELD(PlayerCharacter, sidewaysSpeed, kState),
    COVANE_FIELD(PlayerCharacter, dodgeBlockA, kState),
    COVANE_FIELD(PlayerCharacter, dodgeBlockB, kState),
    COVANE_FIELD(PlayerCharacter, dodgeBlockC, kState),
    COVANE_FIELD(PlayerCharacter, stopped, kState),
    COVANE_FIELD(PlayerCharacter, dodgeAnimationSpeed, kState),
    COVANE_FIELD(PlayerCharacter, dodgesPlayed, kState),
    COVANE_STATIC_FIELD(PlayerCharacter, Instance, kFieldPublic),
};
// Two bodies appear twice: ResetState also as Start, and StepEntity also as the virtual Step.
// CallTouchTarget looks up its row by name and parameter count, so both have to stay as they are.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlayerCharacter::Construct, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Awake, kMethodPrivate),
    COVANE_METHOD_NAMED("Start", &PlayerCharacter::ResetState, kMethodPrivate),
    COVANE_METHOD(PlayerCharacter, ResetState, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Update, kMethodPrivate),
    // Overrides of the entity rows.
    COVANE_METHOD_NAMED("Step", &PlayerCharacter::StepEntity, kVirtual),
    COVANE_METHOD(PlayerCharacter, StepEntity, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Move, kVirtual),
    COVANE_METHOD(PlayerCharacter, SetVisible, kVirtual),
    COVANE_METHOD(PlayerCharacter, GetBounds, kVirtual),
    COVANE_METHOD(PlayerCharacter, IsActionReady, kVirtual),
    COVANE_METHOD(PlayerCharacter, ResetForRun, kVirtual),
    // Statistics.
    COVANE_METHOD(PlayerCharacter, GetCharacterIndex, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetCharacterIndex, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetRunScore, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetRunScore, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetScoreMultiplier, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetScoreMultiplier, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetEarnedScore, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetEarnedScore, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetCoinsCollected, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetCoinsCollected, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetCoinsHeld, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetCoinsHeld, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetChargeTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetChargeTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetModeSwitches, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetModeSwitches, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetZoneTargetHits, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetZoneTargetHits, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetSpecialMoves, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetSpecialMoves, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetThrows, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetThrows, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetEventTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetEventTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetPlainPoints, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetPlainPoints, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetRunValueB, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetRunCoins, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddLevelScore, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddScoreOfKind, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddRunCoins, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddChargeTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, ResetChargeTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddBonusCoins, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddEventTokens, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddCharge, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, AddChargesUncapped, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, UseCharge, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, UseCarriedItem, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, LockItemUse, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StartMagnet, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, EnableKind9Attraction, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StartShield, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StartPowerup, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StartEffectA, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StartEffectB, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, EndPowerup, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetTopSpeed, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Revive, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, LoadUpgrades, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetEffectiveVelocity, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetHorizontalSpeed, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetEffectiveSpeed, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetSpeedFactorTarget, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, UpdateSpeedFactor, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Jump, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Stumble, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GoDown, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StartSpecialMove, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, TurnLeft, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, TurnRight, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetGroundHeight, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, IsRightHalf, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PlayerCharacter, GetPreviousGroundPosition, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetAlpha, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetAlpha, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, LoadCostume, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, TakeCostume, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, OnPreloadFinished, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, RestoreCostumeMaterials, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, ApplyShieldLook, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, ApplyShieldLookTo, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, UpdateAnimationSpeed, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, FreezeAnimations, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, ResumeAnimations, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, PlayAnimation, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, PlayStumbleClip, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, StopAnimation, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, IsNamedCharacter, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetThrowAnchor, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, ResetProjectiles, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Throw, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, PlayDodge, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, TouchTarget, kVirtual),
};
// The size has to be that of the full struct, so that instances made by the runtime have room for
// each field in the table.
KEMRA_GAME_CLASS(PlayerCharacterClass, With(Game::DeclareGameClass("PlayerCharacter", "FollowerEntity",
    kTypePublic | kTypeSerializable, sizeof(PlayerCharacter)), kFields, kMethods))
}
