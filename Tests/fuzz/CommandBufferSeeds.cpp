// Writes the seeds of the command-buffer fuzz target with the engine's own
// recorder, so no binary seeds are kept in the repository:
//   seeds_commandbufferseeds command_buffer <folder>
#include <string>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Tests/fuzz/CommandBufferFuzzSupport.h"

namespace
{
// Two streams are recorded and their raw bytes saved as seeds, without being executed here. The
// first holds draws, target changes, a clear, globals and a plug-in event; the second takes
// temporary targets through creation, use and release. This empty function only supplies a
// non-null callback address for the event record, which the fuzz target replaces with its own
// before running the stream.
void SeedPluginEvent(int) {}

bool Write(const std::string& path, const RenderingCommandBuffer& buffer)
{
    const dynamic_array<uint8_t>& stream = buffer.GetStream();
    // No selector byte goes in front, because the fuzz target takes the whole input as the stream.
    return fuzzseeds::WriteSeed(path, stream.data(), stream.size());
}

bool WriteSeeds(const std::string& folder)
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Six bytes is not a multiple of four, while the fuzz target rounds the start of each record
    // up to four, so the blocks exercise that rounding.
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    // Temporary 7 is never created in the first stream, so its use there covers a name with
    // nothing behind it.
    const RenderTargetRef colors[2] = {RenderTargetRef::Temporary(7), RenderTargetRef::Builtin(2)};

    RenderingCommandBuffer every;
    every.RecordDrawRenderer(1, 2, 0, -1);
    every.RecordDrawMesh(Matrix4x4f::Identity(), 1, 2, 0, 0, block, int32_t(sizeof(block)));
    every.RecordDrawProcedural(Matrix4x4f::Identity(), 2, -1, 0, 3, 1, block, int32_t(sizeof(block)));
    every.RecordDrawProceduralIndirect(Matrix4x4f::Identity(), 2, -1, 0, 1, 16, block, int32_t(sizeof(block)));
    every.RecordSetRenderTarget(RenderTargetRef::Builtin(2));
    every.RecordSetRenderTargets(2, colors, RenderTargetRef::Builtin(1));
    every.RecordBlit(RenderTargetRef::Builtin(1), RenderTargetRef::Temporary(7));
    every.RecordClearRenderTarget(true, true, red);
    every.RecordSetGlobalFloat(5, 1.5f);
    every.RecordSetGlobalVector(5, Vector4f(1, 2, 3, 4));
    every.RecordSetGlobalMatrix(5, Matrix4x4f::Identity());
    every.RecordSetGlobalTexture(5, RenderTargetRef::Builtin(10));
    every.RecordIssuePluginEvent(&SeedPluginEvent, 3);

    RenderingCommandBuffer temporaries;
    temporaries.RecordGetTemporaryRT(7, 16, 16, 24);
    // Negative sizes cover dimensions that cannot be used as plain pixel counts.
    temporaries.RecordGetTemporaryRT(8, -2, -2);
    temporaries.RecordSetRenderTarget(RenderTargetRef::Temporary(7));
    temporaries.RecordClearRenderTarget(false, true, red);
    temporaries.RecordBlit(RenderTargetRef::Temporary(7), RenderTargetRef::Temporary(8));
    temporaries.RecordSetGlobalTexture(9, RenderTargetRef::Temporary(8));
    temporaries.RecordReleaseTemporaryRT(7);
    // Name 42 was never created, which covers releasing an unknown name. Temporary 8 is left
    // unreleased, so the stream ends with one still held for the target's ReleaseTemporaries call.
    temporaries.RecordReleaseTemporaryRT(42);

    return Write(folder + "/every_record", every) && Write(folder + "/temporaries", temporaries);
}
}

int main(int argc, char** argv)
{
    return objectfuzz::SeedMain(argc, argv, "command_buffer", WriteSeeds);
}
