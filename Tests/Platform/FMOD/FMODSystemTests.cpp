/*
 * Checks the system around the mixer: error texts, formats, drivers, decoding, file and memory
 * callbacks, and the threads that drive real outputs. Most tests use the manual output, where time
 * moves only through Render. The null sink and SDL tests create their own systems, whose blocks
 * are rendered on another thread, so they poll the DSP clock and bound what they see with a steady
 * clock. Hooks and allocators that outlive a system are put back by the test that sets them.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <openssl/sha.h>

#include "KitTestSupport.h"
#include "Tests/Support/ProcessThreads.h"

namespace
{
std::string ReadFixture(const char* name)
{
    // The path is relative, so the tests must run from the directory that holds the fixtures. A
    // file that cannot be opened gives an empty string, not an error.
    std::ifstream file(std::string("fixtures/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class FMODSystemTests : public ManualKit
{
};

TEST(FMODErrorTests, TextsCoverTheNinetySixCodes)
{
    // Codes run from 0 to 95; the values just outside either end get the fallback text.
    EXPECT_STREQ("No errors.", FMOD_ErrorString(0));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(96));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(-1));
    for (int code : {10, 19, 22, 23, 25, 33, 36, 37, 43, 54, 60, 80})
    {
        EXPECT_STRNE("Unknown error.", FMOD_ErrorString(code)) << code;
        EXPECT_STRNE(FMOD_ErrorString(0), FMOD_ErrorString(code)) << code;
    }
    for (int code = 0; code < 96; ++code)
        for (int other = code + 1; other < 96; ++other)
            ASSERT_STRNE(FMOD_ErrorString(code), FMOD_ErrorString(other)) << code << " " << other;
}

TEST_F(FMODSystemTests, DefaultsAreTheMixersFormat)
{
    Init();
    unsigned int length = 0;
    int count = 0;
    ASSERT_EQ(FMOD_OK, m_System->getDSPBufferSize(&length, &count));
    EXPECT_EQ(1024u, length);
    EXPECT_EQ(4, count);
    int rate = 0;
    int channels = 0;
    ASSERT_EQ(FMOD_OK, m_System->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(2, channels);
}

TEST_F(FMODSystemTests, RefusesARateItCannotUse)
{
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System->setSoftwareFormat(4000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System->setSoftwareFormat(192000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_OK, m_System->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    int rate = 0;
    ASSERT_EQ(FMOD_OK, m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(44100, rate);
}

TEST_F(FMODSystemTests, HasNoBuiltInEffectTypes)
{
    Init();
    // A deliberately non-null value that is never followed: it shows that the failing call clears
    // the pointer itself.
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(this);
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, m_System->createDSPByType(1, &dsp));
    EXPECT_EQ(nullptr, dsp);
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, FMOD::Debug_SetLevel(1));
}

TEST_F(FMODSystemTests, ManualDriversReportTheirGuidAndSpeakerMode)
{
    // Set for the process rather than for one system, which is why the last line of the test puts
    // it back.
    FMOD_Test_SetManualDrivers(2, FMOD_SPEAKERMODE_MONO);
    int count = 0;
    ASSERT_EQ(FMOD_OK, m_System->getNumDrivers(&count));
    EXPECT_EQ(2, count);
    char name[64];
    FMOD_GUID first, second;
    ASSERT_EQ(FMOD_OK, m_System->getDriverInfo(0, name, sizeof(name), &first));
    ASSERT_EQ(FMOD_OK, m_System->getDriverInfo(1, name, sizeof(name), &second));
    EXPECT_NE(0, std::memcmp(&first, &second, sizeof(first)));
    // A driver's GUID is the first 16 bytes of the SHA-1 of its name.
    unsigned char digest[SHA_DIGEST_LENGTH];
    // The name buffer was filled twice and now holds the second driver's name, so the digest is
    // compared with the second GUID. SHA-1 gives 20 bytes, of which the GUID takes 16.
    SHA1(reinterpret_cast<const unsigned char*>(name), std::strlen(name), digest);
    EXPECT_EQ(0, std::memcmp(&second, digest, sizeof(second)));
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
    ASSERT_EQ(FMOD_OK, m_System->getDriverCaps(1, nullptr, nullptr, &mode));
    EXPECT_EQ(FMOD_SPEAKERMODE_MONO, mode);
    // Two drivers mean indices 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System->getDriverInfo(2, name, sizeof(name), &first));
    FMOD_Test_SetManualDrivers(0, FMOD_SPEAKERMODE_STEREO);
}

TEST_F(FMODSystemTests, SpeakerModesBeyondTwoChannelsAreRefused)
{
    EXPECT_NE(FMOD_OK, m_System->setSpeakerMode(FMOD_SPEAKERMODE_5POINT1));
    // Accepted although it is a surround mode, because its signal is matrix-encoded into two
    // channels.
    EXPECT_EQ(FMOD_OK, m_System->setSpeakerMode(FMOD_SPEAKERMODE_SRS5_1_MATRIX));
    EXPECT_EQ(FMOD_OK, m_System->setSpeakerMode(FMOD_SPEAKERMODE_STEREO));
}

TEST_F(FMODSystemTests, InjectedFailuresAnswerTheirCode)
{
    // Failures are chosen by the name of the call. The same call succeeds after the clearing, so
    // the refusal came from the hook alone.
    FMOD_Test_SetFailure("setSpeakerMode", FMOD_ERR_OUTPUT_INIT);
    EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, m_System->setSpeakerMode(FMOD_SPEAKERMODE_STEREO));
    FMOD_Test_ClearFailures();
    EXPECT_EQ(FMOD_OK, m_System->setSpeakerMode(FMOD_SPEAKERMODE_STEREO));
}

TEST_F(FMODSystemTests, DeviceListChangeIsDeliveredFromUpdate)
{
    Init();
    // The callback is a plain function pointer, so the lambda cannot capture anything and the
    // counter has to be static. It is reset because it outlives the test.
    static int s_Calls = 0;
    s_Calls = 0;
    ASSERT_EQ(FMOD_OK, m_System->setCallback([](FMOD_SYSTEM*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*) {
        s_Calls += type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED;
        return FMOD_OK;
    }));
    FMOD_Test_SignalDeviceListChanged(m_System);
    // The signal only leaves a note; the callback runs in the next update, and only in that one.
    EXPECT_EQ(0, s_Calls);
    ASSERT_EQ(FMOD_OK, m_System->update());
    EXPECT_EQ(1, s_Calls);
    ASSERT_EQ(FMOD_OK, m_System->update());
    EXPECT_EQ(1, s_Calls);
}

TEST_F(FMODSystemTests, DecodesEveryWavSampleFormat)
{
    Init();
    // Builds a mono 48 kHz WAV with the plain 44-byte header. The RIFF size leaves out its own
    // first 8 bytes, hence 36 plus the data. For 16 bits, the byte rate is 96000 and a frame is 2
    // bytes.
    auto wav = [](int tag, int bits, const std::string& data) {
        // WAV numbers are little-endian, so the low byte goes first whatever the host's order.
        auto le32 = [](std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i))); };
        auto le16 = [](std::string& s, uint16_t v) { s.push_back(char(v)); s.push_back(char(v >> 8)); };
        std::string out = "RIFF";
        le32(out, uint32_t(36 + data.size()));
        out += "WAVEfmt ";
        le32(out, 16);
        le16(out, uint16_t(tag));
        le16(out, 1);
        le32(out, 48000);
        le32(out, uint32_t(48000 * bits / 8));
        le16(out, uint16_t(bits / 8));
        le16(out, uint16_t(bits));
        out += "data";
        le32(out, uint32_t(data.size()));
        return out + data;
    };
    const float half = 0.5f;
    std::string floatBytes(4, '\0');
    // Copies the float in the host's byte order, so this case expects a little-endian machine.
    std::memcpy(floatBytes.data(), &half, 4);
    // Each case holds one sample worth 0.5. 8-bit data is unsigned around 128, so 192 gives 64 /
    // 128; the wider integers are signed, as in 0x4000 / 32768. The lengths are spelled out
    // because the data contains zero bytes, which would end a plain literal. Tag 1 is integer PCM
    // and tag 3 is float.
    const struct { const char* name; std::string bytes; float sample; } cases[] = {
        {"8-bit", wav(1, 8, std::string(1, char(192))), 0.5f},
        {"16-bit", wav(1, 16, std::string("\x00\x40", 2)), 0.5f},
        {"24-bit", wav(1, 24, std::string("\x00\x00\x40", 3)), 0.5f},
        {"32-bit", wav(1, 32, std::string("\x00\x00\x00\x40", 4)), 0.5f},
        {"float", wav(3, 32, floatBytes), 0.5f},
    };
    for (const auto& c : cases)
    {
        FMOD::Sound* sound = CreateFromMemory(c.bytes);
        ASSERT_NE(nullptr, sound) << c.name;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel)) << c.name;
        EXPECT_FLOAT_EQ(c.sample, Render(1)[0]) << c.name;
        sound->release();
    }
}

TEST_F(FMODSystemTests, DecodesOggVorbisAndAdts)
{
    Init();
    // The AAC decoder answers mono streams as stereo: they may carry parametric stereo.
    const struct { const char* file; FMOD_SOUND_TYPE type; int rate; int channels; unsigned int minimumFrames; } cases[] = {
        {"sine.ogg", FMOD_SOUND_TYPE_OGGVORBIS, 22050, 1, 5000},
        {"silence.aac", FMOD_SOUND_TYPE_AAC, 48000, 2, 7 * 1024},
    };
    for (const auto& c : cases)
    {
        const std::string bytes = ReadFixture(c.file);
        // Tells a fixture that was not found apart from one that does not decode.
        ASSERT_FALSE(bytes.empty()) << c.file;
        FMOD::Sound* sound = CreateFromMemory(bytes);
        ASSERT_NE(nullptr, sound) << c.file;
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        int channels = 0;
        ASSERT_EQ(FMOD_OK, sound->getFormat(&type, nullptr, &channels, nullptr));
        EXPECT_EQ(c.type, type) << c.file;
        EXPECT_EQ(c.channels, channels) << c.file;
        float rate = 0.0f;
        ASSERT_EQ(FMOD_OK, sound->getDefaults(&rate, nullptr, nullptr, nullptr));
        EXPECT_EQ(float(c.rate), rate) << c.file;
        unsigned int frames = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
        // A lower bound, not an exact length. For the AAC file it is seven frames of 1024 samples,
        // 7168.
        EXPECT_GE(frames, c.minimumFrames) << c.file;
        sound->release();
    }
}

TEST_F(FMODSystemTests, TheUnsupportedContainerHintAnswersFormatForEveryCodec)
{
    Init();
    for (const char* file : {"sine.wav", "sine.ogg", "silence.aac"})
    {
        const std::string bytes = ReadFixture(file);
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        // The hint decides before the content does: the same bytes that load without a hint are
        // refused under this one.
        info.suggestedsoundtype = FMOD_SOUND_TYPE_MPEG;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_ERR_FORMAT, m_System->createSound(bytes.data(), FMOD_OPENMEMORY, &info, &sound)) << file;
        EXPECT_EQ(nullptr, sound);
        // Unknown leaves the type to be detected from the bytes.
        info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        EXPECT_EQ(FMOD_OK, m_System->createSound(bytes.data(), FMOD_OPENMEMORY, &info, &sound)) << file;
        sound->release();
    }
}

TEST_F(FMODSystemTests, RefusesDamagedSounds)
{
    Init();
    const std::string wav = MakeWav(Ramp(10), 1, 48000);
    // Each case fails at a different stage: no known signature, a header cut short, a WAV whose
    // data comes without a format, an Ogg signature followed by nonsense, and an ADTS sync word
    // whose frame length is zero, less than its own header. The explicit lengths keep the embedded
    // zero bytes.
    const struct { const char* name; std::string bytes; } cases[] = {
        {"garbage", "not a sound at all"},
        {"truncated header", wav.substr(0, 20)},
        {"no format chunk", std::string("RIFF\x10\0\0\0WAVEdata\x04\0\0\0\0\0\0\0", 24)},
        {"bad ogg", "OggS" + std::string(60, '\x01')},
        {"bad adts", std::string("\xFF\xF1\x00\x00\x00\x00\x00\x00", 8)},
    };
    for (const auto& c : cases)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(c.bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_ERR_FORMAT, m_System->createSound(c.bytes.data(), FMOD_OPENMEMORY, &info, &sound)) << c.name;
        // A refused sound must leave the caller's pointer null.
        EXPECT_EQ(nullptr, sound) << c.name;
    }
}

TEST_F(FMODSystemTests, AnOggCommentLengthBeyondItsPacketIsRefused)
{
    Init();
    std::string bytes = ReadFixture("sine.ogg");
    // The search starts at 4 to step over the first page's own signature. A Vorbis stream keeps
    // its identification header alone on the first page, so the second page opens with the comment
    // header.
    const size_t second = bytes.find("OggS", 4);
    ASSERT_NE(std::string::npos, second);
    // Byte 26 of an Ogg page holds the number of segments. The table of that many bytes follows
    // the 27 fixed ones, and the packet data comes after it.
    const size_t segments = uint8_t(bytes[second + 26]);
    // The vendor length of the comment header, after its type byte and "vorbis".
    const size_t vendorLength = second + 27 + segments + 7;
    // Sets the 32-bit length to 4294967295, far more than the packet can hold. The decoder must
    // refuse it instead of reading or allocating that much.
    for (int i = 0; i < 4; ++i)
        bytes[vendorLength + size_t(i)] = char(0xFF);
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System->createSound(bytes.data(), FMOD_OPENMEMORY, &info, &sound));
    EXPECT_EQ(nullptr, sound);
}

// What the file callbacks below saw, together with the bytes they serve and the read position.
struct FileLog
{
    std::string opened;
    unsigned int seekedTo = 0;
    bool closed = false;
    std::string bytes;
    size_t position = 0;
};
// Gives the callbacks their log, since they cannot capture it. It points at a local of the running
// test and is cleared at the end.
FileLog* s_File = nullptr;

TEST_F(FMODSystemTests, NamedSoundsAreReadThroughTheFileCallbacks)
{
    FileLog log;
    // Four bytes of filler stand before the WAV, so it can be decoded only if the offset given
    // below is respected.
    log.bytes = "xxxx" + MakeWav(Ramp(10, 100), 1, 48000);
    s_File = &log;
    ASSERT_EQ(FMOD_OK, m_System->setFileSystem(
        [](const char* name, int, unsigned int* size, void** handle, void**) {
            s_File->opened = name;
            *size = unsigned(s_File->bytes.size());
            *handle = s_File;
            return FMOD_OK;
        },
        [](void*, void*) { s_File->closed = true; return FMOD_OK; },
        [](void*, void* buffer, unsigned int size, unsigned int* read, void*) {
            // Never hands out more than remains. When the request is larger, the rest is delivered
            // and end of file is reported in the same call.
            const size_t n = std::min(size_t(size), s_File->bytes.size() - s_File->position);
            std::memcpy(buffer, s_File->bytes.data() + s_File->position, n);
            s_File->position += n;
            *read = unsigned(n);
            return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
        },
        [](void*, unsigned int pos, void*) { s_File->seekedTo = pos; s_File->position = pos; return FMOD_OK; },
        nullptr, nullptr, -1));
    Init();
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.fileoffset = 4;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createSound("sharedassets0.resource", FMOD_CREATESAMPLE, &info, &sound));
    EXPECT_EQ("sharedassets0.resource", log.opened);
    EXPECT_EQ(4u, log.seekedTo);
    // The file is already closed when createSound returns, so playing the sample needs no further
    // reads.
    EXPECT_TRUE(log.closed);
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
    EXPECT_EQ(0.0f, Render(2)[2 * 0]);
    s_File = nullptr;
}

// A sound made again from the same bytes (a scene loaded again) shares the
// samples decoded the first time, even once the first is released; a changed
// byte or another raw layout decodes anew, and closing lets the kept go.
TEST_F(FMODSystemTests, SoundsMadeAgainFromTheSameBytesShareTheSamplesDecodedOnce)
{
    Init();
    const std::string wav = MakeWav(Ramp(100, 50), 1, 48000);
    FMOD::Sound* first = CreateFromMemory(wav);
    ASSERT_NE(nullptr, first);
    // Kept only to compare addresses; it is not read through after the release.
    const float* samples = FMOD_Test_GetSamples(first);
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, first, false, nullptr));
    const std::vector<float> played = Render(8);
    ASSERT_EQ(FMOD_OK, first->release());

    FMOD::Sound* again = CreateFromMemory(wav);
    ASSERT_NE(nullptr, again);
    // The same address means the samples were found again, not decoded into new memory.
    EXPECT_EQ(samples, FMOD_Test_GetSamples(again));
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, again, false, nullptr));
    // Equal only if the first sound has stopped contributing; otherwise both would be in the sum.
    EXPECT_EQ(played, Render(8));
    unsigned int length = 0;
    ASSERT_EQ(FMOD_OK, again->getLength(&length, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(100u, length);

    std::string changed = wav;
    // The data is the last 200 bytes, so this is the high byte of the first sample. That sample
    // changes from 0 to 0x7F00, and the header stays intact, so the sound still decodes.
    changed[changed.size() - 199] = char(0x7f);
    FMOD::Sound* damaged = CreateFromMemory(changed);
    ASSERT_NE(nullptr, damaged);
    EXPECT_NE(samples, FMOD_Test_GetSamples(damaged));

    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = unsigned(wav.size());
    // Opened raw, the whole file, header included, is taken as 16-bit stereo. The bytes are the
    // same as the first time but the layout is not, so the kept samples must not be reused.
    info.numchannels = 2;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* raw = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createSound(wav.data(), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_CREATESAMPLE, &info, &raw));
    EXPECT_NE(samples, FMOD_Test_GetSamples(raw));
    // The original, the changed copy and the raw reading; the sound made again added nothing.
    EXPECT_EQ(3u, FMOD_Test_GetKeptDecodedCount(m_System));

    ASSERT_EQ(FMOD_OK, m_System->close());
    EXPECT_EQ(0u, FMOD_Test_GetKeptDecodedCount(m_System));
}

TEST_F(FMODSystemTests, MemoryGoesThroughTheInstalledCallbacksByType)
{
    // The allocator can be changed only while no memory is live, so the fixture's system has to go
    // first.
    m_System->release();
    m_System = nullptr;
    static std::atomic<int> s_ByType[9];
    for (auto& count : s_ByType)
        count = 0;
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0,
        [](unsigned int size, FMOD_MEMORY_TYPE type, const char*) {
            // Types outside 1 to 8 are counted in slot 0, which keeps the index within the nine
            // slots.
            ++s_ByType[type >= 1 && type <= 8 ? type : 0];
            return std::malloc(size);
        },
        [](void* p, unsigned int size, FMOD_MEMORY_TYPE, const char*) { return std::realloc(p, size); },
        [](void* p, FMOD_MEMORY_TYPE, const char*) { std::free(p); }));
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&m_System));
    // A second allocator may not take over while memory of the first is live.
    EXPECT_EQ(FMOD_ERR_INITIALIZED, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr));
    ASSERT_EQ(FMOD_OK, m_System->setOutput(FMOD_OUTPUTTYPE_MANUAL));
    Init();
    CreateFromMemory(MakeWav(Ramp(100), 1, 48000));
    Render(16);
    m_System->release();
    m_System = nullptr;
    EXPECT_GT(s_ByType[FMOD_MEMORY_NORMAL].load(), 0);
    EXPECT_GT(s_ByType[FMOD_MEMORY_SAMPLEDATA].load(), 0);
    EXPECT_GT(s_ByType[FMOD_MEMORY_DSP_UNIT].load(), 0);
    EXPECT_GT(s_ByType[FMOD_MEMORY_DSP_BUFFER].load(), 0);
    // Null callbacks bring back the default allocator, possible now that the system is released. A
    // new system then takes the place of the one the fixture had made.
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr));
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&m_System));
}

// A block of 8192 frames at 8 kHz lasts a second: closing while the mixer
// waits for its next block must not wait that out (each closed system did).
TEST(FMODNullSinkTests, ClosingWakesTheMixerFromItsWaitForTheNextBlock)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NULLSINK));
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(8192, 2));
    ASSERT_EQ(FMOD_OK, system->setSoftwareFormat(8000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    ASSERT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
    // The first block is rendered at once; the mixer then waits a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // About 0.1 s of the 1.024 s block has passed, so a close that waited it out would take some
    // 0.9 s, well over the bound of 500 ms.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(FMOD_OK, system->close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_EQ(FMOD_OK, system->release());
}

namespace
{
// The kit's mixer threads now running in this process.
bool IsMixerThread(const std::string& name)
{
    return name == "FMOD mixer";
}

int MixerThreads()
{
    return CountProcessThreadsNamed(IsMixerThread);
}

// The mixer threads left once a joined one has left the listing.
int MixerThreadsAfterJoin()
{
    return CountProcessThreadsNamedAfterJoin(IsMixerThread, 0);
}

FMOD::System* StartNullSink(unsigned int bufferLength)
{
    FMOD::System* system = nullptr;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NULLSINK));
    EXPECT_EQ(FMOD_OK, system->setDSPBufferSize(bufferLength, 2));
    EXPECT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
    return system;
}

uint64_t DSPClockOf(FMOD::System& system)
{
    unsigned int hi = 0;
    unsigned int lo = 0;
    EXPECT_EQ(FMOD_OK, system.getDSPClock(&hi, &lo));
    // The clock comes in two 32-bit halves. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    return (uint64_t(hi) << 32) | lo;
}

// Waits (up to ten seconds) until `system` has rendered past `frames`.
bool RendersPast(FMOD::System& system, uint64_t frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The clock must go beyond the mark; reaching it is not enough. RendersPast(system, 0)
    // therefore means that at least one block is done.
    while (DSPClockOf(system) <= frames)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
}

// Systems on the null sink share one mixer thread: one opened and closed
// while another runs starts and joins none, each keeps its own clock, and
// the last one closed takes the thread with it.
TEST(FMODNullSinkTests, SystemsShareOneMixerThreadThatTheLastCloseJoins)
{
    // The thread names itself once it runs: it is counted once a block is rendered.
    ASSERT_EQ(0, MixerThreadsAfterJoin());
    FMOD::System* first = StartNullSink(256);
    EXPECT_TRUE(RendersPast(*first, 0));
    EXPECT_EQ(1, MixerThreads());
    for (int round = 0; round < 3; ++round)
    {
        FMOD::System* second = StartNullSink(512);
        EXPECT_TRUE(RendersPast(*second, 1024)) << round;
        // Measured from the first system's clock as it is now, so it proves new progress of two
        // 256-frame blocks while the second system is open.
        EXPECT_TRUE(RendersPast(*first, DSPClockOf(*first) + 512)) << round;
        EXPECT_EQ(1, MixerThreads()) << round;
        ASSERT_EQ(FMOD_OK, second->release());
        // Releasing the second system must leave the thread running for the first.
        EXPECT_EQ(1, MixerThreads()) << round;
    }
    // The first still renders once the others have gone.
    EXPECT_TRUE(RendersPast(*first, DSPClockOf(*first) + 512));
    ASSERT_EQ(FMOD_OK, first->close());
    EXPECT_EQ(0, MixerThreadsAfterJoin());
    // Opened again, it has a thread again.
    ASSERT_EQ(FMOD_OK, first->init(8, FMOD_INIT_NORMAL, nullptr));
    EXPECT_TRUE(RendersPast(*first, 256));
    EXPECT_EQ(1, MixerThreads());
    ASSERT_EQ(FMOD_OK, first->release());
    EXPECT_EQ(0, MixerThreadsAfterJoin());
}

TEST(FMODNullSinkTests, RendersInRealTimeWhileTheMainThreadSets)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NULLSINK));
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(256, 4));
    // The mixer's clock runs from init: the real-time bound counts from there
    // too, whatever the set-up below costs on a busy machine.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(FMOD_OK, system->init(32, FMOD_INIT_NORMAL, nullptr));
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    const std::string wav = MakeWav(Ramp(48000), 1, 48000);
    info.length = unsigned(wav.size());
    FMOD::Sound* sound = nullptr;
    // Looping, so that no channel ends by itself however late the mixer is; each round stops its
    // own.
    ASSERT_EQ(FMOD_OK, system->createSound(wav.data(), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("g", &group));
    // Set for at least 150 ms and until the mixer has rendered 100 ms; a
    // busy machine may hold the mixer back, so the wait is long.
    unsigned int hi = 0, lo = 0;
    int n = 0;
    // 4800 frames are 100 ms at 48 kHz. The loop runs for at least 150 ms, then on until that much
    // is rendered, and gives up at 20 s.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(150) ||
           (lo < 4800 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)))
    {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        // The remainders cycle through volumes 0 to 0.9, the pans -1, 0 and 1, and rates of 24000
        // to 30000, so the settings keep changing under the running mixer.
        channel->setVolume(float(n % 10) / 10.0f);
        channel->setPan(float(n % 3) - 1.0f);
        channel->setFrequency(24000.0f + float(n % 7) * 1000.0f);
        channel->setChannelGroup(group);
        group->setVolume(float(n % 5) / 5.0f);
        system->update();
        channel->stop();
        ASSERT_EQ(FMOD_OK, system->getDSPClock(&hi, &lo));
        ++n;
    }
    // Taken after the last clock reading, so the elapsed time cannot be too short for it. At 0.15
    // s the bound is 7200 + 512 = 7712 frames.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(lo, 4800u);
    // Real time: never ahead of the clock by more than the block in hand.
    EXPECT_LE(double(lo), elapsed * 48000.0 + 2 * 256);
    ASSERT_EQ(FMOD_OK, system->release());
}

FMOD_RESULT Constant(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outchannels)
{
    // Ignores its input and fills every output channel, so it needs no source.
    for (unsigned int i = 0; i < length * unsigned(outchannels); ++i)
        out[i] = 0.5f;
    return FMOD_OK;
}

TEST_F(FMODSystemTests, AGeneratorUnitPlaysOnAChannel)
{
    Init();
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    description.read = &Constant;
    FMOD::DSP* generator = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createDSP(&description, &generator));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel));
    ASSERT_EQ(FMOD_OK, channel->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, channel->setPan(1.0f));
    const std::vector<float> out = Render(8);
    // Panned fully right: the left is silent, and the right holds 0.5 x 0.5 = 0.25.
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.25f, out[1]);
    // Releasing the unit ends its channel.
    ASSERT_EQ(FMOD_OK, generator->release());
    bool playing = true;
    // No update has run since the release, so the channel can still be asked and answers that it
    // has stopped.
    ASSERT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_FALSE(playing);
}

TEST(FMODSdlOutputTests, TheSdlOutputPullsBlocksOnItsThread)
{
    // SDL's dummy driver has no sound card but runs the device callback.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_SDL));
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(512, 4));
    const FMOD_RESULT result = system->init(16, FMOD_INIT_NORMAL, nullptr);
    // A machine that cannot open the device skips the test rather than failing it. The system is
    // released first, because the skip returns at once.
    if (result == FMOD_ERR_OUTPUT_INIT)
    {
        system->release();
        GTEST_SKIP() << "SDL cannot open an audio device here";
    }
    ASSERT_EQ(FMOD_OK, result);
    unsigned int hi = 0, lo = 0;
    // Polls for up to 200 x 5 ms, one second of sleep, and stops as soon as the clock has moved.
    // Nothing here calls Render, so only the output's own thread can move it.
    for (int i = 0; i < 200 && lo == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        system->getDSPClock(&hi, &lo);
    }
    EXPECT_GT(lo, 0u);
    ASSERT_EQ(FMOD_OK, system->release());
}
}
