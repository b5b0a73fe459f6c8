/*
 * Connects the engine's settings for one playing sound to an FMOD channel that may arrive later.
 * Setters store their value in a parameter buffer and either mark it with a dirty bit or, once
 * SetFMODChannel has bound a channel, call FMOD at once. Binding replays the marked values, then
 * pushes volume, pitch and pause state. The instance is reached through weak handles sharing one
 * block, and its destructor empties that block. FMOD's end callback finds the instance through the
 * channel's user data and deletes it, so a handle can turn null between two uses.
 */
#include "Runtime/Audio/SoundChannel.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// Fixed text rather than __FILE__, so it does not follow this file if it is moved or renamed.
const char* const kChannelFile = "Runtime/Audio/sound/SoundChannel";
// What an operation answers when it was refused off the main thread.
const FMOD_RESULT kOffMainThread = FMOD_ERR_BADCOMMAND;

// Returns from the enclosing function, so it fits only functions answering FMOD_RESULT and has to
// stand before any member is touched.
#define CHANNEL_MAIN_THREAD(signature)          \
    if (!CheckAudioMainThread(signature))       \
        return kOffMainThread

// Logs a failed bound call in the kit error format and answers its code.
FMOD_RESULT Report(FMOD_RESULT result, int line, const char* call)
{
    // Success is filtered out inside CheckFMODCall, so each result can be passed through here
    // without a test.
    CheckFMODCall(result, kChannelFile, line, call);
    return result;
}
// The logged text is given apart from the call, so it stays the same when the arguments actually
// sent are clamped expressions.
#define CHANNEL_CALL(text, call) Report((call), __LINE__, text)

// Sends one buffered delay type if either of its bits is set, then clears both.
void ApplyDelay(FMOD::Channel* channel, FMOD_DELAYTYPE type, SoundChannelInstance::ParameterBuffer& buffer,
    int line, const char* text)
{
    // Each delay type owns one bit in the high range and one in the low range. Type 1 gives 1 <<
    // 14 and 1 << 18; four types fill bits 13 to 20, just below kPan at bit 21, so a further type
    // would collide with other flags.
    const uint32_t bits = (SoundChannelInstance::kDelayHigh << type) | (SoundChannelInstance::kDelayLow << type);
    if ((buffer.flags & bits) == 0)
        return;
    Report(channel->setDelay(type, buffer.delayhi[type], buffer.delaylo[type]), line, text);
    buffer.flags &= ~bits;
}
}

SoundChannel::SoundChannel(WeakPtrSharedData* data) : m_Data(data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Data) {}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    Release();
    m_Data = other.m_Data;
    return *this;
}

void SoundChannel::Release()
{
    if (m_Data != nullptr)
        m_Data->Release(kMemAudio);
    // Nulling the pointer makes a second Release harmless, such as the destructor's after an
    // explicit one.
    m_Data = nullptr;
}

SoundChannel SoundChannel::Create(SoundHandle sound, bool paused)
{
    if (!CheckAudioMainThread("static SoundChannel SoundChannel::Create(SoundHandle, bool)"))
        return SoundChannel();
    // The returned handle holds only the weak block, so dropping it does not destroy the instance.
    SoundChannelInstance* instance = KEMRA_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return instance->GetHandle();
}

// The result can be null even for a handle that was valid earlier, so test it before chaining a
// call.
SoundChannelInstance* SoundChannel::operator->() const
{
    if (!CheckAudioMainThread("SoundChannelInstance *SoundChannel::operator->() const"))
        return nullptr;
    return GetInstance();
}

SoundChannelInstance* SoundChannel::GetInstance() const
{
    return m_Data != nullptr ? static_cast<SoundChannelInstance*>(m_Data->GetTarget()) : nullptr;
}

// Acts on the shared block, so copies of this handle read null as well; this handle keeps its
// reference on the block.
void SoundChannel::ClearTarget()
{
    if (m_Data != nullptr)
        m_Data->ClearTarget();
}

// Starts unbound with neutral factors of 1. The base frequency is a placeholder until
// SetFMODChannel reads the real one. The instance holds its own reference on the weak block until
// the destructor gives it up.
SoundChannelInstance::SoundChannelInstance(SoundHandle sound, bool paused)
    : m_SoundNode(this),
      m_PendingNode(this),
      m_ManagerNode(this),
      m_FMODChannel(nullptr),
      m_Sound(sound),
      m_SourceVolume(1.0f),
      m_OneShotVolumeScale(1.0f),
      m_Pitch(1.0f),
      m_BaseFrequency(1.0f),
      m_Paused(paused),
      m_Stopped(false),
      m_Owner(nullptr),
      m_OneShot(false),
      m_WeakData(KEMRA_NEW(WeakPtrSharedData, kMemAudio)(this))
{
    // Zeroed flags mean nothing is pending, and zeroed values are what getDelay answers for a
    // delay that was never set.
    std::memset(&m_Buffer, 0, sizeof(m_Buffer));
    // FMOD is later given the address of this member, so the instance must stay at one address
    // while a channel is bound.
    m_UserData = {GetSoundChannelUserDataTag(), this, kSoundChannelUserDataText};
    if (!CheckAudioMainThread("SoundChannelInstance::SoundChannelInstance(SoundHandle, bool)"))
        return;
    // Without a sound manager the instance still works but is in no manager list; RemoveFromList
    // in the destructor covers both cases.
    if (SoundManager* manager = GetSoundManagerPtr())
        manager->GetChannels().push_back(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The check can only log here: destruction goes on whatever it answers.
    CheckAudioMainThread("virtual SoundChannelInstance::~SoundChannelInstance()");
    if (AudioSource* owner = m_Owner)
    {
        // Cleared before the call so that code reached from OnChannelFinished no longer sees an
        // owner and cannot notify it a second time. The weak block still points here, so the
        // handle passed on is valid during the call.
        m_Owner = nullptr;
        owner->OnChannelFinished(GetHandle());
    }
    m_SoundNode.RemoveFromList();
    m_PendingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    // The target has to be cleared before this reference is dropped, because other handles may
    // keep the block alive and must read null from now on.
    m_WeakData->ClearTarget();
    m_WeakData->Release(kMemAudio);
    m_WeakData = nullptr;
    m_Sound.Release();
}

// Decides between waiting and calling. Unbound, setMute passes bit 26, the flags gain bits 26 and
// 28, and false tells the setter to stop. Bound, the bits are cleared because the direct call that
// follows replaces any value still waiting, such as a position due for a retry.
bool SoundChannelInstance::Buffer(uint32_t bits)
{
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.flags |= bits | kSomethingPending;
        return false;
    }
    m_Buffer.flags &= ~bits;
    return true;
}

// Binds the kit channel and brings it up to date. Null unbinds, after which setters buffer again.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    if (!CheckAudioMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)"))
        return;
    // Must be set before ApplyBufferedParameters, which does nothing while this pointer is null.
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    FMOD::Channel* fmodchannel = channel;
    // The user data goes in before the callback is installed, since the callback identifies the
    // instance by it.
    FMOD_CHECKED(kChannelFile, fmodchannel->setUserData(&m_UserData));
    FMOD_CHECKED(kChannelFile, fmodchannel->setCallback(FMODChannelCallback));
    // Read before the buffered state is applied: UpdatePitch multiplies by this value and then
    // overwrites the channel's frequency.
    FMOD_CHECKED(kChannelFile, fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!CheckAudioMainThread("void SoundChannelInstance::ApplyBufferedParameters()") || m_FMODChannel == nullptr)
        return;
    // Pause state goes last, so a channel handed over paused has its position, volume and pitch in
    // place before it can be heard.
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if (!CheckAudioMainThread("void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel *)"))
        return;
    if ((flags & kSomethingPending) == 0)
        return;
    flags &= ~kSomethingPending;
    if (flags & kMute)
        Report(channel->setMute(mute), __LINE__, "channel->setMute(mute)");
    if (flags & kLoop)
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (flags & kPositionPCM)
        Report(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM), __LINE__,
            "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if (flags & kChannelGroup)
        Report(channel->setChannelGroup(group), __LINE__, "channel->setChannelGroup(group)");
    if (flags & kPriority)
        Report(channel->setPriority(priority), __LINE__, "channel->setPriority(priority)");
    if (flags & kReverbProperties)
        Report(channel->setReverbProperties(&reverbproperties), __LINE__,
            "channel->setReverbProperties(&reverbproperties)");
    flags &= ~(kMute | kLoop | kPositionPCM | kChannelGroup | kPriority | kReverbProperties);
    // ApplyDelay clears its own bits, which is why the mask above leaves the delay bits out.
    ApplyDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, *this, __LINE__,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])");
    ApplyDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_END, *this, __LINE__,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])");
    ApplyDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_PAUSE, *this, __LINE__,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])");
    if (flags & kPan)
        Report(channel->setPan(pan), __LINE__, "channel->setPan(pan)");
    // The position is sent along with whatever velocity the buffer holds, which is zero if none
    // was ever set.
    if (flags & kPosition)
        Report(channel->set3DAttributes(&pos, &vel), __LINE__, "channel->set3DAttributes(&pos, &vel)");
    if (flags & kDopplerLevel)
        Report(channel->set3DDopplerLevel(dopplerlevel), __LINE__, "channel->set3DDopplerLevel(dopplerlevel)");
    // Testing one bit is enough, because set3DMinMaxDistance marks the minimum and maximum
    // together.
    if (flags & kMinDistance)
        Report(channel->set3DMinMaxDistance(minDist, maxDist), __LINE__, "channel->set3DMinMaxDistance(minDist, maxDist)");
    if (flags & kPanLevel)
        Report(channel->set3DPanLevel(panlevel), __LINE__, "channel->set3DPanLevel(panlevel)");
    if (flags & kSpread)
        Report(channel->set3DSpread(spread), __LINE__, "channel->set3DSpread(spread)");
    // The millisecond end delay (bits 13 and 17) stays buffered: it is never applied.
    flags &= ~(kPan | kPosition | kVelocity | kDopplerLevel | kMinDistance | kMaxDistance | kPanLevel | kSpread);
}

// A null argument leaves that half of the buffer, and its dirty bit, untouched, so position and
// velocity can be set separately.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, const FMOD_VECTOR *)");
    uint32_t bits = 0;
    if (pos != nullptr)
    {
        m_Buffer.pos = *pos;
        bits |= kPosition;
    }
    if (vel != nullptr)
    {
        m_Buffer.vel = *vel;
        bits |= kVelocity;
    }
    if (!Buffer(bits))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->set3DAttributes(pos, vel)", m_FMODChannel->set3DAttributes(pos, vel));
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)");
    // Stored before the binding is tested, as in the other setters, so GetParameterBuffer shows
    // the last requested level on a bound channel too.
    m_Buffer.dopplerlevel = level;
    if (!Buffer(kDopplerLevel))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->set3DDopplerLevel(dopplerlevel)", m_FMODChannel->set3DDopplerLevel(level));
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Buffer.minDist = minDistance;
    m_Buffer.maxDist = maxDistance;
    if (!Buffer(kMinDistance | kMaxDistance))
        return FMOD_OK;
    // A negative minimum is sent as 0 and the maximum is raised to at least the minimum: (5, 3)
    // goes out as (5, 5) and (-1, -4) as (0, 0).
    const float m = minDistance > 0.0f ? minDistance : 0.0f;
    return CHANNEL_CALL("m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)",
        m_FMODChannel->set3DMinMaxDistance(m, std::max(maxDistance, m)));
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panlevel = level;
    if (!Buffer(kPanLevel))
        return FMOD_OK;
    // Limited to 0..1, so 1.7 is sent as 1. With 0.0f as the first argument of std::max, a NaN
    // level comes out as 0.
    return CHANNEL_CALL("m_FMODChannel->set3DPanLevel(panlevel)",
        m_FMODChannel->set3DPanLevel(std::min(1.0f, std::max(0.0f, level))));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float degrees)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = degrees;
    if (!Buffer(kSpread))
        return FMOD_OK;
    // Limited to 0..360 degrees: 400 is sent as 360 and -10 as 0.
    return CHANNEL_CALL("m_FMODChannel->set3DSpread(spread)",
        m_FMODChannel->set3DSpread(std::min(360.0f, std::max(0.0f, degrees))));
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)");
    // Only the pointer is kept, so a group set while unbound has to stay alive until the channel
    // is bound.
    m_Buffer.group = group;
    if (!Buffer(kChannelGroup))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setChannelGroup(group)", m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // The type is both an array index and a shift count below, so it has to be in range before
    // either use.
    if (type < 0 || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayhi[type] = hi;
    m_Buffer.delaylo[type] = lo;
    if (!Buffer((kDelayHigh << type) | (kDelayLow << type)))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setDelay(delaytype, delayhi, delaylo)", m_FMODChannel->setDelay(type, hi, lo));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    if (!Buffer(kMute))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setMute(mute)", m_FMODChannel->setMute(mute));
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    if (!Buffer(kPan))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setPan(pan)", m_FMODChannel->setPan(pan));
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    if (!Buffer(kPriority))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setPriority(priority)", m_FMODChannel->setPriority(priority));
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* props)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES *)");
    if (props != nullptr)
        m_Buffer.reverbproperties = *props;
    // Null marks no reverb bit, so properties buffered earlier stay as they were. The cast gives
    // both branches of the conditional the same type.
    if (!Buffer(props != nullptr ? uint32_t(kReverbProperties) : 0u))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setReverbProperties(reverbproperties)",
        m_FMODChannel->setReverbProperties(props));
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int samples)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.position_pcm = samples;
    if (!Buffer(kPositionPCM))
        return FMOD_OK;
    const FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
    // Buffer has just cleared the position bit. Setting it again makes Update retry the seek on
    // later calls; other failures are logged and the request is dropped.
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.flags |= kPositionPCM | kSomethingPending;
    else
        CheckFMODCall(result, kChannelFile, __LINE__, "result");
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    if (!Buffer(kLoop))
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)",
        m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}

// Answers from the buffer without asking FMOD, which works on a bound channel because setDelay
// stores its values there in both cases. Either output pointer may be null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int *, unsigned int *)");
    if (type < 0 || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (hi != nullptr)
        *hi = m_Buffer.delayhi[type];
    if (lo != nullptr)
        *lo = m_Buffer.delaylo[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* props)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)");
    if (props == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *props = m_Buffer.reverbproperties;
    // Unbound, the buffered copy is the answer; bound, FMOD is asked to fill the same struct.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CHANNEL_CALL("m_FMODChannel->getReverbProperties(reverbproperties)", m_FMODChannel->getReverbProperties(props));
}

// An unbound instance counts as not playing, which is a success and not an error. Off the main
// thread `playing` is left unwritten, so callers should initialise it.
FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    CHANNEL_MAIN_THREAD("FMOD_RESULT SoundChannelInstance::isPlaying(bool *)");
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return FMOD_OK;
    }
    return CHANNEL_CALL("m_FMODChannel->isPlaying(playing)", m_FMODChannel->isPlaying(playing));
}

void SoundChannelInstance::UpdateVolume()
{
    if (!CheckAudioMainThread("void SoundChannelInstance::UpdateVolume()") || m_FMODChannel == nullptr)
        return;
    // The one-shot scale counts only for one-shots: a source volume of 0.5 with a scale of 0.4
    // gives 0.2, while an ordinary play stays at 0.5.
    const float mixVolume = m_SourceVolume * (m_OneShot ? m_OneShotVolumeScale : 1.0f);
    CHANNEL_CALL("m_FMODChannel->setVolume(mixVolume)", m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    if (!CheckAudioMainThread("void SoundChannelInstance::UpdatePitch()") || m_FMODChannel == nullptr)
        return;
    // Pitch is a ratio to the frequency read at binding: 1.5 on a 44100 Hz sound sets 66150 Hz.
    // Starting from the stored base keeps repeated calls from compounding.
    CHANNEL_CALL("m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency)",
        m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

// While unbound the flag just stays in m_Paused, and binding pushes it through
// ApplyBufferedParameters.
void SoundChannelInstance::UpdatePauseState()
{
    if (!CheckAudioMainThread("void SoundChannelInstance::UpdatePauseState()") || m_FMODChannel == nullptr)
        return;
    CHANNEL_CALL("m_FMODChannel->setPaused(paused)", m_FMODChannel->setPaused(m_Paused));
}

// Handles both stages of a play: one still in a pending list is marked as stopped, and one with a
// kit channel is stopped through FMOD.
void SoundChannelInstance::Stop()
{
    if (!CheckAudioMainThread("void SoundChannelInstance::Stop()"))
        return;
    if (m_PendingNode.IsInList())
    {
        // The owner is told here without waiting for the instance to be destroyed. Clearing
        // m_Owner first keeps the destructor from telling it again.
        if (AudioSource* owner = m_Owner)
        {
            m_Owner = nullptr;
            owner->OnChannelFinished(GetHandle());
        }
        // The instance is not deleted here; it stays in its list, and IsStopped shows that the
        // play was called off.
        m_Stopped = true;
    }
    // Stopping can run the end callback, which deletes this instance, so no member may be used
    // after this call.
    if (m_FMODChannel != nullptr)
        CHANNEL_CALL("m_FMODChannel->stop()", m_FMODChannel->stop());
}

// Retries a seek that FMOD was not ready for. The bit is cleared only on success, and a failed
// attempt is not logged, since it may repeat on each call.
void SoundChannelInstance::Update()
{
    if (!CheckAudioMainThread("void SoundChannelInstance::Update()") || m_FMODChannel == nullptr)
        return;
    if ((m_Buffer.flags & kPositionPCM) == 0)
        return;
    if (m_FMODChannel->setPosition(m_Buffer.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.flags &= ~kPositionPCM;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*,
    void*)
{
    if (!CheckAudioMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, "
                              "FMOD_CHANNEL_CALLBACKTYPE, void *, void *)"))
        return kOffMainThread;
    // FMOD hands C callbacks its opaque C type; the C++ class is another view of the same handle.
    FMOD::Channel* fmodchannel = reinterpret_cast<FMOD::Channel*>(channel);
    SoundUserData* userData = nullptr;
    FMOD_CHECKED(kChannelFile, fmodchannel->getUserData ((void**)&userData));
    // Null once the user data has been detached below, so a later callback on this channel does
    // nothing.
    if (userData == nullptr)
        return FMOD_OK;
    // The tag is compared before the cast below, so user data of another kind is never treated as
    // a channel instance.
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END || userData->tag != GetSoundChannelUserDataTag() ||
        userData->object == nullptr)
        return FMOD_OK;
    // The user data lies inside the instance, so it is detached before the delete; otherwise the
    // channel would keep a pointer into freed memory.
    FMOD_CHECKED(kChannelFile, fmodchannel->setUserData(NULL));
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->object);
    // The destructor notifies the owner, leaves the lists and empties the weak handles, so nothing
    // more is needed here.
    KEMRA_DELETE(instance, kMemAudio);
    return FMOD_OK;
}
