// Linking and generation: the generation thread's work on snapshots.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Substance/ProceduralMaterialSystem.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/ProceduralTextureCache.h"

namespace
{
// The snapshot whose identifiers the linker callback follows; generation thread only.
ProceduralMaterialData* s_CurrentLinkSnapshot = nullptr;

bool IsConstantInput(const ProceduralMaterialData& snapshot, const SubstanceInput& input)
{
    // Such inputs are fixed at link time, so they are not sent to the engine later and may be
    // absent from its input list.
    return (snapshot.m_Flags & kProceduralConstSizeAndSeed) &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}

void LogLinkError(const char* text, int32_t owner)
{
    LogString(text, 0, __FILE__, __LINE__, kLogModeError, owner);
}

// The linker calls this when it has to rename an identifier that collides. No context is passed
// in, so the snapshot comes from s_CurrentLinkSnapshot; while that is null the call is ignored.
void OnLinkerUidChanged(uint32_t kind, uint32_t oldIdentifier, uint32_t newIdentifier)
{
    ProceduralMaterialData* snapshot = s_CurrentLinkSnapshot;
    if (snapshot == nullptr)
        return;
    if (kind == 0)
    {
        // Base ids stay as they are and only linked ids follow. If 7 becomes 9, the output with
        // base id 7 gets linked id 9, and each output taking its alpha from 7 gets 9 in the lower
        // half. All outputs are visited because several can share one alpha source.
        for (ProceduralOutputDesc& output : snapshot->m_Outputs)
        {
            if (output.BaseID() == oldIdentifier)
                output.SetLinkedID(newIdentifier);
            if (uint32_t(output.m_AlphaSourceUID >> 32) == oldIdentifier)
                output.m_AlphaSourceUID = (output.m_AlphaSourceUID & ~0xFFFFFFFFull) | newIdentifier;
        }
        return;
    }
    for (SubstanceInput& input : snapshot->m_Inputs)
        if (input.internalIdentifier == oldIdentifier)
        {
            input.linkedIdentifier = newIdentifier;
            return;
        }
}

// Holds a linker context and the handle made from it. There is no destructor, so each user must
// call Close, also after a failed Open, which can leave the context created without a handle.
struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;

    bool Open()
    {
        // Each call needs the result of the one before, and the chain stops at the first failure.
        return substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform) == 0 &&
               substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUidCollision, &OnLinkerUidChanged) ==
                   0 &&
               substanceLinkerHandleInit(&handle, context) == 0;
    }
    void Close()
    {
        // The handle was created from the context and goes first. Clearing both pointers makes a
        // second Close do nothing.
        if (handle != nullptr)
            substanceLinkerHandleRelease(handle);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
};

// A trial link of the whole package tells which identifier each input has.
bool LearnInputIdentifiers(ProceduralMaterialData& snapshot, SubstanceEngineContext* engineContext)
{
    Linker trial;
    const std::vector<char>& assembly = snapshot.m_PackageData->assembly;
    const unsigned char* binary = nullptr;
    size_t size = 0;
    const bool linked = trial.Open() &&
                        substanceLinkerHandlePushAssemblyMemory(trial.handle, assembly.data(), assembly.size()) == 0 &&
                        substanceLinkerHandleLink(trial.handle, &binary, &size) == 0;
    SubstanceEngineHandle* engine = nullptr;
    if (linked && substanceHandleInit(&engine, engineContext, binary, size, nullptr) == 0)
    {
        // At this point internalIndex still counts in the order of the package;
        // AssignEngineIndices replaces it with the index in the batch's engine.
        for (SubstanceInput& input : snapshot.m_Inputs)
        {
            SubstanceInputDesc desc;
            if (substanceHandleGetInputDesc(engine, input.internalIndex, &desc) == 0)
                input.internalIdentifier = desc.identifier;
        }
        substanceHandleRelease(engine);
    }
    // Closed after the engine is released, because the engine was set up on a binary that the
    // linker owns.
    trial.Close();
    return linked;
}
} // namespace

// One shuffled output per description; ARGB32 outputs take their channels
// in the slots 1, 2, 3, 0.
int ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralOutputDesc>& outputs,
    std::vector<SubstanceInput>& inputs)
{
    for (ProceduralOutputDesc& d : outputs)
    {
        // Read before SetLinkedID below replaces it with the shuffle's identifier;
        // shuffleSourceUID keeps the unshuffled one.
        const uint32_t source = d.LinkedID();
        d.shuffleSourceUID = source;
        // Maps red, green, blue and alpha to channel positions. For ARGB32 red goes to position 1
        // and alpha to 0; otherwise the order is unchanged.
        const int slots[4] = {d.textureFormat == kTexFormatARGB32 ? 1 : 0, d.textureFormat == kTexFormatARGB32 ? 2 : 1,
            d.textureFormat == kTexFormatARGB32 ? 3 : 2, d.textureFormat == kTexFormatARGB32 ? 0 : 3};
        SubstanceShuffleChannel rgba[4];
        bool levels = false;
        if (d.usageFormat == 3)
        {
            // The last two numbers are the low and high level, so 1 to 0 inverts: a value of 0.25
            // becomes 0.75. Here all three colours take channel 1 inverted, and alpha takes
            // channel 0 as it is.
            rgba[0] = rgba[1] = rgba[2] = {source, 1, 1.0f, 0.0f};
            rgba[3] = {source, 0, 0.0f, 1.0f};
            levels = true;
        }
        else if (d.usageFormat == 4)
        {
            // Only green is inverted; the other three pass straight through.
            rgba[0] = {source, 0, 0.0f, 1.0f};
            rgba[1] = {source, 1, 1.0f, 0.0f};
            rgba[2] = {source, 2, 0.0f, 1.0f};
            rgba[3] = {source, 3, 0.0f, 1.0f};
            levels = true;
        }
        else
        {
            // Taken from the lower half of the UID, not from the source output's LinkedID: that
            // output may have been shuffled earlier in this loop and would then name its shuffled
            // result. A 0 falls back to this output's own channel.
            const uint32_t alphaLinked = uint32_t(d.m_AlphaSourceUID);
            const uint32_t alphaSource = d.AlphaSource != 0 && alphaLinked != 0 ? alphaLinked : source;
            rgba[0] = {source, 0, 0.0f, 1.0f};
            rgba[1] = {source, 1, 0.0f, 1.0f};
            rgba[2] = {source, 2, 0.0f, 1.0f};
            // A greyscale source has its value in channel 0, any other supplies its alpha from
            // channel 3.
            rgba[3] = {alphaSource, d.AlphaSourceIsGrayscale ? 0u : 3u, 0.0f, 1.0f};
            if (d.m_AlphaSourceIsInverted)
            {
                levels = true;
                rgba[3].levelLow = 1.0f;
                rgba[3].levelHigh = 0.0f;
            }
        }
        SubstanceShuffleDesc desc = {};
        for (int c = 0; c < 4; ++c)
            desc.channels[slots[c]] = rgba[c];
        desc.useLevels = levels ? 1 : 0;
        uint32_t identifier = 0;
        // An error leaves the outputs before this one already renamed, so the caller must treat
        // the whole snapshot as failed.
        if (int error = substanceLinkerHandleCreateOutputShuffle(handle, &identifier,
                TextureFormatToSubstanceKitFormat(d.textureFormat), uint32_t(d.m_Mipmaps), 2, &desc))
            return error;
        // From here on the linked id names the shuffled output. That is the one selected for the
        // link, pushed to the engine and matched with results.
        d.SetLinkedID(identifier);
        // An input that alters the alpha source alters this output too. If B takes its alpha from
        // A, every input listing A also gets B, or B would keep old alpha after a change.
        if (d.AlphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(uint32_t(d.m_AlphaSourceUID >> 32)))
                    input.alteredTexturesUID.insert(d.BaseID());
    }
    return 0;
}

namespace
{
// Steps b to h of packing one snapshot into the batch handle; false sets it broken.
bool PackOne(ProceduralMaterialData& s, Linker& batch, SubstanceEngineContext* engineContext)
{
    // Set before anything is pushed, since pushing can trigger the rename callback. PackSubstances
    // resets it after the last snapshot.
    s_CurrentLinkSnapshot = &s;
    // A snapshot may carry linked ids from an earlier link, which mean nothing to this linker, so
    // all start again from the base ids.
    for (ProceduralOutputDesc& output : s.m_Outputs)
        output.SetLinkedID(output.BaseID());
    if (s.m_PackageData == nullptr)
        return false;
    // Identifiers are learned for all inputs together, so the first stands for the rest. Once
    // known they stay in the data and the trial link is not repeated.
    if (!s.m_Inputs.empty() && s.m_Inputs[0].internalIdentifier == 0 && !LearnInputIdentifiers(s, engineContext))
    {
        LogLinkError("Failed to initialize substance linker", s.m_OwnerID);
        return false;
    }
    // Must precede the push: the callback overwrites these linked ids, and a later reset would
    // lose the renames.
    for (SubstanceInput& input : s.m_Inputs)
        input.linkedIdentifier = input.internalIdentifier;
    // The lower half starts as a copy of the upper, 0x1200000000 becoming 0x1200000012, and the
    // callback may then change it.
    for (ProceduralOutputDesc& output : s.m_Outputs)
        output.m_AlphaSourceUID = (output.m_AlphaSourceUID & ~0xFFFFFFFFull) | (output.m_AlphaSourceUID >> 32);
    SubstancePackageData& package = *s.m_PackageData;
    // One push serves different graphs of the same package. Materials using graphs A and B share
    // it, while a second material using A needs its own copy, whose colliding identifiers are
    // renamed through OnLinkerUidChanged.
    if (!package.pushed || package.pushedNames.count(s.m_PrototypeName))
    {
        if (substanceLinkerHandlePushAssemblyMemory(batch.handle, package.assembly.data(), package.assembly.size()))
        {
            LogLinkError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", s.m_OwnerID);
            return false;
        }
        package.pushed = true;
    }
    package.pushedNames.insert(s.m_PrototypeName);
    // Needs the outputs already pushed and their linked ids renamed, because the shuffles refer to
    // them by those ids.
    if (int error = ShuffleOutputs(batch.handle, s.m_Outputs, s.m_Inputs))
    {
        LogLinkError(FormatString("Failed to pack substance (ShuffleOutputs, %d)", error).c_str(), s.m_OwnerID);
        return false;
    }
    // Size and seed become part of the linked binary here, which is why ApplyInputs does not send
    // them.
    if (s.m_Flags & kProceduralConstSizeAndSeed)
        for (SubstanceInput& input : s.m_Inputs)
            if (IsConstantInput(s, input))
            {
                int32_t values[4];
                for (int i = 0; i < 4; ++i)
                    values[i] = TruncateSubstanceInteger(input.value.scalar[i]);
                if (substanceLinkerHandleSetConstantInput(batch.handle, input.linkedIdentifier, values) != 0)
                    break;
            }
    return true;
}

void MarkBroken(std::vector<ProceduralMaterialData*>& snapshots)
{
    for (ProceduralMaterialData* s : snapshots)
        s->m_Flags |= kProceduralBroken;
}

// Step 10: each input's index in the engine handle.
void AssignEngineIndices(ProceduralMaterialData& s, SubstanceLinkedData& linked)
{
    for (SubstanceInput& input : s.m_Inputs)
    {
        // The marker shows after the search whether the linked identifier was found. The old index
        // came from another engine or from the package and cannot be kept.
        input.internalIndex = uint32_t(-1);
        SubstanceInputDesc desc;
        // The number of inputs is not asked for; the first index without a description ends the
        // walk.
        for (uint32_t i = 0; substanceHandleGetInputDesc(linked.engine, i, &desc) == 0; ++i)
            if (desc.identifier == input.linkedIdentifier)
            {
                input.internalIndex = i;
                break;
            }
        // A constant input may be missing because its value is already fixed in the binary. For
        // any other input there would be no way to set it.
        if (input.internalIndex == uint32_t(-1) && !IsConstantInput(s, input))
        {
            LogLinkError("Failed to pack substances (SubstanceInputDesc)", s.m_OwnerID);
            s.m_Flags |= kProceduralBroken;
        }
    }
    // Without linked data ComputeSnapshot does nothing for the snapshot, so a half-indexed one
    // never reaches the engine.
    if (s.m_Flags & kProceduralBroken)
        return;
    s.SetLinkedData(&linked);
    s.m_Flags |= kProceduralLinkedThisBatch;
}

bool SelectBatchOutputs(Linker& linker, std::vector<ProceduralMaterialData*>& batch)
{
    // Starts from an empty selection, so that only the outputs of snapshots in this batch are
    // asked for.
    if (substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_UnselectAll, 0) != 0)
    {
        LogLinkError("Failed to pack substances (substanceLinkerHandleSelectOutputs)", 0);
        MarkBroken(batch);
        return false;
    }
    // Runs backwards so that erasing an entry does not move those still to be visited. A refused
    // output drops its own material only; the rest of the batch goes on.
    for (size_t i = batch.size(); i-- > 0;)
        for (const ProceduralOutputDesc& output : batch[i]->m_Outputs)
            if (int error = substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Select,
                    output.LinkedID()))
            {
                LogLinkError(FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)", error).c_str(),
                    batch[i]->m_OwnerID);
                batch[i]->m_Flags |= kProceduralBroken;
                batch.erase(batch.begin() + i);
                break;
            }
    // On false the linker is still open and the caller closes it.
    return !batch.empty();
}

// Steps 5 to 10 for a non-empty batch; releases the linker.
void LinkBatch(std::vector<ProceduralMaterialData*>& list, std::vector<ProceduralMaterialData*>& batch, Linker& linker,
    SubstanceEngineContext* engineContext)
{
    ProceduralMaterialData& first = *batch.front();
    // A stored binary is kept under one graph's name, so it is used only if the batch holds that
    // graph alone; a binary of several materials would contain the others as well.
    const bool storeAlone = batch.size() == 1 && (first.m_Flags & kProceduralStoreBinary);
    SubstancePackageData* package = first.m_PackageData;
    // The default iterator only fills the null case; the test below checks the package before it
    // compares.
    auto stored = package != nullptr ? package->storedBinaries.find(first.m_PrototypeName)
                                     : std::map<std::string, std::vector<char>>::iterator();
    const bool reuse = storeAlone && package != nullptr && stored != package->storedBinaries.end();
    SubstanceLinkedData* linked = KEMRA_NEW(SubstanceLinkedData, kMemSubstance)();
    const unsigned char* binary = nullptr;
    size_t size = 0;
    if (!reuse && substanceLinkerHandleLink(linker.handle, &binary, &size) != 0)
    {
        LogLinkError("Failed to pack substances (substanceLinkerHandleLink)", first.m_OwnerID);
        MarkBroken(batch);
        linked->Release(kMemSubstance);
        linker.Close();
        return;
    }
    if (reuse)
        linked->binary = stored->second;
    else
    {
        // The buffer belongs to the linker, which is closed below, so the bytes are copied. The
        // engine is then set up on this copy, which lives as long as the linked data.
        linked->binary.assign(binary, binary + size);
        if (storeAlone && package != nullptr)
            package->storedBinaries[first.m_PrototypeName] = linked->binary;
    }
    // The marks say what this linker has been given, and the next batch opens a new one. The whole
    // list is covered, since a snapshot dropped from the batch may have pushed its package too.
    for (ProceduralMaterialData* s : list)
        if (s->m_PackageData != nullptr)
        {
            s->m_PackageData->pushed = false;
            s->m_PackageData->pushedNames.clear();
        }
    linker.Close();
    if (substanceHandleInit(&linked->engine, engineContext, linked->binary.data(), linked->binary.size(), nullptr) != 0)
    {
        LogLinkError("Failed to pack substances (substanceHandleInit)", first.m_OwnerID);
        MarkBroken(batch);
        linked->Release(kMemSubstance);
        return;
    }
    for (ProceduralMaterialData* s : batch)
        AssignEngineIndices(*s, *linked);
    // Gives up this function's own reference. The snapshots that accepted the data keep it alive;
    // if none did, it goes here.
    linked->Release(kMemSubstance);
}

void PackSubstances(std::vector<ProceduralMaterialData*>& list, SubstanceEngineContext* engineContext)
{
    if (list.empty())
        return;
    Linker linker;
    if (!linker.Open())
    {
        LogLinkError("Failed to initialize substance linker", 0);
        MarkBroken(list);
        // A failed Open may have created the context already, so it is closed here as well.
        linker.Close();
        return;
    }
    std::vector<ProceduralMaterialData*> batch;
    for (ProceduralMaterialData* s : list)
    {
        // These get no linked data, but LinkPending still sends each of them back.
        if ((s->m_Flags & kProceduralBroken) || s->m_LoadingBehavior == kProceduralBaked)
            continue;
        if (PackOne(*s, linker, engineContext))
            batch.push_back(s);
        else
            s->m_Flags |= kProceduralBroken;
    }
    // Packing is over, so a later callback must not write into the last snapshot.
    s_CurrentLinkSnapshot = nullptr;
    if (!batch.empty() && SelectBatchOutputs(linker, batch))
    {
        // LinkBatch closes the linker on each of its paths; only the route past this block closes
        // it below.
        LinkBatch(list, batch, linker, engineContext);
        return;
    }
    linker.Close();
}
} // namespace

void ProceduralMaterialSystem::LinkPending()
{
    if (m_LinkList.empty())
        return;
    PackSubstances(m_LinkList, m_EngineContext);
    bool generatesOnLoad = false;
    // Read before the loop, because posting a snapshot hands it to the main thread.
    const int32_t lastOwner = m_LinkList.back()->m_OwnerID;
    for (ProceduralMaterialData* s : m_LinkList)
    {
        const bool onRequest =
            s->m_LoadingBehavior == kProceduralDoNothing || s->m_LoadingBehavior == kProceduralCacheOnRequest;
        SubstanceMessage message;
        message.snapshot = s;
        // Type 11 returns the snapshot as it is, type 9 asks for its generation. An on-request
        // material in a playing world gets 11 unless it carries the explicit flag; outside a
        // playing world it gets 9.
        message.type = (s->m_Flags & kProceduralBroken) ||
                               ((s->m_Flags & kProceduralGenerateExplicitly) == 0 && IsWorldPlayingForGeneration() && onRequest)
                           ? 11
                           : 9;
        generatesOnLoad = generatesOnLoad || (message.type == 9 && !onRequest);
        PostToMain(std::move(message));
    }
    // After the generations just requested, the batch drops to its idle budget.
    if (generatesOnLoad)
    {
        // Posted after the loop, so it follows all the generation requests.
        SubstanceMessage release;
        release.type = 7;
        release.material = lastOwner;
        PostToMain(std::move(release));
    }
    // Drops the pointers only; the snapshots now travel with their messages.
    m_LinkList.clear();
}

void ProceduralMaterialSystem::StoreGeneratedOutput(uint32_t linkedIdentifier, const SubstanceOutputResult& result)
{
    // Results arrive under the linked id of the shuffled output, the key SelectOutputs used when
    // it pushed them.
    auto found = m_OutputsInGeneration.find(linkedIdentifier);
    if (found == m_OutputsInGeneration.end())
    {
        // Nobody else will take this buffer, so an unexpected result has to be freed here.
        FreeWithLabel(result.texture.buffer, kMemSubstance);
        return;
    }
    // Kept by texture id. A second result for the same texture replaces the first, whose pixels
    // are freed.
    SubstanceTextureResult& kept = m_GeneratedTextures[found->second.texture];
    if (kept.pixels != nullptr)
        FreeWithLabel(kept.pixels, kMemSubstance);
    // Ownership of the buffer passes to the kept result.
    kept.pixels = static_cast<uint8_t*>(result.texture.buffer);
    kept.byteCount = result.byteCount;
    kept.width = result.texture.width;
    kept.height = result.texture.height;
    kept.mipCount = result.texture.mipmapCount;
    kept.kitFormat = result.texture.pixelFormat;
}

namespace
{
// Working state of one snapshot across the push pass (0) and the hint pass (1). Both sets hold
// base ids: outputs affected by a change, and outputs already loaded from the cache.
struct Generation
{
    ProceduralMaterialSystem& system;
    ProceduralMaterialData& snapshot;
    std::set<uint32_t> changedOutputs;
    std::set<uint32_t> loadedOutputs;
    bool changed = false;
};

// Pass 0 sends values and collects the outputs they affect. Pass 1 sends hints and clears the
// input flags, which pass 0 leaves alone so that both passes see the same changes.
void ApplyInputs(Generation& g, int pass, std::map<uint32_t, ProceduralOutputDesc>& inGeneration)
{
    (void)inGeneration;
    ProceduralMaterialData& s = g.snapshot;
    SubstanceEngineHandle* engine = s.m_LinkedData->engine;
    size_t image = 0;
    for (SubstanceInput& input : s.m_Inputs)
    {
        const bool constant = IsConstantInput(s, input);
        const bool dirty = (input.flags & kSubstanceInputDirty) != 0;
        if (dirty)
            g.changed = true;
        // A dirty constant input goes on, only to have its flag cleared in pass 1; its value is
        // never sent.
        if (!dirty && constant)
            continue;
        if (pass == 1 && (input.flags & (kSubstanceInputChanged | kSubstanceInputClearedOnRead)))
        {
            if ((input.flags & kSubstanceInputNoHint) == 0)
                if (int error = substanceHandleSetInput(engine, kSubstanceInputHint, input.internalIndex,
                        uint32_t(input.internalType), nullptr))
                    g.system.PostError("Failed to apply substance input as hint", s.m_OwnerID, error);
            g.changed = true;
            input.flags &= ~kSubstanceInputChanged;
        }
        if (pass == 1 && dirty)
        {
            g.changed = true;
            input.flags &= ~kSubstanceInputDirty;
        }
        // Image inputs are sent in every generation, dirty or not, so the outputs they affect are
        // always among the changed ones.
        const bool send = dirty || (input.flags & kSubstanceInputChanged) || input.internalType == Substance_IType_Image;
        if (pass == 0 && send && !constant)
        {
            int error = 0;
            if (input.internalType >= 0 && input.internalType <= 3)
                error = substanceHandleSetInput(engine, 0, input.internalIndex, uint32_t(input.internalType),
                    input.value.scalar);
            else if (SubstanceInputIsInteger(input.internalType))
            {
                int32_t values[4];
                for (int i = 0; i < 4; ++i)
                    values[i] = TruncateSubstanceInteger(input.value.scalar[i]);
                error = substanceHandleSetInput(engine, 0, input.internalIndex, uint32_t(input.internalType), values);
            }
            else if (input.internalType == Substance_IType_Image)
            {
                if (image < s.m_InputImages.size())
                {
                    ProceduralInputImage& record = s.m_InputImages[image];
                    if (record.texture != 0)
                        g.system.RequestImage(s.m_OwnerID, record);
                    // The engine gets the address of the record inside the snapshot, not a copy of
                    // the whole record, so m_InputImages must not be resized while the engine uses
                    // it.
                    error = substanceHandleSetInput(engine, 0, input.internalIndex, Substance_IType_Image, &record.desc);
                }
                else
                    g.system.PostError("Failed to apply substance input image", s.m_OwnerID, 0);
            }
            else
                g.system.PostError("Unsupported substance input type", s.m_OwnerID, 0);
            if (error != 0)
                g.system.PostError("Failed to apply substance input", s.m_OwnerID, error);
            // The altered outputs are noted even when setting the value failed; the error has been
            // posted separately.
            g.changedOutputs.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
        }
        // Counts every image input that gets this far, to stay in step with the records
        // SetupOutputs numbered.
        if (input.internalType == Substance_IType_Image)
            ++image;
    }
}

void SelectOutputs(Generation& g, int pass, std::map<uint32_t, ProceduralOutputDesc>& inGeneration)
{
    ProceduralMaterialData& s = g.snapshot;
    // An output without pixels has to be made even if no input changed.
    if (pass == 0)
        for (const ProceduralOutputDesc& output : s.m_Outputs)
            if (output.texture != 0 && !output.hasDeviceData)
            {
                g.changedOutputs.insert(output.BaseID());
                g.changed = true;
            }
    inGeneration.clear();
    std::vector<uint32_t> identifiers;
    // Changes are tracked by base id, but the engine knows outputs by linked id, so the map and
    // the list use the latter. Outputs loaded from the cache are left out.
    for (const ProceduralOutputDesc& output : s.m_Outputs)
        if (output.texture != 0 && g.changedOutputs.count(output.BaseID()) && !g.loadedOutputs.count(output.BaseID()))
        {
            inGeneration[output.LinkedID()] = output;
            identifiers.push_back(output.LinkedID());
        }
    // With nothing to push, the change mark is taken back so that ComputeSnapshot can end early.
    // The affected set is emptied as well, so nothing carries over from pass 0 to pass 1.
    if (identifiers.empty())
    {
        g.changedOutputs.clear();
        g.changed = false;
        return;
    }
    if (int error = substanceHandlePushOutputs(s.m_LinkedData->engine, pass == 0 ? kSubstanceOutputsPush
                                                                                  : kSubstanceOutputsHint,
            identifiers.data(), uint32_t(identifiers.size())))
        g.system.PostError("Failed to apply substance texture outputs", s.m_OwnerID, error);
}
} // namespace

// Returns false only when nothing had changed and nothing was computed or loaded. True does not
// promise results: a broken or unlinked snapshot also gives true, and GenerateSnapshot checks the
// result map itself.
bool ProceduralMaterialSystem::ComputeSnapshot(ProceduralMaterialData& s)
{
    if ((s.m_Flags & kProceduralBroken) || s.m_LinkedData == nullptr)
        return true;
    Generation g{*this, s, {}, {}, false};
    if (ProceduralTextureCache::LoadMaterial(s, g.loadedOutputs, m_GeneratedTextures))
    {
        // Everything came from the cache, so the engine is not touched and the inputs count as
        // applied.
        for (SubstanceInput& input : s.m_Inputs)
            input.flags &= ~kSubstanceInputDirty;
        s.m_Flags &= ~kProceduralFirstGeneration;
        return true;
    }
    SelectLinkedData(s.m_LinkedData);
    // Remembered before the flag is cleared, because it decides below whether all outputs are
    // made.
    const bool first = (s.m_Flags & kProceduralFirstGeneration) != 0;
    s.m_Flags &= ~kProceduralFirstGeneration;
    ApplyInputs(g, 0, m_OutputsInGeneration);
    // A readable material makes all its outputs in every generation, not just the first.
    const bool all = first || (s.m_Flags & kProceduralReadable);
    if (all)
        for (const ProceduralOutputDesc& output : s.m_Outputs)
            g.changedOutputs.insert(output.BaseID());
    SelectOutputs(g, 0, m_OutputsInGeneration);
    // The hint pass announces later work; results are matched against the pushed outputs.
    const std::map<uint32_t, ProceduralOutputDesc> pushed = m_OutputsInGeneration;
    ApplyInputs(g, 1, m_OutputsInGeneration);
    SelectOutputs(g, 1, m_OutputsInGeneration);
    // The hint pass refilled the map with its own outputs; left like that, StoreGeneratedOutput
    // would throw away results that were pushed in pass 0.
    m_OutputsInGeneration = pushed;
    // SelectOutputs may have taken the mark back in either pass, so a full generation sets it
    // again.
    if (all)
        g.changed = true;
    if ((s.m_Flags & kProceduralReadable) == 0 && !g.changed && g.loadedOutputs.empty())
    {
        substanceHandleEndBatch(s.m_LinkedData->engine, 9);
        return false;
    }
    // The map can be empty when the cache supplied all that was needed; the batch is still ended
    // and the store step still runs.
    if (!m_OutputsInGeneration.empty())
        if (int error = substanceHandleCompute(s.m_LinkedData->engine, 0))
            PostError("Failed to start substance computation", s.m_OwnerID, error);
    substanceHandleEndBatch(s.m_LinkedData->engine, 13);
    ProceduralTextureCache::StoreMaterial(s, m_GeneratedTextures, g.loadedOutputs);
    return true;
}

// Owns the snapshot on entry: it is either deleted here or handed to the main thread with a
// message.
void ProceduralMaterialSystem::GenerateSnapshot(ProceduralMaterialData* snapshot)
{
    if (m_GenerationEnabled.load() <= 0)
    {
        DeleteSnapshot(snapshot);
        return;
    }
    m_CurrentSnapshot = snapshot;
    // Results left from an earlier snapshot would otherwise be posted under this one's owner.
    m_GeneratedTextures.clear();
    ProceduralMaterialData& s = *snapshot;
    const bool produced = ComputeSnapshot(s);
    // Copied out while the snapshot is still held here.
    const int32_t owner = s.m_OwnerID;
    SubstanceMessage back;
    back.type = 11;
    back.snapshot = snapshot;
    // One post per result under the lock keeps the results behind their snapshot.
    LockMainInbox();
    // Each message is counted before the lock is released, so the main thread never finds one that
    // is not yet counted.
    m_MessagesInFlight.fetch_add(1);
    m_MainInbox.push_back(std::move(back));
    // A generation without results (nothing changed, or nothing to compute)
    // still ends, so that its material stops counting it as pending.
    if (produced && !m_GeneratedTextures.empty())
        for (auto& entry : m_GeneratedTextures)
        {
            SubstanceMessage result;
            result.type = 12;
            result.material = owner;
            result.texture = entry.first;
            result.result = entry.second;
            // True for the first result only, so three textures give true, false, false and the
            // receiver can count them as one generation.
            result.opensGeneration = entry.first == m_GeneratedTextures.begin()->first;
            m_MessagesInFlight.fetch_add(1);
            m_MainInbox.push_back(std::move(result));
        }
    else
    {
        SubstanceMessage none;
        none.type = 14;
        none.material = owner;
        m_MessagesInFlight.fetch_add(1);
        m_MainInbox.push_back(std::move(none));
    }
    UnlockMainInbox();
    // Only the records are dropped; the pixel buffers now belong to the posted messages.
    m_GeneratedTextures.clear();
    m_CurrentSnapshot = nullptr;
}
