/*
 * Feeds a game object's position, velocity and axes to the audio manager and moves its script
 * filters into the effects group. Both Update and FixedUpdate may be called, but the velocity
 * mode, decided at the first of them, lets just one lead to DoUpdate. DoUpdate derives velocity
 * from the position it stored last time, which AddToManager seeds.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
const char* const kListenerFile = "Runtime/Audio/AudioListener";
constexpr int kExactRigidbodyClassID = 54;
constexpr int kScriptComponentClassID = 114;

// A new component may bring a script filter, so the object's filters are applied again.
void OnDidAddComponent(void* receiver, int, MessageData&)
{
    static_cast<AudioListener*>(static_cast<Object*>(receiver))->ApplyFilters();
}

// Unit length, or zero when too short to have a direction.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    // Dividing by a length near zero would hand infinite or NaN axes to the kit.
    const float length = Magnitude(v);
    return length > Vector3f::epsilon ? v / length : Vector3f::zero;
}
}

int GetAudioVelocityUpdateMode(Kemra::GameObject& gameObject)
{
    // The walk starts at the object itself, so a body on it or on a parent at any height selects
    // the fixed step.
    for (Transform* t = gameObject.GetTransformComponent(); t != nullptr; t = t->GetParent())
        if (t->GetGameObject().QueryComponentByExactClassID(kExactRigidbodyClassID) != nullptr)
            return AudioListener::kVelocityFixed;
    // Without a transform the loop above visits nothing, so the object's own components are asked
    // here.
    if (gameObject.GetTransformComponent() == nullptr &&
        gameObject.QueryComponentByExactClassID(kExactRigidbodyClassID) != nullptr)
        return AudioListener::kVelocityFixed;
    return AudioListener::kVelocityDynamic;
}

AudioListener::AudioListener(MemoryLabel label)
    : AudioBehaviour(label), m_Node(this), m_VelocityUpdateMode(kVelocityUndecided),
      m_ListenerMatrix(Matrix4x4f::Identity())
{
}

AudioListener::~AudioListener()
{
    m_Node.RemoveFromList();
}

void AudioListener::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kDidAddComponent, &OnDidAddComponent, 2);
}

void AudioListener::AddToManager()
{
    // Without this seed the first velocity would span the gap from a stale position: 100 units at
    // 50 steps per second would read as 5000 units per second.
    if (Transform* transform = GetGameObject().GetTransformComponent())
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

void AudioListener::Update()
{
    // Decided once and then kept; a rigid body added later does not change the mode.
    if (m_VelocityUpdateMode == kVelocityUndecided)
        m_VelocityUpdateMode = GetAudioVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityDynamic)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    if (m_VelocityUpdateMode == kVelocityUndecided)
        m_VelocityUpdateMode = GetAudioVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityFixed)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformComponent() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_ListenerMatrix = transform->GetWorldToLocalMatrix();
    // Stays 0 without a time manager, which makes the velocity zero. Otherwise a move of 0.5 units
    // with an inverse step of 50 gives 25 units per second.
    float invDeltaTime = 0.0f;
    if (TimeManager* time = GetTimeManagerPtr())
        invDeltaTime = time->GetInvDeltaTime();
    const Vector3f velocity = (position - m_LastPosition) * invDeltaTime;
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f::yAxis));
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f::zAxis));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerAttributes(position, velocity, up, forward);
    // Stored only after the velocity has used the old value.
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    const AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr ||
        hooks.takeFilterForListener == nullptr || GetGameObjectPtr() == nullptr)
        return;
    // Script code may add or remove components: re-read the count every time.
    Kemra::GameObject& gameObject = GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFromClassID(kScriptComponentClassID))
            continue;
        FMOD::DSP* dsp = hooks.takeFilterForListener(*component, *this);
        if (dsp == nullptr)
            continue;
        // The unit leaves its present place before it is added, so repeated calls move it instead
        // of adding it twice. Each goes in at index 0, so a later component's filter ends up at a
        // lower index than an earlier one's.
        FMOD_CHECKED(kListenerFile, dsp->remove());
        FMOD_CHECKED(kListenerFile, manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioListener)
