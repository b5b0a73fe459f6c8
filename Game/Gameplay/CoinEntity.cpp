/*
 * Runs a collectible coin as a state machine driven by the player's distance and one delayed
 * change. Update fires the delayed change when its time is up, then UpdateState tests distances
 * and pick-up; both go through SetState, and OnStateChanged does what entering a state requires,
 * such as showing parts, switching emitters, playing sounds or crediting. Awake must come before
 * Reset, because entering the waiting state needs the emitter arrays Awake collects. Snapshots
 * copy the coin's timers and distances on top of what the pooled entity saves.
 */
#include "Game/Gameplay/CoinEntity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/particles/Particles.h"

using KemraEngine::Vector3;

namespace
{
// Asks for inactive children too, since parts may be hidden when the arrays are built. A missing
// part raises here, so part1 to part4 must be set before Awake.
covane::Array* EmittersUnder(KemraEngine::GameObject* part)
{
    if (!Game::IsLive(part))
        Game::RaiseNullReference();
    return part->GetComponentsInChildren<KemraEngine::ParticleEmitter>(true);
}

// Gates the coin's sounds: without a live, running run controller the coin changes state silently.
bool RunInProgress()
{
    RunController* run = RunController::Instance;
    return Game::IsLive(run) && run->running;
}

// With no live run controller or no quality preset the coin counts as being on a normal device, so
// its emitters stay enabled.
bool LowEndRules()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run) || !run->qualitySettingsHolder)
        return false;
    auto* preset = static_cast<DeviceQualityPreset*>(run->qualitySettingsHolder.Get());
    return preset->GetIsListedDevice();
}

std::string LowerName(KemraEngine::Component* component)
{
    std::string name = covane::StringToUTF8(component->get_gameObject()->get_name());
    // The unsigned char parameter matters: names are UTF-8, and tolower on a negative char is
    // undefined.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

AudioController& Audio()
{
    AudioController* audio = AudioController::Instance;
    if (!Game::IsLive(audio))
        Game::RaiseNullReference();
    return *audio;
}
}

// Starting values for the distances and rates, of which the public ones are serialized. The
// squared distances are left to Awake, which derives them from whatever values are set by then.
void CoinEntity::Construct()
{
    GameEntity::Construct();
    state = kNone;
    inReachDistance = 50.0f;
    approachDelay = 0.3f;
    approachDistance = 150.0f;
    tuningSpare = 1.0f;
    phaseRate = 5.0f;
}

void CoinEntity::Awake()
{
    // Squares spare a root in each frame's distance tests: the defaults 50 and 150 become 2500 and
    // 22500.
    inReachDistanceSq = inReachDistance * inReachDistance;
    approachDistanceSq = approachDistance * approachDistance;
    approachLevel = 0.0f;
    emitters1 = EmittersUnder(part1.Get());
    emitters2 = EmittersUnder(part2.Get());
    emitters3 = EmittersUnder(part3.Get());
    emitters4 = EmittersUnder(part4.Get());
    // Gives a phase from 0 up to 2 that depends on when the coin awoke: 23 seconds into the level
    // leaves 3, so 0.6. Reset puts it back to 0.
    phase = std::fmod(KemraEngine::Time::get_timeSinceLevelLoad(), 10.0f) / 5.0f;
    audioSource = GetComponent<KemraEngine::AudioSource>();
}

void CoinEntity::Start()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    // Until this has run the player is empty, and UpdateState then leaves the coin where it is.
    player = run->GetPlayer();
}

void CoinEntity::Reset()
{
    // Written directly because SetState ignores a change to the same state: a coin already waiting
    // would keep its parts and emitters as they were.
    state = kWaiting;
    OnStateChanged(kNone, kWaiting);
    phase = 0.0f;
    // Drops a change still scheduled from the coin's previous use; otherwise the reused coin could
    // jump to near or credited by itself.
    pendingTimer = -1.0f;
    pendingState = kNone;
    wasNear = false;
    PooledEntity::ResetFlags();
}

void CoinEntity::Update()
{
    // Coins are many and each one's frame reads several objects of its own
    // (the coin's later fields, its transform's script object and the
    // engine's transform behind that): asked for together here, their
    // loads overlap the pooled step instead of following one another.
    __builtin_prefetch(&state);
    __builtin_prefetch(&player);
    if (KemraEngine::Transform* kept = keptTransform.Get())
        if (void* native = kept->GetCachedPtr())
            __builtin_prefetch(native);
    PooledEntity::Update();
    if (pendingState != kNone)
    {
        pendingTimer -= FrameTime::Delta(true);
        if (pendingTimer <= 0.0f)
        {
            pendingTimer = -1.0f;
            // The pending state is cleared after the change, so a state entered this way must not
            // schedule another: its request would be wiped on the next line. The two delayed
            // states used here, kNear and kCredited, schedule nothing.
            SetState(pendingState);
            pendingState = kNone;
        }
    }
    // Runs after the delayed change on purpose. A coin that came in reach before its 0.3 s delay
    // ended is set back to kNear above, which shows part2 and part5, and returns to kInReach here
    // in the same frame if the player is still within reach.
    UpdateState();
}

void CoinEntity::UpdateState()
{
    PlayerCharacter* character = player ? player.Get() : nullptr;
    KemraEngine::Transform* own = OwnTransform();
    // Each position is read once a frame: a waiting coin costs one test.
    Vector3 at = own->get_position();
    const Vector3 playerAt = character != nullptr ? character->OwnTransform()->get_position() : Vector3();
    // Only a change of state or a ride runs code that could touch the
    // player: without one, the player is as it was asked above.
    bool acted = true;
    // One step of the chain per frame: a coin picked up now starts its ride on the next frame.
    if (state == kWaiting && character != nullptr && (playerAt - at).get_sqrMagnitude() < approachDistanceSq)
    {
        approachLevel = 1.0f;
        SetState(kWaking);
    }
    else if (state == kInReach && character != nullptr && IsOnTrackPoint(*character, playerAt, at))
        SetState(kCollected);
    else if (state == kCollected)
    {
        RideWithPlayer();
        at = own->get_position();
    }
    else
        acted = false;
    // The calls above may have changed or destroyed the player, so the pointer is fetched again
    // before further use.
    if (acted)
        character = player ? player.Get() : nullptr;
    if (character == nullptr)
        return;
    // Before pick-up the coin is held at its home position, unless collected is set: then its
    // position is left to whatever moves it.
    if (state <= kInReach && !collected)
    {
        phase += KemraEngine::Time::get_smoothDeltaTime() * phaseRate;
        // Writing only on a difference spares the transform update, and the world position has to
        // be read again after a write or the distance below would be stale.
        if (own->get_localPosition() != homeLocalPosition)
        {
            own->set_localPosition(homeLocalPosition);
            at = own->get_position();
        }
    }
    const float distanceSq = (at - playerAt).get_sqrMagnitude();
    // A waiting coin can get here in the frame it wakes: first met at 40 units, it passes 1600 <
    // 22500 above and 1600 < 2500 here, going from waiting through waking to in reach at once.
    if ((state == kWaking || state == kNear) && distanceSq < inReachDistanceSq)
    {
        approachLevel = 0.0f;
        SetState(kInReach);
    }
    // Latches at 50 units whatever inReachDistance is set to, and stays set until a reset or a
    // loaded snapshot changes it.
    if (distanceSq < kNearDistanceSquared)
        wasNear = true;
}

bool CoinEntity::IsOnTrackPoint(PlayerCharacter& character, Vector3 playerAt, Vector3 at)
{
    const Vector3 velocity = character.velocity;
    const float horizontalSpeed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    // Where the player stood one frame ago along its heading.
    const Vector3 forward = character.OwnTransform()->get_forward();
    // Vertical speed is left out. At 30 units a second and a 0.02 s frame the tested point lies
    // 0.6 units behind the player.
    const Vector3 track = playerAt - forward * (horizontalSpeed * FrameTime::Delta(true));
    const float dx = track.x - at.x;
    const float dz = track.z - at.z;
    const float radius = collected ? kAttractedPickupRadius : kPickupRadius;
    // Height is ignored, so a jumping player still picks up the coin. The radius is 2.5 units, or
    // 15 while collected is set.
    return dx * dx + dz * dz < radius * radius;
}

// Repeats every frame of the collected state, placing the coin afresh from the player, so no
// offset builds up. It raises without a player or camera.
void CoinEntity::RideWithPlayer()
{
    ClearVelocityChange();
    PlayerCharacter* character = player ? player.Get() : nullptr;
    if (character == nullptr)
        Game::RaiseNullReference();
    KemraEngine::Transform* body = character->OwnTransform();
    KemraEngine::Transform* own = OwnTransform();
    own->set_position(body->get_position() + body->get_forward() * kRideDistance);
    RunCamera* camera = RunCamera::Instance;
    if (!Game::IsLive(camera))
        Game::RaiseNullReference();
    // Only the camera's yaw is taken, so the coin stays upright when the camera tilts; the half
    // turn faces it back towards the camera.
    const float yaw = camera->OwnTransform()->get_rotation().get_eulerAngles().y;
    own->set_eulerAngles(Vector3(0.0f, yaw + 180.0f, 0.0f));
}

void CoinEntity::SetState(int32_t next)
{
    // Asking for the current state does nothing, so sounds and timers are not started twice.
    if (next == state)
        return;
    const int32_t previous = state;
    // Stored before the reaction runs, so code called from OnStateChanged already sees the new
    // state.
    state = next;
    OnStateChanged(previous, next);
}

// There is one slot: a later request replaces an earlier one, as pick-up does with a pending
// kNear. Changing state directly does not cancel it.
void CoinEntity::SetDelayedState(int32_t next, float delay)
{
    pendingState = next;
    pendingTimer = delay;
}

void CoinEntity::ShowPart(KemraEngine::GameObject* part, bool shown)
{
    if (!Game::IsLive(part))
        Game::RaiseNullReference();
    part->set_active(shown);
}

void CoinEntity::OnStateChanged(int32_t previous, int32_t next)
{
    // Leaving the ride hides the whole coin before the new state's own work.
    if (previous == kCollected)
        get_gameObject()->SetActiveRecursively(false);
    switch (next)
    {
    case kWaiting:
        for (KemraEngine::GameObject* part : {part1.Get(), part2.Get(), part3.Get(), part4.Get(), part5.Get()})
            ShowPart(part, false);
        for (covane::Array* emitters : {emitters1, emitters2, emitters3, emitters4})
            SetEmitters(emitters, false);
        break;
    case kWaking:
        ShowPart(part1.Get(), true);
        SetEmitters(emitters1, true);
        // The near stage follows after approachDelay even if the player stops coming closer.
        SetDelayedState(kNear, approachDelay);
        if (RunInProgress())
            Audio().PlayCollectibleShot(audioSource.Get());
        break;
    case kNear:
        SetEmitters(emitters1, false);
        ShowPart(part2.Get(), true);
        ShowPart(part5.Get(), true);
        SetEmitters(emitters2, true);
        break;
    case kInReach:
        ShowPart(part3.Get(), true);
        break;
    case kCollected:
        ShowPart(part5.Get(), false);
        SetEmitters(emitters2, false);
        SetEmitters(emitters3, false);
        ShowPart(part4.Get(), true);
        OnPickedUp();
        break;
    case kCredited:
        // Credited before the release, while the coin still holds this pick-up's player and flag.
        // If CreditIfCollected was first this adds nothing, but the coin is still released.
        CreditOnce();
        PrefabLoader::Release(get_gameObject());
        break;
    default:
        break;
    }
}

void CoinEntity::OnPickedUp()
{
    KemraEngine::Transform* own = OwnTransform();
    RunController* run = RunController::Instance;
    // On a run's turn piece the coin faces back along the player's heading.
    if (Game::IsLive(run) && run->currentSection)
    {
        PlayerCharacter* character = player ? player.Get() : nullptr;
        if (character == nullptr)
            Game::RaiseNullReference();
        own->set_rotation(character->OwnTransform()->get_rotation());
        // A half turn about the coin's own position changes its facing and not its place. It lasts
        // until the first ride step sets the rotation from the camera.
        own->RotateAround(own->get_position(), Vector3(0.0f, 1.0f, 0.0f), 180.0f);
    }
    if (RunInProgress())
        Audio().PlayCollectibleLoop(audioSource.Get());
    // Takes the pending slot, so a kNear still waiting there cannot pull a collected coin back.
    SetDelayedState(kCredited, kRideSeconds);
    // Detached so that moving or hiding its former parent no longer affects the riding coin.
    own->set_parent(nullptr);
}

// Leaves the state alone: the coin rides on and is released when its timer ends.
void CoinEntity::CreditIfCollected()
{
    if (state == kCollected)
        CreditOnce();
}

void CoinEntity::CreditOnce()
{
    if (triggered)
        return;
    PlayerCharacter* character = player ? player.Get() : nullptr;
    if (character == nullptr)
        Game::RaiseNullReference();
    // Set after the player check, so a failed call does not count as credited, and before the coin
    // is added, so a nested call finds it set.
    triggered = true;
    character->AddRunCoins(1);
}

void CoinEntity::SetEmitters(covane::Array* emitters, bool emit)
{
    if (emitters == nullptr)
        Game::RaiseNullReference();
    const bool lowEnd = LowEndRules();
    for (size_t i = 0; i < covane::ArrayLength(emitters); ++i)
    {
        auto* emitter = static_cast<KemraEngine::ParticleEmitter*>(covane::ArrayGetObject(emitters, i));
        if (!Game::IsLive(emitter))
            Game::RaiseNullReference();
        // The name is built only on low-end devices. There an emitter of another name is disabled
        // even when the call asks for emission off, as the waiting state does.
        if (lowEnd && LowerName(emitter) != kKeptEmitterName)
            emitter->set_enabled(false);
        else
            emitter->set_emit(emit);
    }
}

PooledEntitySnapshot* CoinEntity::CreateSnapshot()
{
    // Must be the same record type that SaveState and LoadState cast to, or the coin's own values
    // would be skipped.
    return PooledEntitySnapshotB::Create(this);
}

namespace
{
// The coin's own values of the snapshot, in the record's order; the coin and
// its record name them alike, so one list serves both directions.
template<class To, class From>
void CopyCoinValues(To& to, const From& from)
{
    to.approachLevel = from.approachLevel;
    to.phase = from.phase;
    to.pendingTimer = from.pendingTimer;
    to.pendingState = from.pendingState;
    to.wasNear = from.wasNear;
    to.inReachDistance = from.inReachDistance;
    to.approachDelay = from.approachDelay;
    to.approachDistance = from.approachDistance;
    to.tuningSpare = from.tuningSpare;
    to.phaseRate = from.phaseRate;
    // The squares travel with their distances, so a restored coin has matching pairs without
    // another Awake.
    to.inReachDistanceSq = from.inReachDistanceSq;
    to.approachDistanceSq = from.approachDistanceSq;
}
}

void CoinEntity::SaveState(PooledEntitySnapshot* record)
{
    PooledEntity::SaveState(record);
    // A record of another kind still gets the pooled entity's values; only the coin's part is left
    // out.
    if (auto* coin = PooledEntitySnapshotB::Cast(record))
        CopyCoinValues(*coin, *this);
}

void CoinEntity::LoadState(PooledEntitySnapshot* record)
{
    PooledEntity::LoadState(record);
    if (auto* coin = PooledEntitySnapshotB::Cast(record))
        CopyCoinValues(*this, *coin);
}

namespace
{
using namespace covane;

// The parts, distances, delay and rates are serialized; state, timers, emitter arrays and the
// player belong to the running coin.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(CoinEntity, state, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, part1, kFieldPublic),
    COVANE_FIELD(CoinEntity, part2, kFieldPublic),
    COVANE_FIELD(CoinEntity, part3, kFieldPublic),
    COVANE_FIELD(CoinEntity, part4, kFieldPublic),
    COVANE_FIELD(CoinEntity, part5, kFieldPublic),
    COVANE_FIELD(CoinEntity, audioSource, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, emitters1, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, emitters2, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, emitters3, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, emitters4, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, player, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, approachLevel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, phase, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, pendingTimer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, pendingState, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, wasNear, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, inReachDistance, kFieldPublic),
    COVANE_FIELD(CoinEntity, approachDelay, kFieldPublic),
    COVANE_FIELD(CoinEntity, approachDistance, kFieldPublic),
    COVANE_FIELD(CoinEntity, tuningSpare, kFieldPublic),
    COVANE_FIELD(CoinEntity, phaseRate, kFieldPublic),
    COVANE_FIELD(CoinEntity, inReachDistanceSq, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CoinEntity, approachDistanceSq, kFieldPrivate | kFieldNotSerialized),
};
// Reset is registered as the virtual ResetFlags, so a reset by that name reaches the coin, which
// then calls the pooled entity's version itself.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CoinEntity::Construct, kMethodPublic),
    COVANE_METHOD(CoinEntity, Awake, kMethodPrivate),
    COVANE_METHOD(CoinEntity, Start, kMethodPrivate),
    COVANE_METHOD_NAMED("ResetFlags", &CoinEntity::Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoinEntity, Update, kMethodPrivate),
    COVANE_METHOD(CoinEntity, UpdateState, kMethodPrivate),
    COVANE_METHOD(CoinEntity, SetState, kMethodPublic),
    COVANE_METHOD(CoinEntity, SetDelayedState, kMethodPublic),
    COVANE_METHOD(CoinEntity, OnStateChanged, kMethodPrivate),
    COVANE_METHOD(CoinEntity, CreditIfCollected, kMethodPublic),
    COVANE_METHOD(CoinEntity, WasNear, kMethodPublic),
    COVANE_METHOD(CoinEntity, CreateSnapshot, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoinEntity, SaveState, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoinEntity, LoadState, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoinEntity, SetEmitters, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(CoinEntityClass, With(Game::DeclareGameClass("CoinEntity", "PooledEntity",
    kTypePublic | kTypeSerializable, sizeof(CoinEntity)), kFields, kMethods))
}
