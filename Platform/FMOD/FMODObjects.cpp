/*
 * Backs the public sound, channel, group and DSP objects: a call finds the record behind its
 * object, takes the system lock and edits state that the mixer reads in its next block. Graph
 * edits go through Connect and Disconnect, which keep the lists on both ends in step. Files are
 * read and decoded outside that lock, on the caller's thread or on a loader thread for a
 * non-blocking open, and blocking opens share samples decoded from equal bytes. Play copies a
 * sound's settings into a slot, so later changes to those settings do not reach channels already
 * playing.
 */
#include "Platform/FMOD/FMODObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/FMOD/FMODMixer.h"

namespace FMOD
{
namespace
{
// The mutex is recursive because public calls nest while holding it, as when DSP::release calls
// remove.
typedef std::lock_guard<std::recursive_mutex> KitLock;

bool SameLayout(const RawSoundLayout* raw, bool keptRaw, const RawSoundLayout& kept)
{
    // Two sounds without a raw layout match, and a raw one does not match one that is not; the
    // fields count when both are raw.
    if (raw == nullptr || !keptRaw)
        return raw == nullptr && !keptRaw;
    return raw->channels == kept.channels && raw->frequency == kept.frequency && raw->format == kept.format;
}

// Removes one entry, as a unit joined twice is listed twice, and does nothing when the unit is
// absent.
void EraseOne(KitVector<DSPRecord*>& list, DSPRecord* unit)
{
    auto found = std::find(list.begin(), list.end(), unit);
    if (found != list.end())
        list.erase(found);
}

// A group counts as below itself, which lets addGroup refuse both a cycle and a group added to
// itself with one test.
bool IsBelow(const GroupRecord* group, const GroupRecord* ancestor)
{
    for (const GroupRecord* g = group; g != nullptr; g = g->parent)
        if (g == ancestor)
            return true;
    return false;
}

// Reads the bytes of a named sound through the file callbacks, or the disk
// when none are installed: `length` bytes from `offset` (0: to the end).
FMOD_RESULT ReadSoundFile(SystemImpl& system, const char* name, unsigned int offset, unsigned int length,
    FileBytes& out)
{
    // The callbacks serve when both open and read are installed; otherwise the disk does.
    if (system.m_FileOpen != nullptr && system.m_FileRead != nullptr)
    {
        unsigned int size = 0;
        void* handle = nullptr;
        void* userdata = nullptr;
        FMOD_RESULT result = system.m_FileOpen(name, 0, &size, &handle, &userdata);
        if (result != FMOD_OK)
            return result;
        // A range that leaves the file names bytes that are not there.
        if (offset > size || (length != 0 && uint64_t(offset) + length > size))
            result = FMOD_ERR_FILE_EOF;
        else if (offset > 0 && system.m_FileSeek != nullptr)
            result = system.m_FileSeek(handle, offset, userdata);
        if (result == FMOD_OK)
        {
            // A length of 0 means the rest of the file: size 1000 and offset 200 give 800 bytes.
            const unsigned int want = length != 0 ? std::min(length, size - offset) : size - offset;
            out.resize(want);
            unsigned int read = 0;
            // An empty range succeeds without calling the read callback.
            result = want > 0 ? system.m_FileRead(handle, out.data(), want, &read, userdata) : FMOD_OK;
            // A short file is read as far as it goes.
            if (result == FMOD_ERR_FILE_EOF)
                result = FMOD_OK;
            // Cuts the buffer to the bytes that came; the minimum covers a callback that reports
            // more than was asked for.
            out.resize(std::min(read, want));
        }
        // Reached after a bad range, a failed seek or a failed read too, so an opened handle is
        // closed on each of these paths.
        if (system.m_FileClose != nullptr)
            system.m_FileClose(handle, userdata);
        return result;
    }
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    FMOD_RESULT result = FMOD_OK;
    // ftell gives a negative size on failure. The sum is taken in 64 bits, so a large offset plus
    // length cannot wrap and pass the check.
    if (size < 0 || unsigned(size) < offset || (length != 0 && uint64_t(offset) + length > uint64_t(size)))
        result = FMOD_ERR_FILE_BAD;
    else
    {
        const unsigned int available = unsigned(size) - offset;
        out.resize(length != 0 ? std::min(length, available) : available);
        std::fseek(file, long(offset), SEEK_SET);
        // Unlike the callback path, a short read from the disk is an error.
        if (std::fread(out.data(), 1, out.size(), file) != out.size())
            result = FMOD_ERR_FILE_BAD;
    }
    std::fclose(file);
    return result;
}

// Converts to whole frames, rounding down. A unit other than milliseconds or PCM bytes is taken as
// frames already.
uint32_t ToFrames(unsigned int value, FMOD_TIMEUNIT unit, const SoundRecord& sound)
{
    switch (unit)
    {
        // 500 ms at 44100 Hz is 22050 frames; the product needs 64 bits, as it passes 32 bits
        // after about 97 seconds.
        case FMOD_TIMEUNIT_MS: return uint32_t(uint64_t(value) * uint64_t(sound.data.frequency) / 1000u);
        // Bytes count the decoded float samples, four bytes each: 800 bytes of stereo are 100
        // frames. The maximum avoids a division by zero channels.
        case FMOD_TIMEUNIT_PCMBYTES: return value / uint32_t(std::max(1, sound.data.channels) * 4);
        default: return value;
    }
}

// The inverse of ToFrames, also rounding down, so a round trip may lose a little: frame 1 at 44100
// Hz reads as 0 ms.
unsigned int FromFrames(uint64_t frames, FMOD_TIMEUNIT unit, const SoundRecord& sound)
{
    switch (unit)
    {
        case FMOD_TIMEUNIT_MS:
            return sound.data.frequency > 0 ? unsigned(frames * 1000u / uint64_t(sound.data.frequency)) : 0;
        case FMOD_TIMEUNIT_PCMBYTES: return unsigned(frames * uint64_t(std::max(1, sound.data.channels)) * 4u);
        default: return unsigned(frames);
    }
}

}

// Makes `input` feed `output`. Returns null with the graph unchanged when there is no memory for
// the link. Joining a pair twice makes two links, and the mixer then adds the input twice.
ConnectionRecord* SystemImpl::Connect(DSPRecord* output, DSPRecord* input)
{
    ConnectionRecord* link = KitNew<ConnectionRecord>(FMOD_MEMORY_NORMAL);
    if (link == nullptr)
        return nullptr;
    link->system = this;
    // The unit and its link are pushed together, because the mixer pairs the two lists by index.
    output->inputs.push_back(input);
    output->inputLinks.push_back(link);
    input->outputs.push_back(output);
    return link;
}

// Finds the first link when a pair is joined more than once.
ConnectionRecord* SystemImpl::FindConnection(DSPRecord* output, DSPRecord* input)
{
    for (size_t n = 0; n < output->inputs.size(); ++n)
        if (output->inputs[n] == input)
            return output->inputLinks[n];
    return nullptr;
}

// Undoes one link between the pair; a pair that is not joined is left as it is.
void SystemImpl::Disconnect(DSPRecord* output, DSPRecord* input)
{
    auto found = std::find(output->inputs.begin(), output->inputs.end(), input);
    if (found != output->inputs.end())
    {
        const size_t index = size_t(found - output->inputs.begin());
        // A DSPConnection pointer handed out for this link is dead from here on.
        KitDelete(output->inputLinks[index], FMOD_MEMORY_NORMAL);
        output->inputLinks.erase(output->inputLinks.begin() + std::ptrdiff_t(index));
        output->inputs.erase(found);
    }
    // One entry goes for one link, so a pair joined twice stays listed for the second.
    EraseOne(input->outputs, output);
}

void SystemImpl::DisconnectAll(DSPRecord* unit, bool inputs, bool outputs)
{
    // Each Disconnect shortens the list by one, which ends the loop; the list is read again each
    // time since it changes underneath.
    while (inputs && !unit->inputs.empty())
        Disconnect(unit, unit->inputs.back());
    while (outputs && !unit->outputs.empty())
        Disconnect(unit->outputs.back(), unit);
}

// Makes a unit that is listed in the system but joined to nothing. `created` stays false, and
// while it does DestroyUnit will not call the release callback.
DSPRecord* SystemImpl::NewUnit(UnitKind kind, const FMOD_DSP_DESCRIPTION* description)
{
    DSPRecord* unit = KitNew<DSPRecord>(FMOD_MEMORY_DSP_UNIT);
    if (unit == nullptr)
        return nullptr;
    unit->system = this;
    unit->kind = kind;
    if (description != nullptr)
    {
        unit->description = *description;
        // The caller's name may fill the array without a terminator.
        unit->description.name[sizeof(unit->description.name) - 1] = 0;
        unit->userData = description->userdata;
    }
    else
    {
        const char* name = kind == UnitKind::kSoundCard ? "SoundCard Unit" : "ChannelGroup";
        std::snprintf(unit->description.name, sizeof(unit->description.name), "%s", name);
    }
    // Gives the unit's callbacks a way back from their state to the public DSP object. The cast
    // goes through DSP, so the pointer is that of the base class.
    unit->state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<DSP*>(unit));
    m_Units.push_back(unit);
    return unit;
}

void SystemImpl::DestroyUnit(DSPRecord* unit)
{
    // Channels playing the unit let go of it first, or the mixer would later follow a freed
    // pointer.
    for (ChannelSlot& slot : m_Channels)
        if (slot.generator == unit)
        {
            StopChannel(slot);
            slot.generator = nullptr;
        }
    // The release callback runs while the unit's state and links are still intact.
    if (unit->created && unit->description.release != nullptr)
        unit->description.release(&unit->state);
    unit->created = false;
    DisconnectAll(unit, true, true);
    auto found = std::find(m_Units.begin(), m_Units.end(), unit);
    if (found != m_Units.end())
        m_Units.erase(found);
    KitDelete(unit, FMOD_MEMORY_DSP_UNIT);
}

// Builds a group as two units: the mix unit collects channels and child groups, the head applies
// the volume, and effects go between them. The group has no parent yet, so it is unheard until
// something joins its head to the graph.
GroupRecord* SystemImpl::NewGroup(const char* name)
{
    GroupRecord* group = KitNew<GroupRecord>(FMOD_MEMORY_NORMAL);
    if (group == nullptr)
        return nullptr;
    group->system = this;
    std::snprintf(group->name, sizeof(group->name), "%s", name);
    group->head = NewUnit(UnitKind::kGroupHead, nullptr);
    group->mix = NewUnit(UnitKind::kGroupMix, nullptr);
    group->head->group = group;
    group->mix->group = group;
    // The mix feeds the head directly until addDSP puts an effect between them.
    Connect(group->head, group->mix);
    m_Groups.push_back(group);
    return group;
}

// Children and channels pass to the master group. When the master itself goes there is no heir, so
// children are cut loose and channels are left without a group.
void SystemImpl::DestroyGroup(GroupRecord* group)
{
    GroupRecord* heir = group == m_Master ? nullptr : m_Master;
    // Both branches take the child out of this list, which ends the loop.
    while (!group->children.empty())
    {
        GroupRecord* child = group->children.back();
        if (heir != nullptr)
            SetParent(child, heir);
        else
        {
            group->children.pop_back();
            child->parent = nullptr;
            Disconnect(group->mix, child->head);
        }
    }
    // Slots not in use are rewritten too, so none keeps a pointer to the freed group.
    for (ChannelSlot& slot : m_Channels)
        if (slot.group == group)
            slot.group = heir;
    if (group->parent != nullptr)
    {
        auto& siblings = group->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), group));
    }
    // Effects in the chain stay alive, out of the graph; their owners release them.
    for (DSPRecord* unit : m_Units)
        if (unit->group == group && unit->kind == UnitKind::kCustom)
            unit->group = nullptr;
    // Destroying the two units cuts their links, including the one from the head into the parent's
    // mix.
    DestroyUnit(group->head);
    DestroyUnit(group->mix);
    m_Groups.erase(std::find(m_Groups.begin(), m_Groups.end(), group));
    if (group == m_Master)
        m_Master = nullptr;
    KitDelete(group, FMOD_MEMORY_NORMAL);
}

// Moves a group with everything below it. `parent` must not be null or lie below the group, which
// addGroup checks before calling. The new link starts at mix 1, whatever the old one had.
void SystemImpl::SetParent(GroupRecord* group, GroupRecord* parent)
{
    // The old link goes before the new one is made; otherwise the group would be heard through
    // both parents.
    if (group->parent != nullptr)
    {
        auto& siblings = group->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), group));
        Disconnect(group->parent->mix, group->head);
    }
    group->parent = parent;
    parent->children.push_back(group);
    Connect(parent->mix, group->head);
}

void SystemImpl::StopChannel(ChannelSlot& slot)
{
    // The slot stays in use with its sound, position and settings, so this call alone does not
    // free it for Play. The mixer skips it from now on.
    slot.playing = false;
}

// Ends the loader, detaches the channels and frees the record, in that order. It may block until a
// load in progress has finished.
void SystemImpl::ReleaseSound(SoundRecord* sound)
{
    // The loader never takes the system lock, so joining under it is safe.
    sound->cancelLoad.store(true);
    // Sounds opened the blocking way have no thread to join.
    if (sound->loader.joinable())
        sound->loader.join();
    // Clears the pointer in stopped slots as well, since getPosition and others still look at it.
    for (ChannelSlot& slot : m_Channels)
        if (slot.sound == sound)
        {
            StopChannel(slot);
            slot.sound = nullptr;
        }
    auto found = std::find(m_Sounds.begin(), m_Sounds.end(), sound);
    if (found != m_Sounds.end())
        m_Sounds.erase(found);
    // Shared samples live on while the decoded cache or another sound holds them.
    KitDelete(sound, FMOD_MEMORY_NORMAL);
}

// Starts a voice in the first free slot, with either a sound or a generator unit. When no slot is
// free it fails with FMOD_ERR_CHANNEL_ALLOC and takes none from another channel. It takes no lock,
// so the caller must hold it.
FMOD_RESULT SystemImpl::Play(SoundRecord* sound, DSPRecord* generator, bool paused, Channel** channel)
{
    // Cleared first, so a failed call leaves the caller with null.
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    for (size_t n = 0; n < m_Channels.size(); ++n)
    {
        ChannelSlot& slot = m_Channels[n];
        if (slot.inUse)
            continue;
        // Handles carry the generation, so it must survive the reset below; back at 1 it could
        // match a handle to an earlier voice.
        const uint32_t generation = slot.generation;
        slot = ChannelSlot();
        slot.generation = generation;
        slot.inUse = true;
        slot.playing = true;
        slot.paused = paused;
        slot.sound = sound;
        slot.generator = generator;
        slot.group = m_Master;
        // Grows with each play, so between equal channels AssignVoices keeps the earlier one real.
        slot.order = ++m_PlayOrder;
        if (sound != nullptr)
        {
            // Copies, not references: the channel can change these without touching the sound. The
            // loop count keeps its default of -1, endless.
            slot.mode = sound->mode;
            slot.frequency = sound->defaultFrequency;
            slot.volume = sound->defaultVolume;
            slot.pan = sound->defaultPan;
            slot.priority = sound->defaultPriority;
            slot.loopStart = sound->loopStart;
            slot.loopEnd = sound->loopEnd;
        }
        else
            slot.frequency = float(m_SampleRate);
        if (channel != nullptr)
            *channel = MakeHandle(int(n));
        return FMOD_OK;
    }
    return FMOD_ERR_CHANNEL_ALLOC;
}

// Checks the arguments, gets the bytes, then takes the samples from the decoded cache or decodes
// them, and lists the finished record. A non-blocking file open leaves early for OpenNonBlocking.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
    Sound** sound)
{
    SystemImpl& self = static_cast<SystemImpl&>(*this);
    if (sound == nullptr || name_or_data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    // A structure of another size may have its fields at other places, so it is refused before
    // they are read.
    if (exinfo != nullptr && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    const bool fromMemory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
    // A pointer to bytes says nothing of their number, so the length must come with it.
    if (fromMemory && (exinfo == nullptr || exinfo->length == 0))
        return FMOD_ERR_INVALID_PARAM;
    RawSoundLayout raw = {0, 0, FMOD_SOUND_FORMAT_NONE};
    if ((mode & FMOD_OPENRAW) != 0)
    {
        // Raw samples have no header, so channels, rate and format must come from the caller.
        if (exinfo == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        raw = {exinfo->numchannels, exinfo->defaultfrequency, exinfo->format};
    }
    const FMOD_SOUND_TYPE hint = exinfo != nullptr ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;

    // Here a missing or broken file shows later as FMOD_OPENSTATE_ERROR, not as the result of this
    // call. Sounds from memory are decoded before returning, even with the flag set.
    if ((mode & FMOD_NONBLOCKING) != 0 && !fromMemory)
        return self.OpenNonBlocking(name_or_data, mode, exinfo, hint, sound);
    // No decoder would take the bytes: they are not read for nothing.
    if (!HasDecoderForHint(hint))
        return FMOD_ERR_FORMAT;

    // Reading and decoding run unlocked: a loading thread must not hold up the mixer.
    FileBytes bytes;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(name_or_data);
    size_t size = fromMemory ? exinfo->length : 0;
    if (!fromMemory)
    {
        const FMOD_RESULT result = ReadSoundFile(self, name_or_data, exinfo != nullptr ? exinfo->fileoffset : 0,
            exinfo != nullptr ? exinfo->length : 0, bytes);
        if (result != FMOD_OK)
            return result;
        data = bytes.data();
        size = bytes.size();
    }
    SoundRecord* record = KitNew<SoundRecord>(FMOD_MEMORY_NORMAL);
    if (record == nullptr)
        return FMOD_ERR_MEMORY;
    const RawSoundLayout* layout = (mode & FMOD_OPENRAW) != 0 ? &raw : nullptr;
    // A hit fills the record with the shape and the shared samples, and nothing is decoded.
    if (!self.FindDecoded(data, size, hint, layout, *record))
    {
        const FMOD_RESULT result = DecodeSound(data, size, hint, layout, record->data);
        if (result != FMOD_OK)
        {
            // The record is not in m_Sounds yet, so deleting it is all the cleanup needed.
            KitDelete(record, FMOD_MEMORY_NORMAL);
            return result;
        }
        self.KeepDecoded(data, size, hint, layout, *record);
    }
    record->system = &self;
    record->mode = mode;
    // Must follow the decoding, as the defaults come from the decoded rate and frame count.
    SystemImpl::SetDecodedDefaults(*record);
    if (exinfo != nullptr)
        record->userData = exinfo->userdata;
    // The record is complete before it is listed, and the lock is held for the listing alone.
    KitLock lock(self.m_Lock);
    self.m_Sounds.push_back(record);
    *sound = record;
    return FMOD_OK;
}

// Looks for a kept sound made from the same bytes with the same hint and layout. It runs under its
// own mutex, so a long comparison does not hold the system lock.
bool SystemImpl::FindDecoded(const uint8_t* data, size_t size, FMOD_SOUND_TYPE hint, const RawSoundLayout* raw,
    SoundRecord& record)
{
    std::lock_guard<std::mutex> lock(m_DecodedLock);
    for (auto it = m_Decoded.begin(); it != m_Decoded.end(); ++it)
    {
        // The cheap tests come first; equal sizes are also what keeps memcmp inside both buffers.
        if (it->hint != hint || !SameLayout(raw, it->raw, it->layout) || it->source.size() != size ||
            std::memcmp(it->source.data(), data, size) != 0)
            continue;
        // Both copies are taken before the rotate, after which `it` names a different entry.
        record.data = it->shape;
        record.sharedSamples = it->samples;
        // The newest last: found again, it is kept the longest.
        std::rotate(it, it + 1, m_Decoded.end());
        return true;
    }
    return false;
}

// Moves the record's samples into shared storage and keeps them with a copy of the source bytes.
// Afterwards the record reads them through sharedSamples like a later hit does.
void SystemImpl::KeepDecoded(const uint8_t* data, size_t size, FMOD_SOUND_TYPE hint, const RawSoundLayout* raw,
    SoundRecord& record)
{
    const size_t bytes = size + record.data.samples.size() * sizeof(float);
    // A sound too big on its own is not kept, and its samples stay in the record.
    if (bytes > kKeptDecodedBytes)
        return;
    KeptDecoded kept;
    kept.source.assign(data, data + size);
    kept.hint = hint;
    kept.raw = raw != nullptr;
    kept.layout = raw != nullptr ? *raw : RawSoundLayout{0, 0, FMOD_SOUND_FORMAT_NONE};
    kept.samples = std::allocate_shared<const SampleBuffer>(KitAllocator<SampleBuffer, FMOD_MEMORY_NORMAL>(),
        std::move(record.data.samples));
    // A moved-from vector may hold anything, so it is reset; the shape copied next must carry no
    // samples.
    record.data.samples = SampleBuffer();
    kept.shape = record.data;
    record.sharedSamples = kept.samples;
    // Copying the source bytes is done by now, so the lock covers just the list and its byte
    // count.
    std::lock_guard<std::mutex> lock(m_DecodedLock);
    m_DecodedBytes += kept.Bytes();
    m_Decoded.push_back(std::move(kept));
    // Drops the oldest until the total fits. With 30 MiB kept, adding 5 MiB makes 35, so entries
    // leave the front until at most 32 remain. The new entry fits by itself, so it stays; sounds
    // in use keep dropped samples alive.
    while (m_DecodedBytes > kKeptDecodedBytes && !m_Decoded.empty())
    {
        m_DecodedBytes -= m_Decoded.front().Bytes();
        m_Decoded.erase(m_Decoded.begin());
    }
}

void SystemImpl::ForgetDecoded()
{
    // The entries are swapped out and freed when this variable goes, after the inner lock has
    // ended, so loading threads do not wait for the freeing.
    KitVector<KeptDecoded> forgotten;
    {
        std::lock_guard<std::mutex> lock(m_DecodedLock);
        forgotten.swap(m_Decoded);
        m_DecodedBytes = 0;
    }
}

void SystemImpl::SetDecodedDefaults(SoundRecord& record)
{
    record.defaultFrequency = float(record.data.frequency);
    record.loopStart = 0;
    // The end is inclusive: 48000 frames loop from 0 to 47999. An empty sound gets 0, as the
    // subtraction would wrap to 4294967295.
    record.loopEnd = record.data.frames > 0 ? record.data.frames - 1 : 0;
}

// Returns a record at once and loads it on its own thread. Failures to read or decode reach the
// caller through getOpenState. This path does not use the decoded cache.
FMOD_RESULT SystemImpl::OpenNonBlocking(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
    FMOD_SOUND_TYPE hint, Sound** sound)
{
    SoundRecord* record = KitNew<SoundRecord>(FMOD_MEMORY_NORMAL);
    if (record == nullptr)
        return FMOD_ERR_MEMORY;
    record->system = this;
    record->mode = mode;
    // Set before the record is listed or the thread starts, because a new record says ready by
    // default.
    record->openState.store(FMOD_OPENSTATE_LOADING);
    if (exinfo != nullptr)
        record->userData = exinfo->userdata;
    const unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    const unsigned int length = exinfo != nullptr ? exinfo->length : 0;
    // The thread may outlive the caller's string, so it gets its own copy.
    std::string path(name);
    {
        KitLock lock(m_Lock);
        m_Sounds.push_back(record);
    }
    // The thread uses the record by pointer; ReleaseSound joins it before freeing the record. All
    // captures are by value, since this function returns while the thread runs.
    record->loader = std::thread([this, record, path, offset, length, hint]() {
        FileBytes bytes;
        FMOD_RESULT result = WaitWhileLoadsHeld(*record) ? ReadSoundFile(*this, path.c_str(), offset, length, bytes)
                                                         : FMOD_ERR_FILE_BAD;
        if (result == FMOD_OK)
            result = DecodeSound(bytes.data(), bytes.size(), hint, nullptr, record->data);
        if (result == FMOD_OK)
            SetDecodedDefaults(*record);
        // Stored last with release order, so a reader that sees ready through an acquire load also
        // sees the samples, the loop points and the frequency.
        record->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR,
            std::memory_order_release);
    });
    *sound = record;
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
    Sound** sound)
{
    // The flag is recorded in the mode; the sound takes the same path as any other and is decoded
    // whole.
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Sounds.

#define SOUND_SELF                                          \
    SoundRecord& self = static_cast<SoundRecord&>(*this);   \
    KitLock lock(self.system->m_Lock)

FMOD_RESULT Sound::release()
{
    SystemImpl* system = static_cast<SoundRecord*>(this)->system;
    // The lock belongs to the system and not to the sound, so it can be released after the record
    // is gone.
    KitLock lock(system->m_Lock);
    system->ReleaseSound(static_cast<SoundRecord*>(this));
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    SOUND_SELF;
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The loader writes the frame count without the system lock, so holding that lock is not
    // enough; readiness must be checked first.
    if (!self.Ready())
        return FMOD_ERR_NOTREADY;
    *length = FromFrames(self.data.frames, lengthtype, self);
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    SOUND_SELF;
    if (type != nullptr)
        *type = self.data.type;
    if (format != nullptr)
        *format = self.data.format;
    if (channels != nullptr)
        *channels = self.data.channels;
    // Samples are held as 32-bit floats after decoding, whatever the format reported above.
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SOUND_SELF;
    if (frequency != nullptr)
        *frequency = self.defaultFrequency;
    if (volume != nullptr)
        *volume = self.defaultVolume;
    if (pan != nullptr)
        *pan = self.defaultPan;
    if (priority != nullptr)
        *priority = self.defaultPriority;
    return FMOD_OK;
}

// Takes effect on the next play; channels already started keep the values they copied.
FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    SOUND_SELF;
    self.defaultFrequency = frequency;
    self.defaultVolume = volume;
    self.defaultPan = pan;
    self.defaultPriority = priority;
    return FMOD_OK;
}

// Sets the loop that later plays start with. Both points are converted and checked before either
// is stored, so a refused call leaves the old loop.
FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
    FMOD_TIMEUNIT loopendtype)
{
    SOUND_SELF;
    if (!self.Ready())
        return FMOD_ERR_NOTREADY;
    const uint32_t start = ToFrames(loopstart, loopstarttype, self);
    const uint32_t end = ToFrames(loopend, loopendtype, self);
    // The end is inclusive, so 999 is the highest for 1000 frames. Equal points make a loop of one
    // frame.
    if (start > end || end >= self.data.frames)
        return FMOD_ERR_INVALID_PARAM;
    self.loopStart = start;
    self.loopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
    FMOD_TIMEUNIT loopendtype)
{
    SOUND_SELF;
    // Rounds down: an end at frame 47999 of a 48000 Hz sound reads as 999 ms.
    if (loopstart != nullptr)
        *loopstart = FromFrames(self.loopStart, loopstarttype, self);
    if (loopend != nullptr)
        *loopend = FromFrames(self.loopEnd, loopendtype, self);
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    SOUND_SELF;
    // Replaces the entire mode, while Channel::setMode changes some bits. Channels already playing
    // keep their copy.
    self.mode = mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    SOUND_SELF;
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = self.mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
    bool* diskbusy)
{
    SOUND_SELF;
    // Works during loading, unlike getLength. The load is read once, so the state and the
    // percentage agree; a failed open reports 0 percent.
    const FMOD_OPENSTATE state = self.openState.load(std::memory_order_acquire);
    if (openstate != nullptr)
        *openstate = state;
    if (percentbuffered != nullptr)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    SOUND_SELF;
    if (numsubsounds != nullptr)
        *numsubsounds = 0;
    return FMOD_OK;
}

// No sound here has sub-sounds, so each index is out of range, and the caller's pointer is cleared
// before the error.
FMOD_RESULT Sound::getSubSound(int, Sound** subsound)
{
    SOUND_SELF;
    if (subsound != nullptr)
        *subsound = nullptr;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    SOUND_SELF;
    self.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    SOUND_SELF;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.userData;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    SOUND_SELF;
    if (system != nullptr)
        *system = self.system;
    return FMOD_OK;
}

// Channels: handles resolved under their system's lock.

#define CHANNEL_SELF                                                  \
    SystemImpl* system = SystemImpl::FromHandle(this);                \
    if (system == nullptr)                                            \
        return FMOD_ERR_INVALID_HANDLE;                               \
    KitLock lock(system->m_Lock);                                     \
    ChannelSlot* slot = system->Resolve(this);                        \
    if (slot == nullptr)                                              \
        return FMOD_ERR_INVALID_HANDLE

// In the channel calls, `this` is a handle and not an object. CHANNEL_SELF finds its system, takes
// that system's lock, then resolves the slot, and the order matters since slots may change until
// the lock is held. A handle that does not resolve gives FMOD_ERR_INVALID_HANDLE.
FMOD_RESULT Channel::stop()
{
    CHANNEL_SELF;
    system->StopChannel(*slot);
    return FMOD_OK;
}

// A paused channel, or one waiting for its start clock, still counts as playing.
FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    CHANNEL_SELF;
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = slot->playing;
    return FMOD_OK;
}

// Tells what AssignVoices chose for the last rendered block, so it can change from block to block.
FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    CHANNEL_SELF;
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isvirtual = slot->isVirtual;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    CHANNEL_SELF;
    // The mixer skips a paused channel entirely, so its position stands still.
    slot->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    CHANNEL_SELF;
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = slot->paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    CHANNEL_SELF;
    // clamp lets NaN through, as its comparisons are false, so NaN and infinity are refused first.
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    slot->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    CHANNEL_SELF;
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = slot->volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    CHANNEL_SELF;
    if (!std::isfinite(frequency))
        return FMOD_ERR_INVALID_PARAM;
    // Negative rates become 0, which holds the position; there is no backward play.
    slot->frequency = std::max(frequency, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    CHANNEL_SELF;
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *frequency = slot->frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    CHANNEL_SELF;
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_PARAM;
    // -1 is full left and 1 full right. On a 3D channel the pan level fades this value out in
    // favour of the 3D pan.
    slot->pan = std::clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPan(float* pan)
{
    CHANNEL_SELF;
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pan = slot->pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    CHANNEL_SELF;
    // Unlike a pause, the position goes on moving while nothing is heard.
    slot->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    CHANNEL_SELF;
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = slot->mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    CHANNEL_SELF;
    // Both ends are allowed; 0 is the last to go virtual and 256 the first.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    slot->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    CHANNEL_SELF;
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *priority = slot->priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    CHANNEL_SELF;
    // The type indexes two arrays of FMOD_DELAYTYPE_MAX entries, so anything outside must stop
    // here.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // The halves form a 64-bit DSP clock, counted in output frames. An end clock with both halves
    // 0 means no end.
    slot->delayHi[delaytype] = delayhi;
    slot->delayLo[delaytype] = delaylo;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    CHANNEL_SELF;
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = slot->delayHi[delaytype];
    if (delaylo != nullptr)
        *delaylo = slot->delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    CHANNEL_SELF;
    FMOD_RESULT injected;
    // Failing can make the call return a result of its own choosing, before anything has changed.
    if (system->Failing("Channel::setPosition", injected))
        return injected;
    // A channel playing a unit has no position to move, so the call succeeds without effect.
    if (slot->sound == nullptr)
        return FMOD_OK;
    const uint32_t frames = ToFrames(position, postype, *slot->sound);
    // The frame count itself is already outside: 1000 frames allow 0 to 999.
    if (frames >= slot->sound->data.frames)
        return FMOD_ERR_INVALID_PARAM;
    // Starts on a whole frame, with any earlier fraction dropped.
    slot->position = uint64_t(frames) << 32;
    return FMOD_OK;
}

// Gives whole units of the sound, dropping the fraction of a frame, and 0 for a channel without a
// sound.
FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    CHANNEL_SELF;
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *position = slot->sound != nullptr ? FromFrames(slot->position >> 32, postype, *slot->sound) : 0;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    CHANNEL_SELF;
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    // The loop bits are replaced as a set when one is given, and kept when none is; passing only
    // FMOD_3D leaves the looping alone.
    if ((mode & loopBits) != 0)
        slot->mode = (slot->mode & ~loopBits) | (mode & loopBits);
    // When both are given 3D wins, and the opposite bit is cleared so the slot does not hold the
    // two together.
    if ((mode & FMOD_3D) != 0)
        slot->mode = (slot->mode & ~FMOD_2D) | FMOD_3D;
    else if ((mode & FMOD_2D) != 0)
        slot->mode = (slot->mode & ~FMOD_3D) | FMOD_2D;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    CHANNEL_SELF;
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = slot->mode;
    return FMOD_OK;
}

// Changes this channel and not its sound. When the position lies past the new end, the mixer
// brings it back by whole loop lengths.
FMOD_RESULT Channel::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
    FMOD_TIMEUNIT loopendtype)
{
    CHANNEL_SELF;
    if (slot->sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const uint32_t start = ToFrames(loopstart, loopstarttype, *slot->sound);
    const uint32_t end = ToFrames(loopend, loopendtype, *slot->sound);
    if (start > end || end >= slot->sound->data.frames)
        return FMOD_ERR_INVALID_PARAM;
    slot->loopStart = start;
    slot->loopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT Channel::setLoopCount(int loopcount)
{
    CHANNEL_SELF;
    // -1 loops without end, 0 plays through to the sound's end, and a positive count drops by one
    // at each return to the loop start. Lower values are read as -1.
    slot->loopCount = loopcount < -1 ? -1 : loopcount;
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    CHANNEL_SELF;
    GroupRecord* group = static_cast<GroupRecord*>(channelgroup);
    // Null means the master group. Other pointers are looked up in the list and not followed, so a
    // group already released is refused.
    if (group == nullptr)
        group = system->m_Master;
    else if (std::find(system->m_Groups.begin(), system->m_Groups.end(), group) == system->m_Groups.end())
        return FMOD_ERR_INVALID_HANDLE;
    slot->group = group;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    CHANNEL_SELF;
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = slot->group;
    return FMOD_OK;
}

// Either pointer may be null to leave that half unchanged. The mixer does not read these vectors;
// it uses gain3D and pan3D.
FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CHANNEL_SELF;
    if (pos != nullptr)
        slot->position3D = *pos;
    if (vel != nullptr)
        slot->velocity3D = *vel;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    CHANNEL_SELF;
    if (pos != nullptr)
        *pos = slot->position3D;
    if (vel != nullptr)
        *vel = slot->velocity3D;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    CHANNEL_SELF;
    // Written as negated comparisons so that NaN fails them and is refused too. Equal distances
    // are allowed.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    slot->minDistance = mindistance;
    slot->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    CHANNEL_SELF;
    if (mindistance != nullptr)
        *mindistance = slot->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = slot->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    CHANNEL_SELF;
    // 0 plays the channel with its plain volume and pan, 1 with the full 3D gain and pan, and
    // values between blend the two. NaN is refused.
    if (!(level >= 0.0f && level <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    slot->panLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    CHANNEL_SELF;
    if (!(angle >= 0.0f && angle <= 360.0f))
        return FMOD_ERR_INVALID_PARAM;
    slot->spread = angle;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    CHANNEL_SELF;
    if (!(level >= 0.0f && level <= 5.0f))
        return FMOD_ERR_INVALID_PARAM;
    slot->dopplerLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    CHANNEL_SELF;
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    slot->reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    CHANNEL_SELF;
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prop = slot->reverb;
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    CHANNEL_SELF;
    slot->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    CHANNEL_SELF;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = slot->userData;
    return FMOD_OK;
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    CHANNEL_SELF;
    slot->callback = callback;
    return FMOD_OK;
}

// Gives null for a channel playing a unit, and after the sound was released.
FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_SELF;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = slot->sound;
    return FMOD_OK;
}

FMOD_RESULT Channel::getSystemObject(System** result)
{
    CHANNEL_SELF;
    if (result != nullptr)
        *result = system;
    return FMOD_OK;
}

// Channel groups.

#define GROUP_SELF                                          \
    GroupRecord& self = static_cast<GroupRecord&>(*this);   \
    KitLock lock(self.system->m_Lock)

FMOD_RESULT ChannelGroup::release()
{
    GROUP_SELF;
    // The master must stay, as it inherits the children and channels of every other group
    // released.
    if (&self == self.system->m_Master)
        return FMOD_ERR_INVALID_HANDLE;
    // The record is gone after this line; the lock held is the system's, so it can still be let
    // go.
    self.system->DestroyGroup(&self);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    GROUP_SELF;
    GroupRecord* child = static_cast<GroupRecord*>(group);
    // IsBelow stops cycles: with B inside A, asking B to take A is refused, or the two would be
    // cut off in a ring.
    if (child == nullptr || child == self.system->m_Master || IsBelow(&self, child))
        return FMOD_ERR_INVALID_PARAM;
    self.system->SetParent(child, &self);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    GROUP_SELF;
    // The parent is null for the master and for a group not yet placed.
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = self.parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    GROUP_SELF;
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numgroups = int(self.children.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GROUP_SELF;
    if (group == nullptr || index < 0 || size_t(index) >= self.children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self.children[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    GROUP_SELF;
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    // Applied by the group's head, so it scales child groups and effects along with the channels.
    self.volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    GROUP_SELF;
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = self.volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    GROUP_SELF;
    self.pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMixerVolume(float volume)
{
    GROUP_SELF;
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    // Kept as given, without the clamp to 0 and 1 that setVolume applies.
    self.mixerVolume = volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMixerVolume(float* volume)
{
    GROUP_SELF;
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = self.mixerVolume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    GROUP_SELF;
    // The mixer skips the channels that have this as their group, so their positions hold still,
    // while the effects in the chain go on running.
    self.paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    GROUP_SELF;
    // The head scales its output by 0, so the channels keep advancing in silence.
    self.mute = mute;
    return FMOD_OK;
}

// Puts an effect right under the group's head, after the ones added before it. Starting from mix
// to head, adding A and then B gives mix, A, B, head, so the sound passes A first.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    GROUP_SELF;
    DSPRecord* unit = static_cast<DSPRecord*>(dsp);
    // The units a group is built from cannot be moved into a chain.
    if (unit == nullptr || unit->kind != UnitKind::kCustom)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *self.system;
    // A unit already in the graph is taken out first; remove joins its old neighbours so their
    // path stays whole.
    if (!unit->inputs.empty() || !unit->outputs.empty())
        static_cast<DSP*>(unit)->remove();
    DSPRecord* below = self.head->inputs.empty() ? self.mix : self.head->inputs[0];
    // Without this cut the sound would also reach the head around the new effect and be heard
    // twice.
    system.Disconnect(self.head, below);
    ConnectionRecord* link = system.Connect(self.head, unit);
    system.Connect(unit, below);
    // Lets DestroyGroup find the effect and clear this pointer before the group is freed.
    unit->group = &self;
    // The connection given back is the one into the head, so its mix sets how loud the effect's
    // output enters.
    if (connection != nullptr)
        *connection = link;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    GROUP_SELF;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = self.head;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    GROUP_SELF;
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // A name longer than the buffer is cut short and still terminated.
    std::snprintf(name, size_t(namelen), "%s", self.name);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    GROUP_SELF;
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int count = 0;
    // Counts the group's own channels and not those of child groups; paused and virtual channels
    // are included.
    for (const ChannelSlot& slot : self.system->m_Channels)
        count += slot.inUse && slot.playing && slot.group == &self;
    *numchannels = count;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system)
{
    GROUP_SELF;
    if (system != nullptr)
        *system = self.system;
    return FMOD_OK;
}

// DSP units.

#define DSP_SELF                                        \
    DSPRecord& self = static_cast<DSPRecord&>(*this);   \
    KitLock lock(self.system->m_Lock)

FMOD_RESULT DSP::release()
{
    DSP_SELF;
    // Heads, mixes and the sound card unit belong to their group or system and cannot be released
    // by a caller.
    if (self.kind != UnitKind::kCustom)
        return FMOD_ERR_INVALID_HANDLE;
    // DestroyUnit alone would leave a gap in the chain, so remove first joins the unit's inputs to
    // its outputs.
    remove();
    self.system->DestroyUnit(&self);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    DSP_SELF;
    if (system != nullptr)
        *system = self.system;
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    DSP_SELF;
    self.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    DSP_SELF;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.userData;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    DSP_SELF;
    // A bypassed custom unit hands its input on unchanged; as a channel's generator, which has no
    // input, it is silent.
    self.bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    DSP_SELF;
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = self.bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    DSP_SELF;
    // An inactive group head silences everything below it without rendering it, while an inactive
    // custom unit in a chain passes its input through.
    self.active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    DSP_SELF;
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = self.active;
    return FMOD_OK;
}

// Takes the unit out and joins each of its inputs to each of its outputs. With A and B feeding the
// unit and the unit feeding C, A and B then feed C. New links start at mix 1, not at the mixes of
// the old ones.
FMOD_RESULT DSP::remove()
{
    DSP_SELF;
    SystemImpl& system = *self.system;
    // The neighbours are copied because DisconnectAll empties the unit's own lists.
    const KitVector<DSPRecord*> inputs = self.inputs;
    const KitVector<DSPRecord*> outputs = self.outputs;
    system.DisconnectAll(&self, true, true);
    // A pair already joined (a path beside the unit) keeps its one connection.
    for (DSPRecord* output : outputs)
        for (DSPRecord* input : inputs)
            if (SystemImpl::FindConnection(output, input) == nullptr)
                system.Connect(output, input);
    // Group heads and mixes keep their group, which the mixer needs to find their volume and
    // channels.
    if (self.kind == UnitKind::kCustom)
        self.group = nullptr;
    return FMOD_OK;
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSP_SELF;
    if (name != nullptr)
    {
        // Copies the whole fixed-size array, so the caller's buffer must be at least that large,
        // however short the name is.
        std::memcpy(name, self.description.name, sizeof(self.description.name));
        name[sizeof(self.description.name) - 1] = 0;
    }
    if (version != nullptr)
        *version = self.description.version;
    if (channels != nullptr)
        *channels = self.description.channels;
    if (configwidth != nullptr)
        *configwidth = self.description.configwidth;
    if (configheight != nullptr)
        *configheight = self.description.configheight;
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    DSP_SELF;
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numinputs = int(self.inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    DSP_SELF;
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numoutputs = int(self.outputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    DSP_SELF;
    if (input != nullptr)
        *input = nullptr;
    // A bad index leaves `input` null and `inputconnection` as it was.
    if (index < 0 || size_t(index) >= self.inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input != nullptr)
        *input = self.inputs[size_t(index)];
    if (inputconnection != nullptr)
        *inputconnection = self.inputLinks[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    DSP_SELF;
    if (output != nullptr)
        *output = nullptr;
    if (index < 0 || size_t(index) >= self.outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output != nullptr)
        *output = self.outputs[size_t(index)];
    // Links are stored on the receiving unit, so this one is looked up in the output's lists.
    if (outputconnection != nullptr)
        *outputconnection = SystemImpl::FindConnection(self.outputs[size_t(index)], &self);
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    DSP_SELF;
    // Unlike remove, this joins nothing across the gap: the neighbours lose their path through the
    // unit.
    self.system->DisconnectAll(&self, inputs, outputs);
    return FMOD_OK;
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    DSP_SELF;
    DSPRecord* input = static_cast<DSPRecord*>(target);
    // Refuses a direct loop to itself. A longer loop is accepted, and RenderUnit breaks it by
    // marking a unit before going into its inputs.
    if (input == nullptr || input == &self)
        return FMOD_ERR_INVALID_PARAM;
    ConnectionRecord* link = self.system->Connect(&self, input);
    if (connection != nullptr)
        *connection = link;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    DSP_SELF;
    // The range is checked here, so the unit's callback gets an index within its declared
    // parameters.
    if (index < 0 || index >= self.description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // A unit without a setter accepts the value and drops it. The callback runs with the system
    // lock held.
    return self.description.setparameter != nullptr ? self.description.setparameter(&self.state, index, value)
                                                    : FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int)
{
    DSP_SELF;
    if (index < 0 || index >= self.description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // Without a getter the call succeeds and leaves the caller's value and text as they were.
    return self.description.getparameter != nullptr
               ? self.description.getparameter(&self.state, index, value, valuestr)
               : FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    DSP_SELF;
    return self.description.reset != nullptr ? self.description.reset(&self.state) : FMOD_OK;
}

FMOD_RESULT DSPConnection::setMix(float volume)
{
    ConnectionRecord& self = *static_cast<ConnectionRecord*>(this);
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(self.system->Lock());
    // Scales the input's samples where they enter the output unit. Any finite value is kept: above
    // 1 it amplifies, below 0 it inverts the signal.
    self.mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    ConnectionRecord& self = *static_cast<ConnectionRecord*>(this);
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(self.system->Lock());
    *volume = self.mix;
    return FMOD_OK;
}
}
