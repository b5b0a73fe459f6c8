/*
 * Evaluates parsed kit programs on the CPU and hands the finished textures to the host through
 * callbacks. A context holds the callbacks; a handle made from it owns one program, its current
 * input values and a queue of pushed output identifiers. The host sets inputs, pushes outputs and
 * then computes, which resolves each queued identifier to a shuffle, checks the memory budget,
 * draws level 0 pixel by pixel, encodes the mip chain and calls back. Inputs keep their values
 * between computations, while the queue is emptied by each one that gets past its argument check.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>

#include "Platform/Substance/SubstanceEncoders.h"
#include "Platform/Substance/SubstanceProgram.h"
#include "Platform/Substance/substance.h"

struct SubstanceEngineContext
{
    SubstanceEngineCallbacks callbacks = {};
};

namespace
{
// One engine input: where it lives in the program, and the image last set.
struct EngineInput
{
    // `graph` and `input` are indices into the handle's program, which InputOf turns back into the
    // input itself.
    size_t graph;
    size_t input;
    // Only the descriptor is copied. Its buffer still belongs to the caller and is read during a
    // computation, so it has to stay valid until then.
    SubstanceTextureDesc image;
};

// Shared by all handles in the process. Relaxed ordering is enough because no other data is
// published through it.
std::atomic<uint64_t> s_ComputeCount{0};

// What one shuffled output needs to be evaluated.
struct Evaluation
{
    const KitProgram* program;
    const std::vector<EngineInput>* inputs;
};

// Sizes are powers of two held as exponents: 8 means 256 pixels when a graph has no size input,
// and 12 caps a side at 4096.
constexpr int kDefaultLog2Size = 8;
constexpr int kMaxLog2Size = 12;
} // namespace

struct SubstanceEngineHandle
{
    // Borrowed: releasing the handle leaves the context alone, and computing reads its callbacks.
    SubstanceEngineContext* context = nullptr;
    void* userData = nullptr;
    // Numeric input values set by the host are written into this copy of the program, so
    // evaluation finds them there.
    KitProgram program;
    std::vector<EngineInput> inputs; // non-constant inputs, in program order
    // Output identifiers waiting for the next computation, without duplicates and in push order.
    std::vector<uint32_t> pushed;
    // In bytes; 0 means no limit.
    uint32_t memoryBudget = 0;
};

namespace
{
const KitInput& InputOf(const KitProgram& program, const EngineInput& input)
{
    return program.graphs[input.graph].inputs[input.input];
}

// Gives a colour as four floats, either its own literal or the current value of the input it
// refers to. Components that the input lacks are filled in: a single value v becomes (v, v, v, 1),
// a pair (u, v) becomes (u, v, 0, 1).
void ResolveColour(const KitGraph& graph, const KitColour& colour, float rgba[4])
{
    if (colour.inputIndex < 0)
    {
        std::copy_n(colour.rgba, 4, rgba);
        return;
    }
    const KitInput& input = graph.inputs[colour.inputIndex];
    const int components = KitInputComponents(input.type);
    for (int i = 0; i < 4; ++i)
        rgba[i] = i < components ? input.values[i] : (i == 3 ? 1.0f : (components == 1 ? input.values[0] : 0.0f));
}

// Searches the graph's whole input list, constant inputs included, so a fixed size or seed is
// found as well. The fallback is returned when the name is missing or the input has too few
// components.
float InputScalar(const KitGraph& graph, const char* name, int component, float fallback)
{
    for (const KitInput& input : graph.inputs)
        if (input.name == name && component < KitInputComponents(input.type))
            return input.values[component];
    return fallback;
}

// Reads the size as base-2 exponents: (9, 8) gives 512 × 256. An input with only one component
// makes the output square, because the height falls back to the width's exponent. The clamp also
// keeps the shift from getting a negative or oversized count.
void OutputSize(const KitGraph& graph, int& width, int& height)
{
    const int log2Width = static_cast<int>(InputScalar(graph, "$outputsize", 0, kDefaultLog2Size));
    const int log2Height = static_cast<int>(InputScalar(graph, "$outputsize", 1, static_cast<float>(log2Width)));
    width = 1 << std::clamp(log2Width, 0, kMaxLog2Size);
    height = 1 << std::clamp(log2Height, 0, kMaxLog2Size);
}

const SubstanceTextureDesc* ImageOf(const Evaluation& e, const KitGraph& graph, int inputIndex)
{
    // The graph is matched by address, so `graph` must be a reference into the evaluated program;
    // a copy of it would match nothing. An input whose image was not set yields null, just like an
    // unknown index.
    for (const EngineInput& input : *e.inputs)
        if (&e.program->graphs[input.graph] == &graph && static_cast<int>(input.input) == inputIndex)
            return input.image.buffer != nullptr ? &input.image : nullptr;
    return nullptr;
}

// Computes one pixel of an output as four floats, nominally 0 to 1. Coordinates are scaled by the
// target size passed in, so a graph can be drawn at a size other than its own.
void Generate(const Evaluation& e, const KitGraph& graph, const KitOutput& output, int x, int y, int width, int height,
    float rgba[4])
{
    float a[4], b[4];
    ResolveColour(graph, output.first, a);
    ResolveColour(graph, output.second, b);
    switch (output.generator)
    {
    case KitGenerator::Solid: std::copy_n(a, 4, rgba); return;
    case KitGenerator::Checker:
    {
        const int cells = static_cast<int>(output.parameter);
        // Multiplying before dividing turns a pixel into a cell number: with 4 cells over 256
        // pixels, x = 64 is in cell 1. The colour alternates with the parity of column plus row.
        const bool odd = ((x * cells / width) + (y * cells / height)) & 1;
        std::copy_n(odd ? b : a, 4, rgba);
        return;
    }
    case KitGenerator::Gradient:
    {
        // Samples at the pixel centre, so t stays strictly between 0 and 1 and the end colours are
        // approached but not reached exactly.
        const float t = (x + 0.5f) / width;
        for (int i = 0; i < 4; ++i)
            rgba[i] = a[i] + (b[i] - a[i]) * t;
        return;
    }
    case KitGenerator::Noise:
    {
        const int seed = static_cast<int>(InputScalar(graph, "$randomseed", 0, 0));
        // Gradient noise is 0 at lattice points; holding z at 0.5 keeps the sampled plane off
        // them, so whole-number x and y do not all come out as the same grey.
        const float n = stb_perlin_noise3_seed(x * output.parameter / width, y * output.parameter / height, 0.5f, 0,
            0, 0, seed);
        // Maps noise from about -1 to 1 onto 0 to 1, and clamps what falls outside.
        rgba[0] = rgba[1] = rgba[2] = std::clamp(n * 0.5f + 0.5f, 0.0f, 1.0f);
        rgba[3] = 1.0f;
        return;
    }
    case KitGenerator::Image:
    {
        const SubstanceTextureDesc* image = ImageOf(e, graph, output.imageInput);
        if (image == nullptr || image->width == 0 || image->height == 0)
        {
            // Without an image the output is opaque black, so an unset input does not fail the
            // computation.
            rgba[0] = rgba[1] = rgba[2] = 0.0f, rgba[3] = 1.0f;
            return;
        }
        // Takes the nearest source pixel without filtering; the image is read as packed rows of
        // four bytes per pixel.
        const int sx = x * image->width / width, sy = y * image->height / height;
        const uint8_t* p = static_cast<const uint8_t*>(image->buffer) + (static_cast<size_t>(sy) * image->width + sx) * 4;
        for (int i = 0; i < 4; ++i)
            rgba[i] = p[i] / 255.0f;
        return;
    }
    }
}

// NaN (an input or a level set so) counts as 0: clamping leaves it NaN, and
// its conversion to a byte would be undefined.
uint8_t ToByte(float value)
{
    // The comparison is false for NaN, which sends it to 0. Adding 0.5 below rounds: 0.5 becomes
    // 128.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Level 0 of a shuffled output as RGBA32, sized by its first channel's graph.
std::vector<uint8_t> EvaluateShuffle(const Evaluation& e, const KitShuffle& shuffle, int& width, int& height)
{
    KitOutputRef sources[4];
    // The sources are looked up once here and not once per pixel.
    for (int c = 0; c < 4; ++c)
        sources[c] = FindKitOutput(*e.program, shuffle.desc.channels[c].sourceIdentifier);
    // The other three channels are drawn at this size too, even if their graphs ask for another.
    OutputSize(*sources[0].graph, width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const SubstanceShuffleChannel& channel = shuffle.desc.channels[c];
                float rgba[4];
                // Each channel may come from a different output, so a full colour is generated per
                // channel and one component of it is kept.
                Generate(e, *sources[c].graph, *sources[c].output, x, y, width, height, rgba);
                float v = rgba[channel.sourceChannel];
                // Remaps 0–1 onto low–high. A low above the high inverts: with low 1 and high 0,
                // 0.2 becomes 0.8.
                if (shuffle.desc.useLevels)
                    v = channel.levelLow + v * (channel.levelHigh - channel.levelLow);
                pixels[(static_cast<size_t>(y) * width + x) * 4 + c] = ToByte(v);
            }
    return pixels;
}

// A requested count of 0 means the full chain; other counts are capped by it. At 256 × 256 the
// full chain is 9, so 3 stays 3 and 12 becomes 9.
int MipCount(const KitShuffle& shuffle, int width, int height)
{
    const int full = KitFullMipCount(width, height);
    return shuffle.mipmaps == 0 ? full : std::min<int>(full, static_cast<int>(shuffle.mipmaps));
}

// Predicts the size of what EncodeChain produces, so the budget can be checked before any pixel is
// drawn. Shifting with a floor of 1 follows the same sizes as repeated halving in
// DownsampleKitLevel. An 8 × 8 DXT1 chain is 32 + 8 + 8 + 8 = 56 bytes.
size_t ChainBytes(const KitShuffle& shuffle, int width, int height)
{
    size_t bytes = 0;
    for (int level = 0, count = MipCount(shuffle, width, height); level < count; ++level)
        bytes += KitLevelBytes(shuffle.pixelFormat, std::max(1, width >> level), std::max(1, height >> level));
    return bytes;
}

std::vector<uint8_t> EncodeChain(const KitShuffle& shuffle, std::vector<uint8_t> level, int width, int height)
{
    std::vector<uint8_t> chain;
    for (int i = 0, count = MipCount(shuffle, width, height); i < count; ++i)
    {
        EncodeKitLevel(shuffle.pixelFormat, level.data(), width, height, chain);
        // The next level is made from the RGBA pixels and not from the encoded ones, so
        // compression loss does not build up along the chain. The call also updates `width` and
        // `height` for the next round.
        if (i + 1 < count)
            level = DownsampleKitLevel(level.data(), width, height, width, height);
    }
    return chain;
}

// A plain output pushed on its own is computed as one RGBA level.
KitShuffle PlainShuffle(uint32_t identifier)
{
    KitShuffle shuffle;
    shuffle.identifier = identifier;
    shuffle.mipmaps = 1;
    // Channel c takes component c of the same output, and the levels 0 to 1 change nothing.
    for (int c = 0; c < 4; ++c)
        shuffle.desc.channels[c] = {identifier, static_cast<uint32_t>(c), 0.0f, 1.0f};
    return shuffle;
}

// Resolves an identifier to the shuffle that computes it. An empty selection allows every output;
// otherwise the identifier must be listed in it. A shuffle takes precedence over a plain output
// with the same identifier. On false, `shuffle` is left as it was.
bool FindEngineOutput(const SubstanceEngineHandle& handle, uint32_t identifier, KitShuffle& shuffle)
{
    const std::vector<uint32_t>& selected = handle.program.selected;
    if (!selected.empty() && std::find(selected.begin(), selected.end(), identifier) == selected.end())
        return false;
    if (const KitShuffle* found = FindKitShuffle(handle.program, identifier))
    {
        shuffle = *found;
        return true;
    }
    if (FindKitOutput(handle.program, identifier).output == nullptr)
        return false;
    shuffle = PlainShuffle(identifier);
    return true;
}

// Draws, encodes and delivers one output. The memory comes from the host's allocate callback; a
// missing callback is reported as out of memory, the same as a failed allocation.
int DeliverOutput(SubstanceEngineHandle& handle, const KitShuffle& shuffle)
{
    const Evaluation e{&handle.program, &handle.inputs};
    int width = 0, height = 0;
    std::vector<uint8_t> level0 = EvaluateShuffle(e, shuffle, width, height);
    std::vector<uint8_t> chain = EncodeChain(shuffle, std::move(level0), width, height);
    void* buffer = handle.context->callbacks.allocate != nullptr ? handle.context->callbacks.allocate(chain.size(), 16)
                                                                 : nullptr;
    if (buffer == nullptr)
        return Substance_Error_OutOfMemory;
    std::memcpy(buffer, chain.data(), chain.size());
    // The result lives on this stack frame, so the callback has to copy what it needs before it
    // returns.
    SubstanceOutputResult result = {};
    result.texture.buffer = buffer;
    result.texture.width = static_cast<uint16_t>(width);
    result.texture.height = static_cast<uint16_t>(height);
    result.texture.pixelFormat = static_cast<uint8_t>(shuffle.pixelFormat);
    result.texture.mipmapCount = static_cast<uint8_t>(MipCount(shuffle, width, height));
    result.byteCount = chain.size();
    if (handle.context->callbacks.outputCompleted != nullptr)
        handle.context->callbacks.outputCompleted(&handle, shuffle.identifier, &result, handle.userData);
    return Substance_Error_None;
}
} // namespace

// The callback table is copied, so the caller's own struct need not outlive the call.
int substanceContextInit(SubstanceEngineContext** context, const SubstanceEngineCallbacks* callbacks)
{
    if (context == nullptr || callbacks == nullptr)
        return Substance_Error_InvalidParameter;
    *context = new (std::nothrow) SubstanceEngineContext();
    if (*context == nullptr)
        return Substance_Error_OutOfMemory;
    (*context)->callbacks = *callbacks;
    return Substance_Error_None;
}

// Handles keep a plain pointer to their context, so none of them may compute after this.
int substanceContextRelease(SubstanceEngineContext* context)
{
    if (context == nullptr)
        return Substance_Error_InvalidParameter;
    delete context;
    return Substance_Error_None;
}

// Parses the program and builds the handle. `*handle` is written only on success; a parse error
// frees the half-made handle and is returned unchanged.
int substanceHandleInit(SubstanceEngineHandle** handle, SubstanceEngineContext* context, const void* binary,
    size_t size, void* userData)
{
    if (handle == nullptr || context == nullptr || binary == nullptr)
        return Substance_Error_InvalidParameter;
    SubstanceEngineHandle* created = new (std::nothrow) SubstanceEngineHandle();
    if (created == nullptr)
        return Substance_Error_OutOfMemory;
    if (int error = ParseKitText(static_cast<const char*>(binary), size, KitTextKind::Binary, created->program))
    {
        delete created;
        return error;
    }
    created->context = context;
    created->userData = userData;
    // Numbers the non-constant inputs across all graphs, which gives the indices used by the input
    // calls. If graph 0 has three inputs with the middle one constant, and graph 1 has two, then
    // indices 0 and 1 are inputs 0 and 2 of graph 0, and 2 and 3 belong to graph 1.
    for (size_t g = 0; g < created->program.graphs.size(); ++g)
        for (size_t i = 0; i < created->program.graphs[g].inputs.size(); ++i)
            if (!created->program.graphs[g].inputs[i].constant)
                created->inputs.push_back({g, i, {}});
    *handle = created;
    return Substance_Error_None;
}

int substanceHandleGetInputDesc(SubstanceEngineHandle* handle, uint32_t index, SubstanceInputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return Substance_Error_InvalidParameter;
    if (index >= handle->inputs.size())
        return Substance_Error_IndexOutOfRange;
    const KitInput& input = InputOf(handle->program, handle->inputs[index]);
    desc->identifier = input.identifier;
    desc->inputType = input.type;
    // Points into the handle's program, so the name is valid only until the handle is released.
    desc->name = input.name.c_str();
    return Substance_Error_None;
}

int substanceHandleSetInput(SubstanceEngineHandle* handle, uint32_t flags, uint32_t index, uint32_t inputType,
    const void* values)
{
    if (handle == nullptr || (flags != 0 && flags != kSubstanceInputHint))
        return Substance_Error_InvalidParameter;
    if (index >= handle->inputs.size())
        return Substance_Error_IndexOutOfRange;
    EngineInput& engineInput = handle->inputs[index];
    KitInput& input = handle->program.graphs[engineInput.graph].inputs[engineInput.input];
    // The type must match exactly; it also decides how `values` is read below.
    if (input.type != inputType)
        return Substance_Error_BadInputType;
    // A hint gets the same index and type checks but stores nothing, and may come without values.
    if (flags == kSubstanceInputHint)
        return Substance_Error_None;
    if (values == nullptr)
        return Substance_Error_InvalidParameter;
    if (inputType == Substance_IType_Image)
    {
        engineInput.image = *static_cast<const SubstanceTextureDesc*>(values);
        return Substance_Error_None;
    }
    // Integers are stored as floats, which is exact up to 2^24 in magnitude.
    for (int i = 0; i < KitInputComponents(inputType); ++i)
        input.values[i] = KitInputIsInteger(inputType) ? static_cast<float>(static_cast<const int32_t*>(values)[i])
                                                       : static_cast<const float*>(values)[i];
    return Substance_Error_None;
}

int substanceHandlePushOutputs(SubstanceEngineHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count)
{
    if (handle == nullptr || (count != 0 && identifiers == nullptr) ||
        (flags != kSubstanceOutputsPush && flags != kSubstanceOutputsHint))
        return Substance_Error_InvalidParameter;
    KitShuffle shuffle;
    // Checks the whole list before queuing any of it, so one unknown identifier leaves the queue
    // unchanged. The resolved shuffle is thrown away here, and computing resolves it again.
    for (uint32_t i = 0; i < count; ++i)
        if (!FindEngineOutput(*handle, identifiers[i], shuffle))
            return Substance_Error_UnknownIdentifier;
    // A hint only announces outputs that a later push will ask for.
    if (flags == kSubstanceOutputsPush)
        for (uint32_t i = 0; i < count; ++i)
            if (std::find(handle->pushed.begin(), handle->pushed.end(), identifiers[i]) == handle->pushed.end())
                handle->pushed.push_back(identifiers[i]);
    return Substance_Error_None;
}

int substanceHandleCompute(SubstanceEngineHandle* handle, uint32_t flags)
{
    if (handle == nullptr || flags != 0)
        return Substance_Error_InvalidParameter;
    std::vector<KitShuffle> outputs(handle->pushed.size());
    size_t totalBytes = 0;
    for (size_t i = 0; i < handle->pushed.size(); ++i)
    {
        // The result needs no check because only identifiers that already resolved get into the
        // queue.
        FindEngineOutput(*handle, handle->pushed[i], outputs[i]);
        int width = 0, height = 0;
        OutputSize(*FindKitOutput(handle->program, outputs[i].desc.channels[0].sourceIdentifier).graph, width, height);
        totalBytes += ChainBytes(outputs[i], width, height);
    }
    // Cleared before the budget check, so after a failure the outputs must be pushed again. The
    // loop below works on the local `outputs`, so a callback that pushes more queues them for the
    // next computation.
    handle->pushed.clear();
    // The limit applies to the encoded bytes of the whole batch, and a total equal to the budget
    // still passes.
    if (handle->memoryBudget != 0 && totalBytes > handle->memoryBudget)
        return Substance_Error_OutOfBudget;
    // A computation with nothing pushed only lets new resources take effect.
    if (outputs.empty())
        return Substance_Error_None;
    // Counts once per batch, however many outputs it has, and before delivery, so a batch that
    // fails part way is counted too.
    s_ComputeCount.fetch_add(1, std::memory_order_relaxed);
    // Stops at the first failure; outputs delivered before it stay with the host.
    for (const KitShuffle& output : outputs)
        if (int error = DeliverOutput(*handle, output))
            return error;
    return Substance_Error_None;
}

// Drops outputs that were pushed but not computed. Input values and the memory budget stay as they
// are.
int substanceHandleEndBatch(SubstanceEngineHandle* handle, uint32_t flags)
{
    (void)flags;
    if (handle == nullptr)
        return Substance_Error_InvalidParameter;
    handle->pushed.clear();
    return Substance_Error_None;
}

int substanceHandleSetResources(SubstanceEngineHandle* handle, uint32_t flags, const SubstanceHardResources* resources,
    const SubstanceHardResources* second, uint32_t secondCount)
{
    // Only a single resource set is accepted; passing a second one is an error.
    if (handle == nullptr || resources == nullptr || flags != 0 || second != nullptr || secondCount != 0)
        return Substance_Error_InvalidParameter;
    // Read by the next computation; it replaces the former budget.
    handle->memoryBudget = resources->memoryBudget;
    return Substance_Error_None;
}

// Frees the program, its input values and the queue, but neither the context nor the images set by
// the caller.
int substanceHandleRelease(SubstanceEngineHandle* handle)
{
    if (handle == nullptr)
        return Substance_Error_InvalidParameter;
    delete handle;
    return Substance_Error_None;
}

uint64_t substanceGetComputeCount()
{
    return s_ComputeCount.load(std::memory_order_relaxed);
}
