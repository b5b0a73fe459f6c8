#pragma once

#include <cstddef>
#include <cstdint>

// The procedural texture kit: a linker that joins package graphs (written in
// the assembly text of README.md) into one binary, and an engine that computes
// the binary's outputs into pixel buffers. Every call answers 0 on success and
// a non-zero code otherwise; nothing is ever thrown.
//
// Thread safety: a linker context, a linker handle or an engine handle is used
// by one thread at a time; distinct objects may be used from distinct threads.
// The engine calls its callbacks in the thread that called Compute.

enum SubstanceErrorCode
{
    Substance_Error_None = 0,
    Substance_Error_InvalidParameter = 1,
    Substance_Error_BadVersion = 2,
    Substance_Error_BadAssembly = 3,
    Substance_Error_UnknownIdentifier = 4,
    Substance_Error_NothingSelected = 5,
    Substance_Error_BadBinary = 6,
    Substance_Error_IndexOutOfRange = 7,
    Substance_Error_BadInputType = 8,
    Substance_Error_OutOfBudget = 9,
    Substance_Error_OutOfMemory = 10,
};

// The only version and platform pair the linker accepts.
constexpr uint32_t kSubstanceLinkerVersion = 65537;
constexpr uint32_t kSubstanceLinkerPlatform = 27;
// Callback kind of the identifier callback.
constexpr uint32_t kSubstanceLinkerCallbackUidCollision = 4;

enum SubstanceLinkerSelect
{
    Substance_Linker_Select_Select = 1,
    Substance_Linker_Select_UnselectAll = 2,
};

// Kit pixel formats.
enum SubstancePixelFormat
{
    Substance_PF_RGBA = 0,
    Substance_PF_DXT1 = 1,
    Substance_PF_PVRTC4 = 7,
    Substance_PF_ETC1 = 11,
    Substance_PF_DXT5 = 17,
};

// Kit input types (the component count follows from the type).
enum SubstanceInputType
{
    Substance_IType_Float = 0,
    Substance_IType_Float2 = 1,
    Substance_IType_Float3 = 2,
    Substance_IType_Float4 = 3,
    Substance_IType_Integer = 4,
    Substance_IType_Image = 5,
    Substance_IType_Integer2 = 8,
    Substance_IType_Integer3 = 9,
    Substance_IType_Integer4 = 10,
};

constexpr uint32_t kSubstanceInputHint = 0x800;
constexpr uint32_t kSubstanceOutputsPush = 2;
constexpr uint32_t kSubstanceOutputsHint = 0x802;

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceEngineContext;
struct SubstanceEngineHandle;

// kind 0: an output identifier changed; kind 1: an input identifier changed.
typedef void (*SubstanceLinkerUidCallback)(uint32_t kind, uint32_t oldIdentifier, uint32_t newIdentifier);

// One channel of a shuffled output: channel `sourceChannel` (0 red .. 3 alpha)
// of output `sourceIdentifier`, remapped to low + value × (high − low) when
// the description's levels are used.
struct SubstanceShuffleChannel
{
    uint32_t sourceIdentifier;
    uint32_t sourceChannel;
    float levelLow;
    float levelHigh;
};

struct SubstanceShuffleDesc
{
    SubstanceShuffleChannel channels[4]; // in slot order
    uint32_t useLevels;
};

// An image handed to an image input, or a computed result. Pixels of an input
// are RGBA32 rows; a result holds every mip level of its kit format, largest
// first. A result's buffer comes from the context's allocation callback and
// belongs to the receiver.
struct SubstanceTextureDesc
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t mipmapCount;
    uint16_t reserved0;
    uint32_t reserved1;
    uint32_t reserved2;
};

struct SubstanceOutputResult
{
    SubstanceTextureDesc texture;
    size_t byteCount;
};

// The engine's view of one input: `identifier` is its linked identifier.
struct SubstanceInputDesc
{
    uint32_t identifier;
    uint32_t inputType;
    const char* name; // owned by the engine handle
};

// The 88-byte resources record: only the memory budget is read; 0 means none.
struct SubstanceHardResources
{
    uint32_t reserved0;
    uint8_t processorUsage[32];
    uint8_t reserved1[32];
    uint32_t memoryBudget; // at offset 68
    uint8_t reserved2[16];
};
static_assert(sizeof(SubstanceHardResources) == 88, "the resources record is 88 bytes");
static_assert(offsetof(SubstanceHardResources, memoryBudget) == 68, "the budget sits at offset 68");

struct SubstanceEngineCallbacks
{
    // Each computed output, in push order. `userData` is the handle's.
    void (*outputCompleted)(SubstanceEngineHandle* handle, uint32_t outputIdentifier,
        const SubstanceOutputResult* result, void* userData);
    // Result buffers; null fails the computation with Substance_Error_OutOfMemory.
    void* (*allocate)(size_t bytes, size_t alignment);
};

// --- linker ---
int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t platform);
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, SubstanceLinkerUidCallback callback);
int substanceLinkerContextRelease(SubstanceLinkerContext* context);
int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
// Parses and appends the graphs of an assembly. An identifier already used in
// this handle is renumbered and reported through the callback.
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const char* data, size_t size);
int substanceLinkerHandleCreateOutputShuffle(SubstanceLinkerHandle* handle, uint32_t* newIdentifier,
    uint32_t pixelFormat, uint32_t mipmaps, uint32_t mode, const SubstanceShuffleDesc* desc);
int substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier, const int32_t values[4]);
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t identifier);
// The binary stays valid until the handle is released.
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const unsigned char** binary, size_t* size);
int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);

// --- engine ---
int substanceContextInit(SubstanceEngineContext** context, const SubstanceEngineCallbacks* callbacks);
int substanceContextRelease(SubstanceEngineContext* context);
// Copies the binary; `userData` is handed to the output callback.
int substanceHandleInit(SubstanceEngineHandle** handle, SubstanceEngineContext* context, const void* binary,
    size_t size, void* userData);
int substanceHandleGetInputDesc(SubstanceEngineHandle* handle, uint32_t index, SubstanceInputDesc* desc);
// `flags` 0 sets the value (floats for types 0-3, int32 for 4 and 8-10, one
// SubstanceTextureDesc for 5); kSubstanceInputHint only announces a change.
int substanceHandleSetInput(SubstanceEngineHandle* handle, uint32_t flags, uint32_t index, uint32_t inputType,
    const void* values);
int substanceHandlePushOutputs(SubstanceEngineHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count);
// Computes the pushed outputs in the calling thread; the push list empties.
int substanceHandleCompute(SubstanceEngineHandle* handle, uint32_t flags);
int substanceHandleEndBatch(SubstanceEngineHandle* handle, uint32_t flags);
int substanceHandleSetResources(SubstanceEngineHandle* handle, uint32_t flags, const SubstanceHardResources* resources,
    const SubstanceHardResources* second, uint32_t secondCount);
int substanceHandleRelease(SubstanceEngineHandle* handle);

// Components of a kit input type: 1-4 floats for 0-3, one integer for 4, two
// to four for 8-10; 0 for images and unknown types.
int substanceGetInputComponents(uint32_t inputType);
bool substanceInputIsInteger(uint32_t inputType);

// Computations that computed outputs since the process started (every
// handle); for tests and statistics.
uint64_t substanceGetComputeCount();
