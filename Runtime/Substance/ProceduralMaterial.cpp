/*
 * Turns loading, cloning, input changes and animation ticks into requests to the procedural
 * material system, and takes the results back. Loading copies the textures' output descriptions
 * into m_Data, links alpha sources and may queue a first generation. Later changes go through
 * RebuildTextures, which queues work or first gives a clone its own textures. ApplySnapshot then
 * merges the state the generation thread returns. The flags in m_Data carry progress between these
 * steps, so the order in which they are set and cleared matters.
 */
#include "Runtime/Substance/ProceduralMaterial.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Substance/ProceduralMaterialSystem.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"

namespace
{
bool BehaviorGeneratesOnLoad(int behavior)
{
    // A baked material passes this test; callers that must not regenerate it in a playing world
    // check for that themselves.
    return behavior != kProceduralDoNothing && behavior != kProceduralCacheOnRequest;
}
} // namespace

ProceduralMaterial::ProceduralMaterial(MemoryLabel label) : Material(label)
{
    // Without a system the stamp keeps its initial 0.
    if (ProceduralMaterialSystem* system = FindProceduralMaterialSystem())
        m_SystemStamp = system->GetLoadsInFlight();
}

ProceduralMaterial::~ProceduralMaterial()
{
}

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    Unlink();
    // The system may already be gone during cleanup, so it is looked up and tested rather than
    // assumed.
    if (ProceduralMaterialSystem* system = FindProceduralMaterialSystem())
        if (m_Data.m_Flags & kProceduralAnimated)
            system->RemoveAnimated(this);
}

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* package)
{
    m_SubstancePackage = package;
}

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The generation thread names this material only by its owner id, in errors and in messages,
    // so the id has to be set before anything is queued.
    m_Data.m_OwnerID = GetInstanceID();
    SetupOutputs();
    // Needs the output list that SetupOutputs has just filled.
    ResolveAlphaSources();
    // A baked material is generated on load only outside a playing world. One that SetupOutputs
    // has just marked broken is never queued.
    if (BehaviorGeneratesOnLoad(m_Data.m_LoadingBehavior) && !IsBroken() &&
        !(IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralBaked))
    {
        // Assigned, not added: after a load exactly one generation is outstanding, whatever the
        // count was before.
        m_PendingGenerations = 1;
        GetSubstanceSystemForLoad().QueueSubstance(this, true);
    }
    // Registration does not depend on the test above, so an animated material that generates
    // nothing on load is still ticked.
    if (m_Data.m_Flags & kProceduralAnimated)
        GetSubstanceSystemForLoad().RegisterAnimated(this);
}

EngineString ProceduralMaterial::GetFrozenMessage(const char* memberName) const
{
    return FormatString("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be "
                        "used anymore.",
        GetName(), memberName);
}

bool ProceduralMaterial::CheckIfFrozen(const char* memberName) const
{
    // Only reports and answers; the caller has to give up by itself when this returns true.
    if (!IsFrozen())
        return false;
    ReportFrozenProceduralMaterial(GetFrozenMessage(memberName).c_str());
    return true;
}

void ProceduralMaterial::TakePackageData()
{
    SubstanceArchive* package = m_SubstancePackage.Dereference();
    // An unresolved package clears the data, and PackOne refuses a snapshot that has none.
    m_Data.SetPackageData(package != nullptr ? package->GetPackageData() : nullptr);
}

void ProceduralMaterial::SetupOutputs()
{
    // This method sets the broken flag but never clears it; a caller that wants a fresh verdict
    // has to replace the flags.
    if (m_Textures.empty())
    {
        m_Data.m_Flags |= kProceduralBroken;
        return;
    }
    SubstanceArchive* package = m_SubstancePackage.Dereference();
    if (package == nullptr)
    {
        m_SubstancePackage = nullptr;
        // Only a baked material may go on without its package. Any other is broken, and its
        // outputs are left as they were.
        if (m_Data.m_LoadingBehavior != kProceduralBaked)
        {
            m_Data.m_Flags |= kProceduralBroken;
            return;
        }
    }
    m_Data.SetPackageData(package != nullptr ? package->GetPackageData() : nullptr);
    // Counts image inputs only, so record n belongs to the n-th image input: inputs of kinds
    // float, image, float, image use records 0 and 1. ApplyInputs counts the same way and the two
    // must agree.
    size_t image = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != Substance_IType_Image)
            continue;
        // A reference that no longer resolves is stored as id 0. The record is kept all the same,
        // or the later images would shift by one.
        const int32_t id = input.value.texture.Dereference() != nullptr ? input.value.texture.GetInstanceID() : 0;
        if (id == 0)
            input.value.texture = nullptr;
        // An existing record only gets a new texture id; its other fields are kept.
        if (image < m_Data.m_InputImages.size())
            m_Data.m_InputImages[image].texture = id;
        else
            m_Data.m_InputImages.push_back(ProceduralInputImage{id, {}, {}});
        ++image;
    }
    m_Data.m_Outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Dereference();
        // The first missing texture ends the set-up and breaks the material; the outputs after it
        // are not refreshed.
        if (texture == nullptr)
        {
            m_Textures[i] = nullptr;
            m_Data.m_Outputs[i] = ProceduralOutputDesc();
            m_Data.m_Flags |= kProceduralBroken;
            return;
        }
        m_Data.m_Outputs[i] = texture->GetOutput();
        // SelectOutputs forces generation of an output whose texture has no pixel data yet, so
        // this must reflect the texture as it is now.
        m_Data.m_Outputs[i].hasDeviceData = texture->GetDataWidth() != 0;
        m_Data.m_Outputs[i].usageFormat = texture->GetUsageMode();
        // A texture that is already linked keeps its material. A clone sharing textures therefore
        // does not take them over from their owner.
        if (!texture->HasMaterialLink())
            texture->SetSubstanceMaterial(this);
    }
}

void ProceduralMaterial::ResolveAlphaSources()
{
    for (ProceduralOutputDesc& output : m_Data.m_Outputs)
    {
        // The upper half of m_AlphaSourceUID is the base id of the output that supplies the alpha,
        // the lower half its linked id, filled in while packing. Outputs without a source, or
        // already resolved, are skipped.
        if (output.AlphaSource == 0 || (output.m_AlphaSourceUID >> 32) != 0)
            continue;
        for (const ProceduralOutputDesc& source : m_Data.m_Outputs)
            if (source.Type == output.AlphaSource)
            {
                // The first output of the wanted type wins: a source with base id 0x12 turns a UID
                // of 0 into 0x1200000000. Without a match the upper half stays 0 and
                // ShuffleOutputs uses the output's own alpha.
                output.m_AlphaSourceUID = (uint64_t(source.BaseID()) << 32) | (output.m_AlphaSourceUID & 0xFFFFFFFFull);
                break;
            }
    }
}

void ProceduralMaterial::QueueGeneration()
{
    if (IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralBaked)
        return;
    // Counted before queueing, so the request is already pending when the system sees it.
    ++m_PendingGenerations;
    GetSubstanceSystemForLoad().QueueSubstance(this, true);
}

void ProceduralMaterial::RebuildTextures()
{
    // A clone still sharing textures must get its own first, or generating would overwrite the
    // pixels of the material it came from.
    if (m_Data.m_Flags & kProceduralCloneTextures)
        CloneTextures();
    else
        QueueGeneration();
}

ProceduralMaterial* ProceduralMaterial::Clone()
{
    if (CheckIfFrozen("Clone"))
        return nullptr;
    ProceduralMaterial* clone =
        static_cast<ProceduralMaterial*>(CreateObjectFromClassID(kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (clone == nullptr)
        return nullptr;
    clone->Reset();
    // Awakened while it still has no textures, the clone is marked broken and so queues nothing.
    // The flag assignment further down replaces all its flags, which removes that mark again.
    clone->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_Data.m_PrototypeName = m_Data.m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_GenerateMipmaps = m_GenerateMipmaps;
    clone->m_Textures = m_Textures;
    for (PPtr<ProceduralTexture>& texture : clone->m_Textures)
        if (ProceduralTexture* t = texture.Dereference())
            t->SetName(t->GetName());
    clone->m_Data.m_AnimationUpdateRate = m_Data.m_AnimationUpdateRate;
    clone->m_Data.m_Inputs = m_Data.m_Inputs;
    // The clone drops constant size and seed, so these two inputs can still be sent to the engine
    // after linking. It gains the clone flag, which makes its first rebuild go through
    // CloneTextures, and the store-binary flag, which lets LinkBatch reuse a binary when it is
    // linked alone.
    clone->m_Data.m_Flags = (m_Data.m_Flags & ~(kProceduralCloneTextures | kProceduralConstSizeAndSeed |
                                                 kProceduralStoreBinary)) |
                            kProceduralCloneTextures | kProceduralStoreBinary;
    clone->m_Data.SetPackageData(m_Data.m_PackageData);
    clone->m_Data.m_LoadingBehavior = m_Data.m_LoadingBehavior;
    clone->m_Data.m_Hash = m_Data.m_Hash;
    // Run again now that textures, inputs and package are in place; the run inside AwakeFromLoad
    // had none of them.
    clone->SetupOutputs();
    return clone;
}

void ProceduralMaterial::CloneTextures()
{
    // Cleared first, so that the next RebuildTextures queues a generation instead of cloning
    // again. A baked material in a playing world stops here and goes on sharing its textures.
    m_Data.m_Flags &= ~kProceduralCloneTextures;
    if (IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralBaked)
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* source = entry.Dereference();
        // A missing source gives a null entry, which SetupOutputs below turns into a broken
        // material.
        entry = source != nullptr ? ProceduralTexture::CloneFrom(*source, this) : nullptr;
    }
    // The new textures have no generated content, so every input counts as changed and the
    // first-generation flag makes ComputeSnapshot select every output.
    m_Data.MarkAllInputsDirty();
    m_Data.m_Flags |= kProceduralFirstGeneration;
    SetupOutputs();
    // In a playing world LinkPending would only link such a material and return it; this flag
    // makes it ask for the generation as well.
    if (!BehaviorGeneratesOnLoad(m_Data.m_LoadingBehavior))
        m_Data.m_Flags |= kProceduralGenerateExplicitly;
    if (!GetSubstanceSystemForLoad().QueueForLinking(this))
        ++m_PendingGenerations;
}

void ProceduralMaterial::Unlink()
{
    // The system is told while the linked data is still attached, because afterwards
    // GetEngineHandle returns null.
    if (m_Data.m_LinkedData != nullptr)
        if (ProceduralMaterialSystem* system = FindProceduralMaterialSystem())
            system->ForgetEngineHandleUser(this);
    m_Data.SetLinkedData(nullptr);
    m_Data.SetPackageData(nullptr);
    // The next link creates a different engine that knows none of the values, so all inputs must
    // be sent and all outputs made again.
    m_Data.MarkAllInputsDirty();
    m_Data.m_Flags |= kProceduralFirstGeneration;
}

SubstanceEngineHandle* ProceduralMaterial::GetEngineHandle() const
{
    // The engine belongs to the linked data, which all materials linked in one batch share.
    return m_Data.m_LinkedData != nullptr ? m_Data.m_LinkedData->engine : nullptr;
}

SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    // The first match wins. The pointer goes into m_Inputs and is no longer valid once that vector
    // is replaced, as ApplySnapshot does.
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

void ProceduralMaterial::SetInputByName(const char* name, const float values[4])
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    // SetInputValue is given five floats; the fifth has no source here and is zero.
    const float five[5] = {values[0], values[1], values[2], values[3], 0.0f};
    ProceduralMaterialSystem::SetInputValue(*this, input, five);
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    const int rate = m_Data.m_AnimationUpdateRate;
    if (rate < 1)
        return;
    // The rate is in milliseconds: with rate 40 and a last update at 2.0, nothing happens until
    // the time passes 2.04. A time that runs backwards updates at once, or the animation would
    // stall until the old time was reached again.
    if (time < m_Data.m_LastAnimationTime || time > m_Data.m_LastAnimationTime + rate / 1000.0f)
    {
        m_Data.m_LastAnimationTime = time;
        const float values[4] = {time, 0, 0, 0};
        SetInputByName("$time", values);
        RebuildTextures();
    }
}

void ProceduralMaterial::ApplySnapshot(const ProceduralMaterialData& snapshot)
{
    // Copied before m_Data is overwritten, so values set while the snapshot was away survive. Only
    // the values are put back, paired by position; identifiers, engine indices and flags come from
    // the snapshot.
    const std::vector<SubstanceInput> kept = m_Data.m_Inputs;
    m_Data = snapshot;
    for (size_t i = 0; i < kept.size() && i < m_Data.m_Inputs.size(); ++i)
        m_Data.m_Inputs[i].value = kept[i].value;
    for (ProceduralOutputDesc& output : m_Data.m_Outputs)
    {
        ProceduralTexture* texture = PPtr<ProceduralTexture>::FromInstanceID(output.texture).Dereference();
        // The texture may have been destroyed during generation; its description is then left
        // alone.
        if (texture == nullptr)
            continue;
        ProceduralOutputDesc& own = texture->GetOutput();
        // Upload progress belongs to the live texture, and the snapshot's copy of it may be out of
        // date.
        const uint32_t stateFlags = own.stateFlags;
        const int32_t uploadState = own.uploadState;
        own = output;
        own.stateFlags = stateFlags;
        own.uploadState = uploadState;
        // Both copies get the texture's present state, since pixels may have arrived or gone since
        // the snapshot was taken.
        own.hasDeviceData = output.hasDeviceData = texture->GetDataWidth() != 0;
    }
}

void ProceduralMaterial::ReloadAll(bool unload, bool reload)
{
    ObjectArray found;
    Object::FindObjectsOfClass(kClassID, found, true);
    if (found.empty())
        return;
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    // Textures are unloaded below, so work already under way has to finish first.
    system.WaitWhileBusy();
    for (Object* object : found)
    {
        ProceduralMaterial& material = static_cast<ProceduralMaterial&>(*object);
        bool applies = reload;
        std::vector<ProceduralTexture*> textures;
        for (PPtr<ProceduralTexture>& entry : material.m_Textures)
            if (ProceduralTexture* texture = entry.Dereference())
                textures.push_back(texture);
        for (ProceduralTexture* texture : textures)
        {
            const int state = texture->GetOutput().uploadState;
            // With unload set, a single texture outside states 3 and 4 keeps the whole material
            // from being regenerated. Textures that are in one of these states are still unloaded.
            if (unload && state != 3 && state != 4)
                applies = false;
        }
        if (unload)
            for (ProceduralTexture* texture : textures)
                if (texture->GetOutput().uploadState == 3 || texture->GetOutput().uploadState == 4)
                {
                    texture->ResetDeviceParameters();
                    texture->Unload();
                }
        material.m_Data.m_Flags |= kProceduralReloaded;
        if (!applies)
            continue;
        if (material.m_Data.m_LoadingBehavior == kProceduralBaked)
            for (ProceduralTexture* texture : textures)
                texture->Reload();
        else
        {
            // Unloaded pixels cannot be patched, so the material is treated as never generated and
            // makes all its outputs.
            material.m_Data.MarkAllInputsDirty();
            material.m_Data.m_Flags |= kProceduralFirstGeneration | kProceduralReloaded;
            material.RebuildTextures();
        }
    }
    // Returns only when the generations queued above are through.
    system.WaitWhileBusy();
}

template<class TransferFunction>
void ProceduralMaterial::TransferSize(TransferFunction& transfer)
{
    // Data up to version 2 holds one size for both sides, so a stored 10 gives width 10 and height
    // 10.
    if constexpr (TransferFunction::kIsReading && !TransferFunction::kIsRemapPPtrTransfer)
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            int32_t maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            m_Width = m_Height = maximumSize;
            return;
        }
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
}

template<class TransferFunction>
void ProceduralMaterial::TransferFlagsAndBehavior(TransferFunction& transfer)
{
    uint32_t& flags = m_Data.m_Flags;
    transfer.Transfer(flags, "m_Flags");
    if constexpr (TransferFunction::kIsWriting || TransferFunction::kIsTypeTreeGenerator)
        flags &= ~kProceduralInputsChanged;
    if constexpr (TransferFunction::kIsReading)
    {
        // Older data keeps the behaviour inside the flag bits. It is taken from there first, so it
        // stands unless the separate field read below replaces it.
        m_Data.m_LoadingBehavior = int32_t(flags & kProceduralLoadingFromFlag);
        // Whatever was stored, a loaded material starts as not yet generated.
        flags = (flags & ~(kProceduralLoadingFromFlag | kProceduralInputsChanged | kProceduralFirstGeneration)) |
                kProceduralFirstGeneration;
    }
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass visits object references only, so the input textures are reached one by one and
    // plain values are skipped.
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
    {
        transfer.Transfer(m_Textures, "m_Textures");
        transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
        for (SubstanceInput& input : m_Data.m_Inputs)
            transfer.Transfer(input.value.texture, "texture");
        return;
    }
    TransferSize(transfer);
    // Stored data without the field generates mipmaps.
    if constexpr (TransferFunction::kIsReading)
        m_GenerateMipmaps = true;
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    TransferFlagsAndBehavior(transfer);
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    // The name identifies the graph inside the package: PackOne and LinkBatch use it as a key. It
    // therefore must not stay empty, and clones copy it rather than use their own name.
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
    transfer.Transfer(m_Data.m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Data.m_Hash, "m_Hash");
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)
