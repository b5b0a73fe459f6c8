/*
 * Turns a finished recording into a list that can be replayed with fresh property values. The
 * constructor copies the recorded body and its patches out of a RecordingContext. Call then
 * resolves each patch through ResolveDisplayListPatch: while the client is serialising, the values
 * travel in the stream behind the list's pointer, otherwise they are written into the body, which
 * is run at once. Either way the client's own view of the state is then brought in line with what
 * the list leaves behind.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

namespace
{
// The two top bits of a built-in property name say which table it indexes.
constexpr uint32_t kBuiltinVectorName = 0x40000000u;
constexpr uint32_t kBuiltinMatrixName = 0x80000000u;
constexpr uint32_t kBuiltinTextureName = 0xC0000000u;
constexpr uint32_t kBuiltinNameMask = 0xC0000000u;

// The built-in value for a patch, when its name is a built-in of the table
// the patch kind reads and its index lies inside that table.
bool ReadBuiltin(int kind, uint32_t name, const BuiltinShaderParams& builtins, uint8_t* out)
{
    // For example, 0x80000003 splits into the matrix table and index 3; it serves a matrix patch
    // and is refused for a float or vector one.
    const uint32_t table = name & kBuiltinNameMask;
    const uint32_t index = name & ~kBuiltinNameMask;
    switch (kind)
    {
    case kPatchFloat:
    case kPatchVector:
        if (table != kBuiltinVectorName || index >= uint32_t(kBuiltinVectorParamCount))
            return false;
        std::memcpy(out, &builtins.GetVectorParam(int(index)), GetPatchValueSize(kind));
        return true;
    case kPatchMatrix:
        if (table != kBuiltinMatrixName || index >= uint32_t(kBuiltinMatrixParamCount))
            return false;
        std::memcpy(out, &builtins.GetMatrixParam(int(index)), sizeof(Matrix4x4f));
        return true;
    case kPatchTexture:
        if (table != kBuiltinTextureName || index >= uint32_t(kBuiltinTexParamCount))
            return false;
        // A texture value is three words: unit, sampler and texture id. The first two are already
        // in place, so the id goes in at byte 8.
        std::memcpy(out + 8, &builtins.m_Textures[index].textureID, sizeof(int32_t));
        return true;
    default:
        return false;
    }
}

void WriteDefault(int kind, uint8_t* out)
{
    std::memset(out, 0, GetPatchValueSize(kind));
    if (kind == kPatchMatrix)
    {
        const Matrix4x4f identity = Matrix4x4f::Identity();
        std::memcpy(out, &identity, sizeof(identity));
    }
}
}

// An unknown kind has size 0, so nothing is written for it.
size_t GetPatchValueSize(int kind)
{
    static const size_t kSizes[kPatchKindCount] = {4, 16, 64, 12, 4};
    return kind >= 0 && kind < kPatchKindCount ? kSizes[kind] : 0;
}

void ResolveDisplayListPatch(int kind, const DisplayListPatch& patch, const BuiltinShaderParams& builtins,
    const ShaderPropertySheet* sheet, uint8_t* out)
{
    // The default goes in first, so every early return below leaves a complete value.
    WriteDefault(kind, out);
    const uint32_t name = uint32_t(patch.nameID);
    if (kind == kPatchTexture)
    {
        std::memcpy(out, &patch.unit, sizeof(int32_t));
        std::memcpy(out + 4, &patch.sampler, sizeof(int32_t));
    }
    // The test for -1 is needed because as an unsigned number it has both top bits set and would
    // pass for a built-in texture. A built-in name that its table refuses falls through to the
    // sheet.
    if (patch.nameID != -1 && name >= kBuiltinVectorName && kind != kPatchBuffer &&
        ReadBuiltin(kind, name, builtins, out))
        return;
    // Textures are only taken from where the recording found them.
    if (kind == kPatchTexture && patch.valueOffset < 0)
        return;
    const GfxDisplayListHooks& hooks = GetGfxDisplayListHooks();
    if (sheet == nullptr || hooks.readSheetValue == nullptr)
        return;
    // Sized for the largest kind, a matrix of 64 bytes. Reading into a local keeps the default
    // intact when the hook finds nothing.
    uint8_t value[64];
    if (!hooks.readSheetValue(sheet, kind, patch.valueOffset, patch.nameID, value))
        return;
    if (kind == kPatchTexture)
        std::memcpy(out + 8, value, sizeof(int32_t));
    else
        std::memcpy(out, value, GetPatchValueSize(kind));
}

RecordingContext::RecordingContext() = default;

void RecordingContext::Reset()
{
    uncacheable = false;
    hasStageSettings = false;
    std::memset(stageUsage, 0, sizeof(stageUsage));
    globalStencilBits = 0;
    calledLists.clear();
    // Only a growable stream is emptied; in another mode its contents are left alone.
    if (stream.GetMode() == ThreadedStreamBuffer::kModeGrowable)
        stream.ResetGrowable();
    for (dynamic_array<DisplayListPatch>& list : patches)
        list.clear();
}

ThreadedDisplayList::ThreadedDisplayList(const RecordingContext& context)
    : m_Body(kMemGfxDevice), m_HasStageSettings(context.hasStageSettings),
      m_GlobalStencilBits(context.globalStencilBits)
{
    const size_t size = context.stream.GetCurrentSize();
    m_Body.resize_uninitialized(size);
    std::memcpy(m_Body.data(), context.stream.GetBuffer(), size);
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        m_Patches[kind] = context.patches[kind];
    // The pointers are copied without a new reference: those that Call took during the recording
    // now belong to this list, and its destructor releases them. One recording must therefore not
    // become two lists.
    m_CalledLists = context.calledLists;
    std::memcpy(m_StageUsage, context.stageUsage, sizeof(m_StageUsage));
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (GfxDisplayList* list : m_CalledLists)
        list->Release(kMemGfxDevice);
}

// Two floats, a matrix and a texture, for instance, add up to 8 + 64 + 12 = 84 bytes.
size_t ThreadedDisplayList::GetPatchValueBytes() const
{
    size_t bytes = 0;
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        bytes += m_Patches[kind].size() * GetPatchValueSize(kind);
    return bytes;
}

void ThreadedDisplayList::PatchBody(const ShaderPropertySheet* properties, const BuiltinShaderParams& builtins)
{
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const size_t size = GetPatchValueSize(kind);
        for (const DisplayListPatch& patch : m_Patches[kind])
        {
            // The sign is tested before the cast to size_t. In a body of 100 bytes, a matrix at
            // position 40 would end at 104 and is skipped.
            if (patch.position < 0 || size_t(patch.position) + size > m_Body.size())
                continue;
            ResolveDisplayListPatch(kind, patch, builtins, properties, m_Body.data() + patch.position);
        }
    }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&GetGfxDevice());
    if (client == nullptr)
        return;
    const BuiltinShaderParams& builtins = client->GetBuiltinParamValues();
    if (client->IsSerializing())
    {
        // A call recorded into another list belongs to that list's body: it
        // holds this list for as long as it lives, and every replay of it
        // takes a reference of its own on the worker.
        AddRef();
        if (client->GetRecordingDepth() > 0)
            client->GetCurrentContext().calledLists.push_back(this);
        client->WriteCommand(kGfxCmdCallDisplayList);
        client->WriteValue(this);
        // The values carry no labels, so their order, by kind and then by patch, is part of the
        // command's format.
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const size_t size = GetPatchValueSize(kind);
            for (const DisplayListPatch& patch : m_Patches[kind])
            {
                uint8_t* out = static_cast<uint8_t*>(client->GetCurrentStream().GetWriteDataPointer(size));
                ResolveDisplayListPatch(kind, patch, builtins, properties, out);
            }
        }
        client->Submit();
    }
    else if (client->GetWorker() != nullptr)
    {
        // Nothing is queued on this path, so the body can be changed in place; a queued call
        // leaves it untouched because an earlier replay may still be pending.
        PatchBody(properties, builtins);
        client->GetWorker()->RunDisplayListImmediate(this);
    }
    // The replay bypasses the client's own setters, so the stage usage found by the recording is
    // copied over.
    if (m_HasStageSettings)
        std::memcpy(client->GetCurrentContext().stageUsage, m_StageUsage, sizeof(m_StageUsage));
    client->SetGlobalStencilRefBits(m_GlobalStencilBits);
}
