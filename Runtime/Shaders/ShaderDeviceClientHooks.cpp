/*
 * Two constant hook tables connect the threaded device to shader data, so removal only has to
 * clear the pointers and has nothing to free. Both callbacks read values straight from the
 * parameters or sheet they are given and keep no state.
 */
#include "Runtime/Shaders/ShaderDeviceClientHooks.h"

#include <cstring>

#include "Runtime/GfxDevice/threaded/GfxDeviceClientHooks.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayListHooks.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// What the threaded device asks of the shader layer: how many bytes a
// stage's prepared values take, and the values a recorded list refreshes.

namespace
{
size_t PreparedValueSize(const GpuProgramParameters& params)
{
    return params.PreparedSize();
}

bool ReadSheetValue(const ShaderPropertySheet* sheet, int kind, int valueOffset, int nameID, void* out)
{
    int offset = valueOffset;
    // A negative offset means the place is not known yet, so it is looked up by name and kind.
    // Textures skip the lookup, so one without an offset fails below.
    if (offset < 0 && kind != kPatchTexture)
        offset = sheet->FindPropertyIndex(nameID, ShaderPropertySheet::PropertyKind(kind));
    if (offset < 0 || size_t(offset) >= sheet->GetValues().size())
        return false;
    if (kind == kPatchTexture)
    {
        // Only the ID is copied out, not the whole TextureEnvironment.
        const TextureID texture = sheet->GetValueAt<TextureEnvironment>(offset).textureID;
        std::memcpy(out, &texture, sizeof(texture));
        return true;
    }
    std::memcpy(out, sheet->GetValues().data() + offset, GetPatchValueSize(kind));
    return true;
}

const GfxDeviceClientHooks kClientHooks = {.preparedValueSize = &PreparedValueSize};
const GfxDisplayListHooks kDisplayListHooks = {.readSheetValue = &ReadSheetValue};
}

void InstallShaderDeviceClientHooks()
{
    SetGfxDeviceClientHooks(&kClientHooks);
    SetGfxDisplayListHooks(&kDisplayListHooks);
}

void RemoveShaderDeviceClientHooks()
{
    SetGfxDisplayListHooks(nullptr);
    SetGfxDeviceClientHooks(nullptr);
}
