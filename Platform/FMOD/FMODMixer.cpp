/*
 * Renders one block of interleaved float audio by pulling it through the DSP graph from the sound
 * card unit. RenderBlock advances the tick, has AssignVoices mark the channels beyond the
 * real-voice count virtual, and lets RenderUnit recurse through the inputs; a group's mix unit
 * adds that group's channels through MixChannel. Virtual channels then pass through the same
 * MixChannel without a buffer, so their time moves on. The DSP clock is stored last. Nothing here
 * takes a lock while slots and units change in place, so the caller must hold the system lock.
 */
#include "Platform/FMOD/FMODMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FMOD
{
namespace
{
// One whole frame in 32.32 fixed point: the high half is the frame index, the low half the
// fraction.
constexpr uint64_t kOne = uint64_t(1) << 32;

uint64_t DelayClock(const ChannelSlot& slot, FMOD_DELAYTYPE type)
{
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. Hi 1
    // and lo 100 give clock 4294967396.
    return uint64_t(slot.delayHi[type]) << 32 | slot.delayLo[type];
}

// The two output gains of a channel: volume, the 3D blend and the balance pan.
void ChannelGains(const ChannelSlot& slot, float& left, float& right)
{
    const float volume = slot.mute ? 0.0f : slot.volume;
    // A 2D channel gets level 0, so the 3D gain and pan drop out of both blends below.
    const float level = (slot.mode & FMOD_3D) != 0 ? std::clamp(slot.panLevel, 0.0f, 1.0f) : 0.0f;
    // With gain3D 0.2 and level 0.5 the factor is 1 - 0.8 * 0.5 = 0.6.
    const float gain = volume * (1.0f + (slot.gain3D - 1.0f) * level);
    const float pan = std::clamp((1.0f - level) * slot.pan + level * slot.pan3D, -1.0f, 1.0f);
    // Panning lowers the far side and leaves the near side at full gain: pan 0.5 gives left 0.5
    // and right 1, the centre gives 1 and 1.
    left = gain * std::min(1.0f, 1.0f - pan);
    right = gain * std::min(1.0f, 1.0f + pan);
}

// Adds `count` frames of the sound from `pos` (32.32) stepping by `inc`, where
// every frame read and the one after it lie inside the sound.
template<int kIn, int kOut>
void MixSpan(const float* src, int srcChannels, uint64_t pos, uint64_t inc, float* dst, unsigned int count,
    float left, float right)
{
    const float mono = (left + right) * 0.5f;
    // At the sound's own rate from a whole frame the fraction stays zero for the entire span, so
    // the samples are added without interpolation.
    if (inc == kOne && (pos & 0xffffffffu) == 0)
    {
        const float* s = src + size_t(pos >> 32) * size_t(srcChannels);
        for (unsigned int i = 0; i < count; ++i, s += srcChannels, dst += kOut)
        {
            const float a = s[0];
            const float b = kIn == 1 ? a : s[1];
            if (kOut == 1)
                dst[0] += (a + b) * 0.5f * mono;
            else
            {
                dst[0] += a * left;
                dst[1] += b * right;
            }
        }
        return;
    }
    for (unsigned int i = 0; i < count; ++i, pos += inc, dst += kOut)
    {
        const float* s = src + size_t(pos >> 32) * size_t(srcChannels);
        // The low 32 bits scaled by 2^-32 give the fraction: 0x80000000 becomes 0.5, halfway to
        // the next frame.
        const float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        const float a = s[0] + (s[srcChannels] - s[0]) * frac;
        const float b = kIn == 1 ? a : s[1] + (s[srcChannels + 1] - s[1]) * frac;
        if (kOut == 1)
            dst[0] += (a + b) * 0.5f * mono;
        else
        {
            dst[0] += a * left;
            dst[1] += b * right;
        }
    }
}

void MixSpanAny(const float* src, int srcChannels, uint64_t pos, uint64_t inc, float* dst, unsigned int count,
    float left, float right, int outChannels)
{
    // Sounds with more than two channels use the stereo version: the first two channels are heard,
    // while srcChannels still sets the stride.
    const bool mono = srcChannels == 1;
    if (outChannels == 1)
        mono ? MixSpan<1, 1>(src, srcChannels, pos, inc, dst, count, left, right)
             : MixSpan<2, 1>(src, srcChannels, pos, inc, dst, count, left, right);
    else
        mono ? MixSpan<1, 2>(src, srcChannels, pos, inc, dst, count, left, right)
             : MixSpan<2, 2>(src, srcChannels, pos, inc, dst, count, left, right);
}

// One frame whose successor may lie past the end: the successor is the loop
// start when looping, else the frame itself.
void MixEdgeFrame(const float* src, int srcChannels, uint64_t pos, uint32_t end, int64_t loopStart, float* dst,
    float left, float right, int outChannels)
{
    const uint32_t index = uint32_t(pos >> 32);
    // With end 100 and index 99, a loop from frame 10 blends towards frame 10; without a loop
    // frame 99 blends with itself and holds its value.
    const uint32_t next = index + 1 < end ? index + 1 : (loopStart >= 0 ? uint32_t(loopStart) : index);
    const float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
    const float* s0 = src + size_t(index) * size_t(srcChannels);
    const float* s1 = src + size_t(next) * size_t(srcChannels);
    const float a = s0[0] + (s1[0] - s0[0]) * frac;
    const float b = srcChannels == 1 ? a : s0[1] + (s1[1] - s0[1]) * frac;
    if (outChannels == 1)
        dst[0] += (a + b) * 0.5f * (left + right) * 0.5f;
    else
    {
        dst[0] += a * left;
        dst[1] += b * right;
    }
}

// Steps of `inc` from `pos` until pos reaches `limit`.
uint64_t StepsUntil(uint64_t pos, uint64_t limit, uint64_t inc)
{
    // Without this return the unsigned subtraction below would wrap.
    if (pos >= limit)
        return 0;
    // Rounds up: 2.5 frames to go at one frame per step is 3 steps. `inc` must not be zero, which
    // the loop condition in MixChannel ensures.
    return (limit - pos + inc - 1) / inc;
}
}

// Mixes (or, with `dst` null, only advances) one channel over the block that
// starts at DSP clock `clock`. Ends the channel when its sound runs out or its
// end clock passes.
static void MixChannel(SystemImpl& system, ChannelSlot& slot, float* dst, unsigned int frames, int outChannels,
    uint64_t clock)
{
    // A paused channel leaves before its clocks are looked at, so an end clock that passes
    // meanwhile takes effect in the first block after the pause.
    if (slot.paused || (slot.group != nullptr && slot.group->paused))
        return;
    const uint64_t start = DelayClock(slot, FMOD_DELAYTYPE_DSPCLOCK_START);
    const uint64_t end = DelayClock(slot, FMOD_DELAYTYPE_DSPCLOCK_END);
    unsigned int first = 0;
    unsigned int last = frames;
    // For a block of 512 frames at clock 1000, a start of 1100 gives first = 100, and a start of
    // 1512 or later leaves the whole block silent.
    if (start > clock)
    {
        if (start >= clock + frames)
            return;
        first = unsigned(start - clock);
    }
    bool endsHere = false;
    // An end clock of 0 means none. With the same block an end of 1200 gives last = 200; an end of
    // 1512 falls to the next block, which mixes nothing and stops the channel.
    if (end != 0 && end < clock + frames)
    {
        endsHere = true;
        last = end > clock + first ? unsigned(end - clock) : first;
    }
    float left, right;
    ChannelGains(slot, left, right);

    // A channel that plays a unit feeds it silence and asks for just the frames between first and
    // last. The read callback also runs for a virtual channel, so the unit's own state moves on.
    if (slot.generator != nullptr)
    {
        DSPRecord* unit = slot.generator;
        const unsigned int count = last - first;
        // Clearing both buffers makes a bypassed, inactive or callback-less unit come out silent.
        unit->in.assign(size_t(count) * size_t(outChannels), 0.0f);
        unit->out.assign(size_t(count) * size_t(outChannels), 0.0f);
        if (count > 0 && unit->description.read != nullptr && !unit->bypass && unit->active)
            unit->lastReadResult = unit->description.read(&unit->state, unit->in.data(), unit->out.data(), count,
                outChannels, outChannels);
        if (dst != nullptr)
            for (unsigned int i = 0; i < count; ++i)
                for (int c = 0; c < outChannels; ++c)
                    dst[size_t(first + i) * size_t(outChannels) + size_t(c)] +=
                        unit->out[size_t(i) * size_t(outChannels) + size_t(c)] * (c == 0 ? left : right);
        if (endsHere)
            system.StopChannel(slot);
        return;
    }

    SoundRecord* sound = slot.sound;
    // ReleaseSound leaves slots with a null sound. Stopping on zero frames also keeps `length - 1`
    // below from wrapping.
    if (sound == nullptr || sound->data.frames == 0)
    {
        system.StopChannel(slot);
        return;
    }
    const float* src = sound->Samples();
    const int srcChannels = sound->data.channels;
    const uint32_t length = sound->data.frames;
    const double ratio = double(slot.frequency) / double(system.SampleRate());
    // 44100 Hz into 48000 Hz gives a step of 0.91875 frames. The step is capped at 64 frames, and
    // a frequency of 0 gives 0, which holds the channel in place.
    const uint64_t inc = ratio > 0.0 ? uint64_t(std::min(ratio, 64.0) * 4294967296.0) : 0;
    const bool loop = (slot.mode & FMOD_LOOP_NORMAL) != 0 && slot.loopCount != 0;
    // Loop points are inclusive, and clamping them to the last frame keeps every read inside the
    // samples.
    const uint32_t loopEnd = std::min(slot.loopEnd, length - 1);
    const uint32_t loopStart = std::min(slot.loopStart, loopEnd);
    bool finished = false;
    unsigned int i = first;
    while (i < last && inc > 0)
    {
        const uint32_t stop = loop ? loopEnd + 1 : length;
        if ((slot.position >> 32) >= stop)
        {
            if (!loop)
            {
                finished = true;
                break;
            }
            // Going back by the loop's length keeps the overshoot and the fraction, so the loop
            // stays in time: for frames 10 to 99, position 100.25 becomes 10.25.
            slot.position -= uint64_t(stop - loopStart) << 32;
            if (slot.loopCount > 0)
                --slot.loopCount;
            continue;
        }
        // Frames whose successor is inside the sound go through the fast span.
        const uint64_t inner = StepsUntil(slot.position, uint64_t(stop - 1) << 32, inc);
        // The last frame before `stop` has no successor inside, so the span ends ahead of it. With
        // stop 100, position 97.5 and a step of 1, two frames go in the span and 99.5 takes the
        // edge path.
        const unsigned int span = unsigned(std::min<uint64_t>(inner, last - i));
        if (span > 0)
        {
            if (dst != nullptr)
                MixSpanAny(src, srcChannels, slot.position, inc, dst + size_t(i) * size_t(outChannels), span, left,
                    right, outChannels);
            slot.position += inc * span;
            i += span;
            continue;
        }
        if (dst != nullptr)
            MixEdgeFrame(src, srcChannels, slot.position, stop, loop ? int64_t(loopStart) : -1,
                dst + size_t(i) * size_t(outChannels), left, right, outChannels);
        slot.position += inc;
        ++i;
    }
    if (finished || endsHere)
        system.StopChannel(slot);
}

static const float* RenderUnit(SystemImpl& system, DSPRecord* unit, unsigned int frames, int outChannels,
    uint64_t clock);

static void MixGroupChannels(SystemImpl& system, GroupRecord* group, float* dst, unsigned int frames,
    int outChannels, uint64_t clock)
{
    // Virtual channels are left to RenderBlock's own pass; a channel taken by both passes would
    // advance twice in a block.
    for (ChannelSlot& slot : system.m_Channels)
        if (slot.inUse && slot.playing && !slot.isVirtual && slot.group == group)
            MixChannel(system, slot, dst, frames, outChannels, clock);
}

static const float* RenderUnit(SystemImpl& system, DSPRecord* unit, unsigned int frames, int outChannels,
    uint64_t clock)
{
    const size_t samples = size_t(frames) * size_t(outChannels);
    // A unit that feeds several outputs is rendered once per tick and its buffer shared. New units
    // hold tick 0, which RenderBlock has already passed when it gets here.
    if (unit->renderedTick == system.m_Tick)
        return unit->out.data();
    // Marked first: a cycle in the graph then reads silence instead of recursing.
    unit->renderedTick = system.m_Tick;
    unit->out.assign(samples, 0.0f);
    unit->in.assign(samples, 0.0f);
    // An inactive group head is a suspended subtree: nothing below it is rendered.
    if (unit->kind == UnitKind::kGroupHead && !unit->active)
        return unit->out.data();
    for (size_t n = 0; n < unit->inputs.size(); ++n)
    {
        const float* input = RenderUnit(system, unit->inputs[n], frames, outChannels, clock);
        const float mix = unit->inputLinks[n]->mix;
        for (size_t k = 0; k < samples; ++k)
            unit->in[k] += input[k] * mix;
    }
    if (unit->kind == UnitKind::kGroupMix && unit->group != nullptr)
        MixGroupChannels(system, unit->group, unit->in.data(), frames, outChannels, clock);

    // A custom unit that is bypassed, inactive or has no read callback falls to the last branch
    // and passes its input through unchanged.
    if (unit->kind == UnitKind::kCustom && unit->active && !unit->bypass && unit->description.read != nullptr)
        unit->lastReadResult = unit->description.read(&unit->state, unit->in.data(), unit->out.data(), frames,
            outChannels, outChannels);
    else if (unit->kind == UnitKind::kGroupHead && unit->group != nullptr)
    {
        // Volumes of nested groups multiply, as each head scales what its children's heads have
        // already scaled: 0.5 inside 0.5 is heard at 0.25.
        const float volume = unit->group->mute ? 0.0f : unit->group->volume;
        for (size_t k = 0; k < samples; ++k)
            unit->out[k] = unit->in[k] * volume;
    }
    else
        unit->out.swap(unit->in);
    return unit->out.data();
}

// Above the real-voice count the least important channels go virtual:
// priority first (0 most important), then loudness, then the earlier play.
static void AssignVoices(SystemImpl& system)
{
    system.m_RealOrder.clear();
    for (size_t n = 0; n < system.m_Channels.size(); ++n)
    {
        ChannelSlot& slot = system.m_Channels[n];
        // The choice is made afresh each block, so a channel comes back as soon as there is room
        // for it.
        slot.isVirtual = false;
        if (slot.inUse && slot.playing)
            system.m_RealOrder.push_back(int(n));
    }
    const size_t real = size_t(std::max(system.m_RealVoices, 0));
    if (system.m_RealOrder.size() <= real)
        return;
    std::sort(system.m_RealOrder.begin(), system.m_RealOrder.end(), [&](int a, int b) {
        const ChannelSlot& x = system.m_Channels[size_t(a)];
        const ChannelSlot& y = system.m_Channels[size_t(b)];
        if (x.priority != y.priority)
            return x.priority < y.priority;
        // Loudness here is volume times 3D gain; mute, the pan level and the group volume do not
        // enter.
        const float ax = x.volume * x.gain3D;
        const float ay = y.volume * y.gain3D;
        if (ax != ay)
            return ax > ay;
        // Play gives each channel a new order number, so the sort has no ties left.
        return x.order < y.order;
    });
    for (size_t n = real; n < system.m_RealOrder.size(); ++n)
        system.m_Channels[size_t(system.m_RealOrder[n])].isVirtual = true;
}

void SystemImpl::RenderBlock(float* output, unsigned int frames)
{
    const int outChannels = OutputChannels();
    const uint64_t clock = m_DSPClock.load(std::memory_order_relaxed);
    // The tick must move before rendering, or the units would hand back the last block's buffers.
    ++m_Tick;
    AssignVoices(*this);
    const float* mixed = RenderUnit(*this, m_SoundCard, frames, outChannels, clock);
    std::memcpy(output, mixed, size_t(frames) * size_t(outChannels) * sizeof(float));
    // Virtual voices keep their place in time without being heard.
    for (ChannelSlot& slot : m_Channels)
        if (slot.inUse && slot.playing && slot.isVirtual)
            MixChannel(*this, slot, nullptr, frames, outChannels, clock);
    // Stored after both passes, so that every channel measured its delays from the same start
    // clock.
    m_DSPClock.store(clock + frames, std::memory_order_relaxed);
}
}
