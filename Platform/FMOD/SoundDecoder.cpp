/*
 * Turns the bytes of a WAV, Ogg Vorbis or ADTS AAC file, or headerless PCM with a given layout,
 * into interleaved float samples in a DecodedSound. DecodeSound is the entry: it picks one decoder
 * from the caller's raw layout or the leading bytes, and hands back an empty result on failure.
 * WAV and raw data both end in ConvertPcm, while the compressed formats are pulled block by block
 * from stb_vorbis or FAAD and appended. Every path refuses a layout that LayoutIsUsable rejects
 * and a total above kMaxDecodedSamples. Library handles are opened and closed within one call, so
 * nothing carries over to the next.
 */
#include "Platform/FMOD/SoundDecoder.h"

#include <cstring>
#include <vector>

#include <neaacdec.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace
{
// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter. Each
// byte is widened before its shift because a top byte of 0x80 or more would overflow a signed int.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

bool IsWav(const uint8_t* data, size_t size)
{
    // The size test comes first so that the compares stay inside the data; DecodeWav relies on
    // these 12 bytes when it starts past them.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

bool IsOgg(const uint8_t* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "OggS", 4) == 0;
}

// ADTS frames begin with twelve set bits and a layer of 0.
bool IsAdts(const uint8_t* data, size_t size)
{
    // The mask ignores bits 3 and 0 of the second byte, so 0xF1 and 0xF9 both pass, while an MP3
    // header's 0xFB gives 0xF2 and is refused.
    return size >= 7 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

// 0 means the format cannot be converted; ConvertPcm must test for it before it divides by the
// frame size.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return 1;
        case FMOD_SOUND_FORMAT_PCM16: return 2;
        case FMOD_SOUND_FORMAT_PCM24: return 3;
        case FMOD_SOUND_FORMAT_PCM32:
        case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
        default: return 0;
    }
}

float ConvertSample(const uint8_t* p, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        // 8-bit PCM is unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and 255 gives
        // about 0.992.
        case FMOD_SOUND_FORMAT_PCM8: return (float(p[0]) - 128.0f) / 128.0f;
        case FMOD_SOUND_FORMAT_PCM16: return float(int16_t(ReadLE16(p))) / 32768.0f;
        case FMOD_SOUND_FORMAT_PCM24:
        {
            // The three bytes go into the top of the word so that the shift back down carries the
            // sign: 00 00 80 becomes 0x80000000, then -8388608, which scales to -1.0.
            const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) / 8388608.0f;
        }
        case FMOD_SOUND_FORMAT_PCM32: return float(double(int32_t(ReadLE32(p))) / 2147483648.0);
        case FMOD_SOUND_FORMAT_PCMFLOAT:
        {
            float f;
            // Copied rather than cast because p may be unaligned. Float input is not clamped, so
            // values beyond -1 to 1 pass through.
            std::memcpy(&f, p, 4);
            return f;
        }
        default: return 0.0f;
    }
}

// The lower bounds matter as much as the upper ones: a channel count of 0 would be a divisor
// later, and a file's rate above INT32_MAX arrives here as a negative int.
bool LayoutIsUsable(int channels, int frequency)
{
    return channels >= 1 && channels <= kMaxDecodedChannels && frequency >= 1000 && frequency <= 384000;
}

FMOD_RESULT ConvertPcm(const uint8_t* data, size_t size, const RawSoundLayout& layout, DecodedSound& out)
{
    const int bytes = BytesPerSample(layout.format);
    if (bytes == 0 || !LayoutIsUsable(layout.channels, layout.frequency))
        return FMOD_ERR_FORMAT;
    const size_t frameBytes = size_t(bytes) * size_t(layout.channels);
    // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames of 4 bytes,
    // and 2 bytes are ignored. Data shorter than one frame succeeds with 0 frames.
    const size_t frames = size / frameBytes;
    // Checked before the resize, so the cap also limits the memory asked for.
    if (frames * size_t(layout.channels) > kMaxDecodedSamples)
        return FMOD_ERR_FORMAT;
    out.samples.resize(frames * size_t(layout.channels));
    for (size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = ConvertSample(data + i * size_t(bytes), layout.format);
    out.channels = layout.channels;
    out.frequency = layout.frequency;
    out.frames = uint32_t(frames);
    out.format = layout.format;
    return FMOD_OK;
}

// Walks the RIFF chunks in file order, skipping those it does not know, and finishes at the first
// data chunk. A format chunk must come before it, since the samples cannot be read without one.
FMOD_RESULT DecodeWav(const uint8_t* data, size_t size, DecodedSound& out)
{
    RawSoundLayout layout = {0, 0, FMOD_SOUND_FORMAT_NONE};
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const uint32_t chunkSize = ReadLE32(data + pos + 4);
        const uint8_t* body = data + pos + 8;
        const size_t available = size - pos - 8;
        if (std::memcmp(data + pos, "fmt ", 4) == 0)
        {
            // 16 bytes is the least that holds the fields read below; the bit depth is the last of
            // them, at bytes 14 and 15.
            if (chunkSize < 16 || chunkSize > available)
                return FMOD_ERR_FORMAT;
            uint16_t tag = ReadLE16(body);
            const int bits = ReadLE16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real tag in its sub-format.
            if (tag == 0xFFFE && chunkSize >= 26)
                tag = ReadLE16(body + 24);
            layout.channels = ReadLE16(body + 2);
            layout.frequency = int(ReadLE32(body + 4));
            if (tag == 1 && bits == 8)
                layout.format = FMOD_SOUND_FORMAT_PCM8;
            else if (tag == 1 && bits == 16)
                layout.format = FMOD_SOUND_FORMAT_PCM16;
            else if (tag == 1 && bits == 24)
                layout.format = FMOD_SOUND_FORMAT_PCM24;
            else if (tag == 1 && bits == 32)
                layout.format = FMOD_SOUND_FORMAT_PCM32;
            else if (tag == 3 && bits == 32)
                layout.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            else
                return FMOD_ERR_FORMAT;
            haveFormat = true;
        }
        else if (std::memcmp(data + pos, "data", 4) == 0)
        {
            if (!haveFormat)
                return FMOD_ERR_FORMAT;
            // Writers that stream leave the size at its maximum: take what is there.
            const size_t bytes = chunkSize <= available ? chunkSize : available;
            const FMOD_RESULT result = ConvertPcm(body, bytes, layout, out);
            if (result == FMOD_OK)
                out.type = FMOD_SOUND_TYPE_WAV;
            return result;
        }
        // A skipped chunk that claims more than is left ends the walk, which also keeps pos from
        // running far past the data.
        if (chunkSize > available)
            break;
        // Chunks are padded to an even length that their size field leaves out: a 5-byte chunk
        // advances pos by 8 + 5 + 1 = 14.
        pos += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    return FMOD_ERR_FORMAT;
}

// The first `count` packets of an Ogg stream, joined from its pages. False
// for a damaged page.
bool ReadOggPackets(const uint8_t* data, size_t size, int count, std::vector<std::vector<uint8_t>>& packets)
{
    // The last element is always the packet still being filled. It stays open from one page to the
    // next, which is how a packet that spans pages gets joined.
    packets.assign(1, {});
    size_t pos = 0;
    while (pos + 27 <= size && int(packets.size()) <= count)
    {
        if (std::memcmp(data + pos, "OggS", 4) != 0)
            return false;
        const size_t segments = data[pos + 26];
        const uint8_t* table = data + pos + 27;
        // The segment table must be checked as a whole before its entries are read; each segment's
        // body is checked separately below.
        if (pos + 27 + segments > size)
            return false;
        size_t body = pos + 27 + segments;
        for (size_t i = 0; i < segments; ++i)
        {
            const size_t length = table[i];
            if (body + length > size)
                return false;
            packets.back().insert(packets.back().end(), data + body, data + body + length);
            body += length;
            // A segment of 255 bytes means the packet goes on, and a shorter one ends it: 300
            // bytes are stored as 255 and 45, and 510 as 255, 255 and 0.
            if (length < 255)
            {
                if (int(packets.size()) == count)
                    return true;
                packets.emplace_back();
            }
        }
        pos = body;
    }
    // The data may run out while the last packet is still open. That packet counts too, so callers
    // must check lengths against the bytes gathered.
    return int(packets.size()) >= count;
}

// The comment header's lengths must lie inside its packet: the decoder
// trusts them (a length of 2^32 - 1 wraps its allocation).
bool OggCommentHeaderIsSound(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> packets;
    if (!ReadOggPackets(data, size, 2, packets) || packets.size() < 2)
        return false;
    const std::vector<uint8_t>& comment = packets[1];
    // Skips the packet type byte and the six letters "vorbis".
    size_t pos = 7;
    auto take = [&](uint64_t length) {
        // Compares with what is left instead of adding to pos, so a huge length cannot wrap. This
        // needs pos to stay within the packet, which the size tests around each 4-byte read
        // ensure.
        if (length > comment.size() - pos)
            return false;
        pos += size_t(length);
        return true;
    };
    if (comment.size() < 7 + 4)
        return false;
    const uint32_t vendor = ReadLE32(comment.data() + pos);
    pos += 4;
    if (!take(vendor) || comment.size() - pos < 4)
        return false;
    const uint32_t entries = ReadLE32(comment.data() + pos);
    pos += 4;
    // The entry count itself needs no limit: each pass uses up at least 4 bytes, so a false count
    // fails once the packet runs out.
    for (uint32_t i = 0; i < entries; ++i)
    {
        if (comment.size() - pos < 4)
            return false;
        const uint32_t length = ReadLE32(comment.data() + pos);
        pos += 4;
        if (!take(length))
            return false;
    }
    return true;
}

// The decoder's memory comes from one arena of ours: its allocations on a
// failed open are not all given back, and an arena also bounds what a
// hostile stream can ask for. Opens that run out of room retry with more.
class VorbisArena
{
public:
    // Owns the block until destruction, hence no copying. Get lends it out, so the arena must
    // outlive the decoder opened on it. Check IsValid before use, as the allocation can fail.
    explicit VorbisArena(size_t size) : m_Memory(KitAllocate(size, FMOD_MEMORY_STREAM_DECODE)), m_Size(size) {}
    ~VorbisArena() { KitFree(m_Memory, FMOD_MEMORY_STREAM_DECODE); }
    VorbisArena(const VorbisArena&) = delete;
    VorbisArena& operator=(const VorbisArena&) = delete;
    stb_vorbis_alloc Get() const { return stb_vorbis_alloc{static_cast<char*>(m_Memory), int(m_Size)}; }
    bool IsValid() const { return m_Memory != nullptr; }

private:
    void* m_Memory;
    size_t m_Size;
};

// Makes one attempt with one arena. needsMore is set only when the open itself ran out of room;
// any other failure is final. Frames are added to out, so it must arrive empty.
FMOD_RESULT DecodeOggIn(const uint8_t* data, size_t size, const VorbisArena& arena, DecodedSound& out, bool& needsMore)
{
    needsMore = false;
    int error = 0;
    stb_vorbis_alloc alloc = arena.Get();
    stb_vorbis* vorbis = stb_vorbis_open_memory(data, int(size), &error, &alloc);
    if (vorbis == nullptr)
    {
        needsMore = error == VORBIS_outofmem;
        return FMOD_ERR_FORMAT;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    FMOD_RESULT result = FMOD_OK;
    if (!LayoutIsUsable(info.channels, int(info.sample_rate)))
        result = FMOD_ERR_FORMAT;
    float block[4096];
    // The block is counted in floats, so stereo gets 4096 / 2 = 2048 frames a call. The fallback
    // to 1 avoids dividing by zero, as this line runs even when the layout was refused.
    const int blockFrames = int(sizeof(block) / sizeof(float)) / (info.channels > 0 ? info.channels : 1);
    while (result == FMOD_OK)
    {
        const int frames = stb_vorbis_get_samples_float_interleaved(vorbis, info.channels, block,
            blockFrames * info.channels);
        if (frames <= 0)
            break;
        // Widened to size_t before the sum, and tested before the append, so neither the frame
        // count nor the buffer passes the cap.
        if ((size_t(out.frames) + size_t(frames)) * size_t(info.channels) > kMaxDecodedSamples)
            result = FMOD_ERR_FORMAT;
        else
        {
            out.samples.insert(out.samples.end(), block, block + size_t(frames) * size_t(info.channels));
            out.frames += uint32_t(frames);
        }
    }
    stb_vorbis_close(vorbis);
    if (result != FMOD_OK || out.frames == 0)
        return FMOD_ERR_FORMAT;
    out.channels = info.channels;
    out.frequency = int(info.sample_rate);
    out.type = FMOD_SOUND_TYPE_OGGVORBIS;
    out.format = FMOD_SOUND_FORMAT_PCM16;
    return FMOD_OK;
}

FMOD_RESULT DecodeOgg(const uint8_t* data, size_t size, DecodedSound& out)
{
    // The decoder takes its length as an int, and the comment header must be checked before the
    // decoder sees it.
    if (size > size_t(INT32_MAX) || !OggCommentHeaderIsSound(data, size))
        return FMOD_ERR_FORMAT;
    // Tries 256 KiB, then 2 MiB, then 16 MiB. A stream that cannot be opened in the largest is
    // reported as a bad format, not as a lack of memory.
    for (size_t arenaSize : {size_t(256) << 10, size_t(2) << 20, size_t(16) << 20})
    {
        VorbisArena arena(arenaSize);
        if (!arena.IsValid())
            return FMOD_ERR_MEMORY;
        bool needsMore = false;
        out = DecodedSound();
        const FMOD_RESULT result = DecodeOggIn(data, size, arena, out, needsMore);
        if (!needsMore)
            return result;
    }
    return FMOD_ERR_FORMAT;
}

FMOD_RESULT DecodeAdts(const uint8_t* data, size_t size, DecodedSound& out)
{
    NeAACDecHandle decoder = NeAACDecOpen();
    if (decoder == nullptr)
        return FMOD_ERR_MEMORY;
    // The configuration has to be set before NeAACDecInit. Float output is what makes the cast of
    // the decoded samples below valid, and downMatrix 0 keeps the stream's own channels instead of
    // folding them to stereo.
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
    config->outputFormat = FAAD_FMT_FLOAT;
    config->downMatrix = 0;
    NeAACDecSetConfiguration(decoder, config);

    unsigned long rate = 0;
    unsigned char channels = 0;
    const unsigned long usable = size > 0x7fffffffu ? 0x7fffffffu : (unsigned long)size;
    long consumed = NeAACDecInit(decoder, const_cast<uint8_t*>(data), usable, &rate, &channels);
    // A negative count is a failed init; otherwise it is the number of bytes to skip before the
    // first frame.
    FMOD_RESULT result = consumed < 0 || !LayoutIsUsable(channels, int(rate)) ? FMOD_ERR_FORMAT : FMOD_OK;
    size_t pos = consumed > 0 ? size_t(consumed) : 0;
    while (result == FMOD_OK && pos < size)
    {
        NeAACDecFrameInfo frame;
        std::memset(&frame, 0, sizeof(frame));
        const unsigned long left = size - pos > 0x7fffffffu ? 0x7fffffffu : (unsigned long)(size - pos);
        const float* samples =
            static_cast<const float*>(NeAACDecDecode(decoder, &frame, const_cast<uint8_t*>(data + pos), left));
        // An error ends the loop but keeps the frames decoded so far, so a file cut short still
        // plays up to the cut. Stopping when nothing was consumed prevents an endless loop.
        if (frame.error != 0 || frame.bytesconsumed == 0)
            break;
        pos += frame.bytesconsumed;
        // A frame whose layout differs from the stream's is damaged data.
        if (frame.channels != channels)
            break;
        // FAAD counts samples over all channels: 2048 samples in stereo are 1024 frames.
        const size_t frames = frame.samples / channels;
        if ((size_t(out.frames) + frames) * size_t(channels) > kMaxDecodedSamples)
            result = FMOD_ERR_FORMAT;
        else if (samples != nullptr && frames > 0)
        {
            out.samples.insert(out.samples.end(), samples, samples + frames * channels);
            out.frames += uint32_t(frames);
        }
    }
    NeAACDecClose(decoder);
    // Unlike PCM, a compressed stream that yields no frames is an error.
    if (result != FMOD_OK || out.frames == 0)
        return FMOD_ERR_FORMAT;
    out.channels = channels;
    out.frequency = int(rate);
    out.type = FMOD_SOUND_TYPE_AAC;
    out.format = FMOD_SOUND_FORMAT_PCM16;
    return FMOD_OK;
}
}

bool HasDecoderForHint(FMOD_SOUND_TYPE hint)
{
    return hint != FMOD_SOUND_TYPE_MPEG;
}

// A raw layout wins over any probing. The hint can only refuse: with a WAV hint, bytes that begin
// with "OggS" still go to DecodeOgg.
FMOD_RESULT DecodeSound(const uint8_t* data, size_t size, FMOD_SOUND_TYPE hint, const RawSoundLayout* raw,
    DecodedSound& out)
{
    out = DecodedSound();
    if (!HasDecoderForHint(hint))
        return FMOD_ERR_FORMAT;
    FMOD_RESULT result = FMOD_ERR_FORMAT;
    if (raw != nullptr)
        result = ConvertPcm(data, size, *raw, out), out.type = FMOD_SOUND_TYPE_RAW;
    else if (IsWav(data, size))
        result = DecodeWav(data, size, out);
    else if (IsOgg(data, size))
        result = DecodeOgg(data, size, out);
    else if (IsAdts(data, size))
        result = DecodeAdts(data, size, out);
    // A decoder can fail after appending samples, for instance on reaching the cap, and the raw
    // branch sets the type even on failure; clearing here hides both from the caller.
    if (result != FMOD_OK)
        out = DecodedSound();
    return result;
}
