#pragma once

#include <cstddef>

class GpuProgramParameters;

// What the threaded client asks of the shader layer, which installs this seam
// with its other device hooks: the bytes of one stage's prepared values, which
// the client copies into the stream.
// Thread safety: installed on the main thread at start-up; read on the main thread.
struct GfxDeviceClientHooks
{
    // Bytes of the prepared values of a stage with these parameters. Null: the
    // client copies no values and the stage's draws see none.
    size_t (*preparedValueSize)(const GpuProgramParameters& params);
};
void SetGfxDeviceClientHooks(const GfxDeviceClientHooks* hooks);
const GfxDeviceClientHooks& GetGfxDeviceClientHooks();
