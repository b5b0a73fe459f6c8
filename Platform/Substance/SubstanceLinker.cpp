/*
 * Gathers assembly texts into one program held by a handle, lets the caller adjust it, and renders
 * it as binary text. A context is created first and may carry a collision callback; each handle
 * keeps a plain pointer to its context, so the context has to outlive any use of the handle that
 * can claim an identifier. Pushing comes before shuffles, constant inputs and selections, because
 * those look up identifiers already in the program. Outputs, inputs and shuffles draw their
 * identifiers from one set per handle.
 */
#include <algorithm>
#include <new>
#include <set>
#include <string>

#include "Platform/Substance/SubstanceProgram.h"
#include "Platform/Substance/substance.h"

struct SubstanceLinkerContext
{
    SubstanceLinkerUidCallback callback = nullptr;
};

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    KitProgram program;
    std::set<uint32_t> usedIdentifiers;
    // Where the search for a free identifier starts; it may itself be taken, so ClaimIdentifier
    // moves it forward before granting it.
    uint32_t nextIdentifier = 1;
    std::string binary;
};

namespace
{
// Identifiers stay as the package wrote them the first time they are seen in
// a handle; a repeat (the same package pushed twice) gets a fresh one, which
// is reported so that callers can follow it.
uint32_t ClaimIdentifier(SubstanceLinkerHandle& handle, uint32_t wanted, uint32_t kind)
{
    // If a package with output 1 and input 2 is pushed twice, the second push finds 1 taken, steps
    // from 1 to 3 and reports (0, 1, 3), then turns input 2 into 4 and reports (1, 2, 4). A wanted
    // 0 means any free identifier and is granted without a report, as there is no old value to
    // follow.
    uint32_t granted = wanted;
    if (wanted == 0 || handle.usedIdentifiers.count(wanted) != 0)
    {
        while (handle.usedIdentifiers.count(handle.nextIdentifier) != 0)
            ++handle.nextIdentifier;
        granted = handle.nextIdentifier;
        if (wanted != 0 && handle.context->callback != nullptr)
            handle.context->callback(kind, wanted, granted);
    }
    handle.usedIdentifiers.insert(granted);
    return granted;
}

bool IsKnownOutput(const SubstanceLinkerHandle& handle, uint32_t identifier)
{
    return FindKitOutput(handle.program, identifier).output != nullptr ||
           FindKitShuffle(handle.program, identifier) != nullptr;
}

KitInput* FindInput(KitProgram& program, uint32_t identifier)
{
    for (KitGraph& graph : program.graphs)
        for (KitInput& input : graph.inputs)
            if (input.identifier == identifier)
                return &input;
    return nullptr;
}
} // namespace

int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t platform)
{
    if (context == nullptr)
        return Substance_Error_InvalidParameter;
    if (version != kSubstanceLinkerVersion || platform != kSubstanceLinkerPlatform)
        return Substance_Error_BadVersion;
    *context = new (std::nothrow) SubstanceLinkerContext();
    return *context != nullptr ? Substance_Error_None : Substance_Error_OutOfMemory;
}

int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, SubstanceLinkerUidCallback callback)
{
    if (context == nullptr || kind != kSubstanceLinkerCallbackUidCollision)
        return Substance_Error_InvalidParameter;
    context->callback = callback;
    return Substance_Error_None;
}

int substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return Substance_Error_InvalidParameter;
    // Handles are not tracked here, so release those that use this context first.
    delete context;
    return Substance_Error_None;
}

int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return Substance_Error_InvalidParameter;
    *handle = new (std::nothrow) SubstanceLinkerHandle();
    if (*handle == nullptr)
        return Substance_Error_OutOfMemory;
    (*handle)->context = context;
    return Substance_Error_None;
}

int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const char* data, size_t size)
{
    if (handle == nullptr)
        return Substance_Error_InvalidParameter;
    // Parsing into a local program means a text that fails to parse claims no identifiers and
    // leaves the handle as it was.
    KitProgram pushed;
    if (int error = ParseKitText(data, size, KitTextKind::Assembly, pushed))
        return error;
    for (KitGraph& graph : pushed.graphs)
    {
        // Outputs claim before inputs, so when an output and an input of one graph share a number,
        // the output keeps it if it is free. Renumbering leaves generators intact because they
        // refer to inputs by index, not by identifier.
        for (KitOutput& output : graph.outputs)
            output.identifier = ClaimIdentifier(*handle, output.identifier, 0);
        for (KitInput& input : graph.inputs)
            input.identifier = ClaimIdentifier(*handle, input.identifier, 1);
        handle->program.graphs.push_back(graph);
    }
    return Substance_Error_None;
}

int substanceLinkerHandleCreateOutputShuffle(SubstanceLinkerHandle* handle, uint32_t* newIdentifier,
    uint32_t pixelFormat, uint32_t mipmaps, uint32_t mode, const SubstanceShuffleDesc* desc)
{
    if (handle == nullptr || newIdentifier == nullptr || desc == nullptr || mode != 2)
        return Substance_Error_InvalidParameter;
    static const uint32_t kFormats[] = {Substance_PF_RGBA, Substance_PF_DXT1, Substance_PF_PVRTC4, Substance_PF_ETC1,
        Substance_PF_DXT5};
    if (std::find(std::begin(kFormats), std::end(kFormats), pixelFormat) == std::end(kFormats))
        return Substance_Error_InvalidParameter;
    // FindKitOutput searches graph outputs alone, so a shuffle cannot be the source of another
    // shuffle. The check runs before an identifier is claimed, so a refused call uses none up.
    for (const SubstanceShuffleChannel& channel : desc->channels)
        if (FindKitOutput(handle->program, channel.sourceIdentifier).output == nullptr || channel.sourceChannel > 3)
            return Substance_Error_UnknownIdentifier;
    KitShuffle shuffle;
    shuffle.identifier = ClaimIdentifier(*handle, 0, 0);
    shuffle.pixelFormat = pixelFormat;
    shuffle.mipmaps = mipmaps;
    shuffle.desc = *desc;
    handle->program.shuffles.push_back(shuffle);
    *newIdentifier = shuffle.identifier;
    return Substance_Error_None;
}

int substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier, const int32_t values[4])
{
    if (handle == nullptr || values == nullptr)
        return Substance_Error_InvalidParameter;
    KitInput* input = FindInput(handle->program, identifier);
    if (input == nullptr)
        return Substance_Error_UnknownIdentifier;
    if (!KitInputIsInteger(input->type))
        return Substance_Error_BadInputType;
    // Four values are read whatever the type, so the caller must pass a full array; WriteKitBinary
    // later writes just as many as the type has components.
    for (int i = 0; i < 4; ++i)
        input->values[i] = static_cast<float>(values[i]);
    input->constant = true;
    return Substance_Error_None;
}

int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t identifier)
{
    if (handle == nullptr)
        return Substance_Error_InvalidParameter;
    if (mode == Substance_Linker_Select_UnselectAll && identifier == 0)
    {
        handle->program.selected.clear();
        return Substance_Error_None;
    }
    // Unselecting with a nonzero identifier also ends up here and is refused.
    if (mode != Substance_Linker_Select_Select)
        return Substance_Error_InvalidParameter;
    if (!IsKnownOutput(*handle, identifier))
        return Substance_Error_UnknownIdentifier;
    // Selecting an output twice succeeds but keeps one entry, at its first position, and the
    // binary lists the selection in that order.
    if (std::find(handle->program.selected.begin(), handle->program.selected.end(), identifier) ==
        handle->program.selected.end())
        handle->program.selected.push_back(identifier);
    return Substance_Error_None;
}

int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const unsigned char** binary, size_t* size)
{
    if (handle == nullptr || binary == nullptr || size == nullptr)
        return Substance_Error_InvalidParameter;
    // At least one graph must have been pushed. An empty selection still links and simply yields
    // no select lines.
    if (handle->program.graphs.empty())
        return Substance_Error_NothingSelected;
    // The handle owns the text behind the returned pointer, which holds until the next link or the
    // release of the handle. The program is not consumed, so more can be pushed and linked again.
    handle->binary = WriteKitBinary(handle->program);
    *binary = reinterpret_cast<const unsigned char*>(handle->binary.data());
    *size = handle->binary.size();
    return Substance_Error_None;
}

int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return Substance_Error_InvalidParameter;
    delete handle;
    return Substance_Error_None;
}
