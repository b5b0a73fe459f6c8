#pragma once

#include <cstdint>

// The audio kit's plain types: result codes, modes, enumerations, the records
// callers fill in and the callback signatures. The kit's objects are declared
// in their own headers (FMODSystem.h and the rest); fmod.hpp takes them all.

typedef int FMOD_RESULT;

// The codes the engine acts on keep their numbers; the rest of the 96 texts
// (FMODErrors.cpp) are this kit's own.
constexpr FMOD_RESULT FMOD_OK = 0;
constexpr FMOD_RESULT FMOD_ERR_ALREADYLOCKED = 1;
constexpr FMOD_RESULT FMOD_ERR_BADCOMMAND = 2;
constexpr FMOD_RESULT FMOD_ERR_CHANNEL_ALLOC = 10;
constexpr FMOD_RESULT FMOD_ERR_CHANNEL_STOLEN = 11;
constexpr FMOD_RESULT FMOD_ERR_FILE_BAD = 19;
constexpr FMOD_RESULT FMOD_ERR_FILE_COULDNOTSEEK = 20;
constexpr FMOD_RESULT FMOD_ERR_FILE_EOF = 22;
constexpr FMOD_RESULT FMOD_ERR_FILE_NOTFOUND = 23;
constexpr FMOD_RESULT FMOD_ERR_FORMAT = 25;
constexpr FMOD_RESULT FMOD_ERR_INITIALIZATION = 31;
constexpr FMOD_RESULT FMOD_ERR_INITIALIZED = 32;
constexpr FMOD_RESULT FMOD_ERR_INVALID_FILEHANDLE = 33;
constexpr FMOD_RESULT FMOD_ERR_INVALID_HANDLE = 36;
constexpr FMOD_RESULT FMOD_ERR_INVALID_PARAM = 37;
constexpr FMOD_RESULT FMOD_ERR_INVALID_SPEAKER = 39;
constexpr FMOD_RESULT FMOD_ERR_MEMORY = 43;
constexpr FMOD_RESULT FMOD_ERR_NEEDS3D = 46;
constexpr FMOD_RESULT FMOD_ERR_NOTREADY = 54;
constexpr FMOD_RESULT FMOD_ERR_OUTPUT_INIT = 60;
constexpr FMOD_RESULT FMOD_ERR_UNINITIALIZED = 75;
constexpr FMOD_RESULT FMOD_ERR_UNSUPPORTED = 80;
constexpr FMOD_RESULT FMOD_RESULT_COUNT = 96;

// Mode bits of sounds and channels.
typedef uint32_t FMOD_MODE;
enum : FMOD_MODE
{
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_LOOP_BIDI = 0x4,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_OPENONLY = 0x2000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_3D_CUSTOMROLLOFF = 0x4000000,
    FMOD_OPENMEMORY_POINT = 0x10000000,
};

typedef uint32_t FMOD_TIMEUNIT;
enum : FMOD_TIMEUNIT
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
    FMOD_TIMEUNIT_RAWBYTES = 0x8,
};

typedef int FMOD_OUTPUTTYPE;
enum : FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    // SDL2 audio on this host.
    FMOD_OUTPUTTYPE_SDL = 20,
    // The null sink: a mixer thread that renders in real time and plays nothing.
    FMOD_OUTPUTTYPE_NULLSINK = 21,
    // No thread: the caller renders blocks with System::mixManual (tests).
    FMOD_OUTPUTTYPE_MANUAL = 22,
};

typedef int FMOD_SPEAKERMODE;
enum : FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    // A matrix-encoded surround carried on two channels.
    FMOD_SPEAKERMODE_SRS5_1_MATRIX = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};

typedef int FMOD_SOUND_FORMAT;
enum : FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

typedef int FMOD_SOUND_TYPE;
enum : FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    // A hint this kit has no decoder for: creation answers FMOD_ERR_FORMAT, so
    // the caller retries without a hint.
    FMOD_SOUND_TYPE_MPEG = 8,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_AAC = 25,
    FMOD_SOUND_TYPE_USER = 26,
};

typedef int FMOD_OPENSTATE;
enum : FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

typedef int FMOD_DSP_RESAMPLER;
enum : FMOD_DSP_RESAMPLER
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

typedef int FMOD_DSP_TYPE;
typedef int FMOD_CHANNELINDEX;
enum : FMOD_CHANNELINDEX
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

typedef int FMOD_DELAYTYPE;
enum : FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

typedef uint32_t FMOD_CAPS;
enum : FMOD_CAPS
{
    FMOD_CAPS_NONE = 0,
};

typedef uint32_t FMOD_INITFLAGS;
enum : FMOD_INITFLAGS
{
    FMOD_INIT_NORMAL = 0,
};

typedef int FMOD_TIMEUNIT_RAW;
enum
{
    FMOD_TIMEUNIT_RAW_BYTES = 0,
};

typedef int FMOD_CHANNEL_CALLBACKTYPE;
enum : FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

typedef int FMOD_SYSTEM_CALLBACKTYPE;
enum : FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

// The kit's memory types: which pool an allocation belongs to.
typedef int FMOD_MEMORY_TYPE;
enum : FMOD_MEMORY_TYPE
{
    FMOD_MEMORY_STREAM_FILE = 1,
    FMOD_MEMORY_STREAM_DECODE = 2,
    FMOD_MEMORY_NORMAL = 3,
    FMOD_MEMORY_SAMPLEDATA = 4,
    FMOD_MEMORY_DSP_UNIT = 5,
    FMOD_MEMORY_PLUGIN = 6,
    FMOD_MEMORY_PERSISTENT = 7,
    FMOD_MEMORY_DSP_BUFFER = 8,
    FMOD_MEMORY_ALL = -1,
};

// The iOS audio-session categories a caller may ask for. Recorded only.
enum
{
    FMOD_AUDIOSESSION_AMBIENT = 1,
    FMOD_AUDIOSESSION_SOLOAMBIENT = 2,
    FMOD_AUDIOSESSION_PLAYANDRECORD = 4,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(FMOD_GUID) == 16, "a driver GUID is 16 bytes");

struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    uint32_t Flags;
    void* ConnectionPoint;
};

// Opaque C-side handles that callbacks receive; they are the kit objects.
struct FMOD_CHANNEL;
struct FMOD_SYSTEM;
struct FMOD_DSP;

typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
    void* commanddata1, void* commanddata2);
typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type,
    void* commanddata1, void* commanddata2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD_CHANNEL* channel, float distance);

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type,
    const char* sourcestr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize,
    void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
    unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREADCALLBACK)(void* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);

// What a custom unit's callbacks receive: the unit and its plug-in data.
struct FMOD_DSP_STATE
{
    FMOD_DSP* instance;
    void* plugindata;
    uint16_t speakermask;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
// Runs on the mixer thread: `length` frames of `inchannels` interleaved floats
// in, `outchannels` out.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
    unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int pos);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    uint32_t version;
    // 0: the unit takes the mixer's channel count.
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* config;
    int configwidth;
    int configheight;
    // Becomes the unit's user data.
    void* userdata;
};

// Extra information for createSound; cbsize must be sizeof(FMOD_CREATESOUNDEXINFO).
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    // Bytes to read: of memory data, or of the file from fileoffset (0: to its end).
    unsigned int length;
    unsigned int fileoffset;
    // For FMOD_OPENRAW and FMOD_OPENUSER.
    int numchannels;
    int defaultfrequency;
    FMOD_SOUND_FORMAT format;
    // A container hint; FMOD_SOUND_TYPE_UNKNOWN probes the bytes.
    FMOD_SOUND_TYPE suggestedsoundtype;
    void* userdata;
};
