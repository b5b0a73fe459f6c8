/*
 * Holds the fixed list of graphics commands and gives two ways to reach it: the whole list in row
 * order, and a lookup by id. Both rest on constant data: the compiler builds an index array from
 * the rows, so nothing is initialised at run time and no order of calls is needed. The lookup
 * answers pointers into the same rows that the list exposes. A command is added or changed in the
 * rows alone; the index follows from them, provided the first and last rows keep the lowest and
 * highest ids.
 */
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

namespace
{
// Short names that keep the rows below on one line each; the last column of a row is 0, this value
// or the next one.
constexpr uint8_t kS = kGfxCmdSubmit;
// Both bits together. In the rows below the wait bit does not appear without the submit bit, so a
// test for submit also catches the commands that wait, such as ReadPixels and FinishRendering.
constexpr uint8_t kSW = kGfxCmdSubmit | kGfxCmdWait;

// A row gives the id, the name as text, one recording class and the flag bits. The first and last
// rows must carry the lowest and highest ids, because the index below takes its range from them;
// the rows between may stand in any order. Ids must differ: of two rows with the same id, the
// index would keep the later one while the list still showed both. Rows marked kGfxCmdNeverWritten
// carry no flags, and those marked kGfxCmdEither carry submit without wait.
constexpr GfxCommandInfo kCommands[] = {
    {kGfxCmdInvalidateState, "InvalidateState", kGfxCmdRecordable, 0},
    {kGfxCmdSetDeviceIntMode, "SetDeviceIntMode", kGfxCmdRecordable, 0},
    {kGfxCmdClear, "Clear", kGfxCmdRecordable, kS},
    {kGfxCmdSetUserBackfaceMode, "SetUserBackfaceMode", kGfxCmdRecordable, 0},
    {kGfxCmdSetForceCullMode, "SetForceCullMode", kGfxCmdRecordable, 0},
    {kGfxCmdSetInvertProjectionMatrix, "SetInvertProjectionMatrix", kGfxCmdRecordable, 0},
    {kGfxCmdBlendBarrier, "BlendBarrier", kGfxCmdRecordable, 0},
    {kGfxCmdCreateBlendState, "CreateBlendState", kGfxCmdRecordable, kS},
    {kGfxCmdCreateDepthState, "CreateDepthState", kGfxCmdRecordable, kS},
    {kGfxCmdCreateStencilState, "CreateStencilState", kGfxCmdRecordable, kS},
    {kGfxCmdCreateRasterState, "CreateRasterState", kGfxCmdRecordable, kS},
    {kGfxCmdSetBlendState, "SetBlendState", kGfxCmdRecordable, 0},
    {kGfxCmdSetDepthState, "SetDepthState", kGfxCmdRecordable, 0},
    {kGfxCmdSetStencilState, "SetStencilState", kGfxCmdRecordable, 0},
    {kGfxCmdSetRasterState, "SetRasterState", kGfxCmdRecordable, 0},
    {kGfxCmdSetSRGBWrite, "SetSRGBWrite", kGfxCmdRecordable, 0},
    {kGfxCmdSetWorldMatrix, "SetWorldMatrix", kGfxCmdRecordable, 0},
    {kGfxCmdSetViewMatrix, "SetViewMatrix", kGfxCmdRecordable, 0},
    {kGfxCmdSetProjectionMatrix, "SetProjectionMatrix", kGfxCmdRecordable, 0},
    {kGfxCmdSetLODFadeValue, "SetLODFadeValue", kGfxCmdRecordable, 0},
    {kGfxCmdSetInvertWinding, "SetInvertWinding", kGfxCmdRecordable, 0},
    {kGfxCmdSetViewport, "SetViewport", kGfxCmdRecordable, 0},
    {kGfxCmdSetScissorRect, "SetScissorRect", kGfxCmdRecordable, 0},
    {kGfxCmdDisableScissor, "DisableScissor", kGfxCmdRecordable, 0},
    {kGfxCmdSetTextures, "SetTextures", kGfxCmdRecordable, 0},
    {kGfxCmdSetTextureParams, "SetTextureParams", kGfxCmdEither, kS},
    {kGfxCmdSetGpuProgramParameters, "SetGpuProgramParameters", kGfxCmdRecordable, 0},
    {kGfxCmdSetPerObjectProperties, "SetPerObjectProperties", kGfxCmdRecordable, 0},
    {kGfxCmdCreateGpuProgram, "CreateGpuProgram", kGfxCmdMainStream, kSW},
    {kGfxCmdSetShadersMainThread, "SetShadersMainThread", kGfxCmdRecordable, 0},
    {kGfxCmdDestroySubProgram, "DestroySubProgram", kGfxCmdRecordable, 0},
    {kGfxCmdRegisterConstantBuffer, "RegisterConstantBuffer", kGfxCmdRecordable, 0},
    {kGfxCmdEndAllGeometryJobs, "EndAllGeometryJobs", kGfxCmdThreadOnly, kS},
    {kGfxCmdEndGeometryJob, "EndGeometryJob", kGfxCmdThreadOnly, 0},
    {kGfxCmdScheduleGeometryJobs, "ScheduleGeometryJobs", kGfxCmdThreadOnly, kS},
    {kGfxCmdScheduleDynamicVBOGeometryJobs, "ScheduleDynamicVBOGeometryJobs", kGfxCmdThreadOnly, kS},
    {kGfxCmdBeginDynamicBatching, "BeginDynamicBatching", kGfxCmdThreadOnly, 0},
    {kGfxCmdAddStaticBatchStats, "AddStaticBatchStats", kGfxCmdThreadOnly, 0},
    {kGfxCmdDynamicBatchMesh, "DynamicBatchMesh", kGfxCmdThreadOnly, kS},
    {kGfxCmdEndDynamicBatching, "EndDynamicBatching", kGfxCmdThreadOnly, kS},
    {kGfxCmdAddDynamicBatchStats, "AddDynamicBatchStats", kGfxCmdThreadOnly, 0},
    {kGfxCmdIncrementSetPassCounter, "IncrementSetPassCounter", kGfxCmdThreadOnly, 0},
    {kGfxCmdReleaseSharedMeshData, "ReleaseSharedMeshData", kGfxCmdThreadOnly, 0},
    {kGfxCmdReleaseSharedTextureData, "ReleaseSharedTextureData", kGfxCmdThreadOnly, 0},
    {kGfxCmdReleaseAsyncCommandData, "ReleaseAsyncCommandData", kGfxCmdThreadOnly, 0},
    {kGfxCmdCreateGPUSkinPoseBuffer, "CreateGPUSkinPoseBuffer", kGfxCmdThreadOnly, kS},
    {kGfxCmdDeleteGPUSkinPoseBuffer, "DeleteGPUSkinPoseBuffer", kGfxCmdThreadOnly, kS},
    {kGfxCmdUpdateSkinPoseBuffer, "UpdateSkinPoseBuffer", kGfxCmdThreadOnly, kS},
    {kGfxCmdSkinOnGPU, "SkinOnGPU", kGfxCmdThreadOnly, kS},
    {kGfxCmdCreateColorSurfacePlatform, "CreateColorSurfacePlatform", kGfxCmdRecordable, 0},
    {kGfxCmdCreateDepthSurfacePlatform, "CreateDepthSurfacePlatform", kGfxCmdRecordable, 0},
    {kGfxCmdDestroyRenderSurfacePlatform, "DestroyRenderSurfacePlatform", kGfxCmdRecordable, 0},
    {kGfxCmdDiscardContents, "DiscardContents", kGfxCmdRecordable, 0},
    {kGfxCmdSetRenderTargets, "SetRenderTargets", kGfxCmdRecordable, kS},
    {kGfxCmdResolveColorSurface, "ResolveColorSurface", kGfxCmdRecordable, 0},
    {kGfxCmdResolveDepthIntoTexture, "ResolveDepthIntoTexture", kGfxCmdRecordable, 0},
    {kGfxCmdSetRenderSurfaceHint, "SetRenderSurfaceHint", kGfxCmdRecordable, 0},
    {kGfxCmdRegisterNativeTexture, "RegisterNativeTexture", kGfxCmdRecordable, kS},
    {kGfxCmdUnregisterNativeTexture, "UnregisterNativeTexture", kGfxCmdRecordable, kS},
    {kGfxCmdUploadTexture2D, "UploadTexture2D", kGfxCmdEither, kS},
    {kGfxCmdUploadTextureSubData2D, "UploadTextureSubData2D", kGfxCmdEither, kS},
    {kGfxCmdUploadTextureCube, "UploadTextureCube", kGfxCmdEither, kS},
    {kGfxCmdUploadTexture3D, "UploadTexture3D", kGfxCmdEither, kS},
    {kGfxCmdDeleteTexture, "DeleteTexture", kGfxCmdRecordable, 0},
    {kGfxCmdCreateSparseTexture, "CreateSparseTexture", kGfxCmdRecordable, kSW},
    {kGfxCmdUploadSparseTextureTile, "UploadSparseTextureTile", kGfxCmdRecordable, kS},
    {kGfxCmdBeginFrame, "BeginFrame", kGfxCmdRecordable, 0},
    {kGfxCmdEndFrame, "EndFrame", kGfxCmdRecordable, 0},
    {kGfxCmdPresentFrame, "PresentFrame", kGfxCmdRecordable, kS},
    {kGfxCmdHandleInvalidState, "HandleInvalidState", kGfxCmdNeverWritten, 0},
    {kGfxCmdFinishRendering, "FinishRendering", kGfxCmdRecordable, kSW},
    {kGfxCmdGetFrameFence, "GetFrameFence", kGfxCmdThreadOnly, kS},
    {kGfxCmdImmediateVertex, "ImmediateVertex", kGfxCmdRecordable, kS},
    {kGfxCmdImmediateNormal, "ImmediateNormal", kGfxCmdRecordable, 0},
    {kGfxCmdImmediateColor, "ImmediateColor", kGfxCmdRecordable, 0},
    {kGfxCmdImmediateTexCoordAll, "ImmediateTexCoordAll", kGfxCmdRecordable, 0},
    {kGfxCmdImmediateTexCoord, "ImmediateTexCoord", kGfxCmdRecordable, 0},
    {kGfxCmdImmediateBegin, "ImmediateBegin", kGfxCmdRecordable, kS},
    {kGfxCmdImmediateEnd, "ImmediateEnd", kGfxCmdRecordable, kS},
    {kGfxCmdReadPixels, "ReadPixels", kGfxCmdRecordable, kSW},
    {kGfxCmdCaptureScreenshot, "CaptureScreenshot", kGfxCmdRecordable, kSW},
    {kGfxCmdGrabIntoRenderTexture, "GrabIntoRenderTexture", kGfxCmdRecordable, kS},
    {kGfxCmdRefreshContext, "RefreshContext", kGfxCmdRecordable, kSW},
    {kGfxCmdResetFrameStats, "ResetFrameStats", kGfxCmdRecordable, 0},
    {kGfxCmdBeginFrameStats, "BeginFrameStats", kGfxCmdRecordable, 0},
    {kGfxCmdEndFrameStats, "EndFrameStats", kGfxCmdRecordable, 0},
    {kGfxCmdSaveStats, "SaveStats", kGfxCmdRecordable, 0},
    {kGfxCmdRestoreStats, "RestoreStats", kGfxCmdRecordable, 0},
    {kGfxCmdSynchronizeStats, "SynchronizeStats", kGfxCmdThreadOnly, 0},
    {kGfxCmdSetGlobalDepthBias, "SetGlobalDepthBias", kGfxCmdRecordable, 0},
    {kGfxCmdSetWireframe, "SetWireframe", kGfxCmdRecordable, 0},
    {kGfxCmdShutdown, "Shutdown", kGfxCmdShutdownOnly, kSW},
    {kGfxCmdCreateIndexBuffer, "CreateIndexBuffer", kGfxCmdRecordable, kS},
    {kGfxCmdCreateVertexBuffer, "CreateVertexBuffer", kGfxCmdRecordable, kS},
    {kGfxCmdDeleteBuffer, "DeleteBuffer", kGfxCmdRecordable, kS},
    {kGfxCmdUpdateBuffer, "UpdateBuffer", kGfxCmdRecordable, kS},
    {kGfxCmdEndBufferWrite, "EndBufferWrite", kGfxCmdRecordable, kS},
    {kGfxCmdGetVertexDeclaration, "GetVertexDeclaration", kGfxCmdThreadOnly, kS},
    {kGfxCmdDrawBuffers, "DrawBuffers", kGfxCmdThreadOnly, kS},
    {kGfxCmdDynamicVBOReleaseChunk, "DynamicVBOReleaseChunk", kGfxCmdRecordable, kS},
    {kGfxCmdDynamicVBODrawChunk, "DynamicVBODrawChunk", kGfxCmdRecordable, kS},
    {kGfxCmdNotifyDynamicVBOFrame, "NotifyDynamicVBOFrame", kGfxCmdThreadOnly, kS},
    {kGfxCmdCallDisplayList, "CallDisplayList", kGfxCmdRecordable, 0},
    {kGfxCmdEndDisplayList, "EndDisplayList", kGfxCmdRecordable, 0},
    {kGfxCmdAllocRenderSurface, "AllocRenderSurface", kGfxCmdRecordable, 0},
    {kGfxCmdCopyRenderSurfaceDesc, "CopyRenderSurfaceDesc", kGfxCmdRecordable, 0},
    {kGfxCmdDeallocRenderSurface, "DeallocRenderSurface", kGfxCmdRecordable, 0},
    {kGfxCmdReleaseThreadOwnership, "ReleaseThreadOwnership", kGfxCmdThreadOnly, kSW},
    {kGfxCmdAcquireThreadOwnership, "AcquireThreadOwnership", kGfxCmdThreadOnly, kSW},
    {kGfxCmdIssuePluginEvent, "IssuePluginEvent", kGfxCmdRecordable, 0},
    {kGfxCmdIssuePluginEventAndData, "IssuePluginEventAndData", kGfxCmdRecordable, 0},
    {kGfxCmdSetComputeBufferData, "SetComputeBufferData", kGfxCmdRecordable, kS},
    {kGfxCmdGetComputeBufferData, "GetComputeBufferData", kGfxCmdRecordable, kSW},
    {kGfxCmdCopyComputeBufferCount, "CopyComputeBufferCount", kGfxCmdRecordable, 0},
    {kGfxCmdSetRandomWriteTargetTexture, "SetRandomWriteTargetTexture", kGfxCmdRecordable, 0},
    {kGfxCmdSetRandomWriteTargetBuffer, "SetRandomWriteTargetBuffer", kGfxCmdRecordable, 0},
    {kGfxCmdClearRandomWriteTargets, "ClearRandomWriteTargets", kGfxCmdRecordable, 0},
    {kGfxCmdCreateComputeProgram, "CreateComputeProgram", kGfxCmdRecordable, kS},
    {kGfxCmdDestroyComputeProgram, "DestroyComputeProgram", kGfxCmdRecordable, 0},
    {kGfxCmdResolveComputeProgramResources, "ResolveComputeProgramResources", kGfxCmdRecordable, kSW},
    {kGfxCmdCreateComputeConstantBuffers, "CreateComputeConstantBuffers", kGfxCmdRecordable, 0},
    {kGfxCmdDestroyComputeConstantBuffers, "DestroyComputeConstantBuffers", kGfxCmdRecordable, 0},
    {kGfxCmdCreateComputeBuffer, "CreateComputeBuffer", kGfxCmdRecordable, 0},
    {kGfxCmdDestroyComputeBuffer, "DestroyComputeBuffer", kGfxCmdRecordable, 0},
    {kGfxCmdUpdateComputeConstantBuffers, "UpdateComputeConstantBuffers", kGfxCmdRecordable, kS},
    {kGfxCmdReservedOperationB, "ReservedOperationB", kGfxCmdRecordable, 0},
    {kGfxCmdUpdateComputeResources, "UpdateComputeResources", kGfxCmdRecordable, 0},
    {kGfxCmdDispatchComputeProgram, "DispatchComputeProgram", kGfxCmdRecordable, 0},
    {kGfxCmdDrawNullGeometry, "DrawNullGeometry", kGfxCmdRecordable, 0},
    {kGfxCmdDrawNullGeometryIndirect, "DrawNullGeometryIndirect", kGfxCmdRecordable, 0},
    {kGfxCmdReleaseGpuProgram, "ReleaseGpuProgram", kGfxCmdThreadOnly, 0},
    {kGfxCmdSetStereoEye, "SetStereoEye", kGfxCmdRecordable, 0},
    {kGfxCmdStereoDeviceHookA, "StereoDeviceHookA", kGfxCmdRecordable, 0},
    {kGfxCmdStereoDeviceHookB, "StereoDeviceHookB", kGfxCmdRecordable, 0},
    {kGfxCmdStereoDeviceHookC, "StereoDeviceHookC", kGfxCmdRecordable, 0},
    {kGfxCmdSwitchStream, "SwitchStream", kGfxCmdNeverWritten, 0},
    {kGfxCmdReturnStream, "ReturnStream", kGfxCmdNeverWritten, 0},
    {kGfxCmdSetTextureName, "SetTextureName", kGfxCmdRecordable, 0},
    {kGfxCmdSetRenderSurfaceName, "SetRenderSurfaceName", kGfxCmdRecordable, 0},
    {kGfxCmdSetBufferName, "SetBufferName", kGfxCmdRecordable, 0},
    {kGfxCmdSetGpuProgramName, "SetGpuProgramName", kGfxCmdRecordable, 0},
    {kGfxCmdSetActiveDisplay, "SetActiveDisplay", kGfxCmdRecordable, kS},
    {kGfxCmdAsyncResourceUpload, "AsyncResourceUpload", kGfxCmdRecordable, kS},
    {kGfxCmdSyncAsyncResourceUpload, "SyncAsyncResourceUpload", kGfxCmdRecordable, kSW},
    {kGfxCmdSetBackBufferColorDepthSurface, "SetBackBufferColorDepthSurface", kGfxCmdRecordable, kS},
};
}

// For callers that walk the whole table. The count is the number of rows, not the span of the ids,
// and the two differ when the ids have gaps. It is written without a check, so count must point to
// a valid size_t.
const GfxCommandInfo* GetGfxCommandTable(size_t* count)
{
    *count = sizeof(kCommands) / sizeof(kCommands[0]);
    // The array is constant and has static storage, so the pointer stays valid for the whole run
    // and the caller must not free it.
    return kCommands;
}

namespace
{
// The ids lie in one short range: the render thread looks every command up
// by its offset there instead of searching the table.
constexpr uint32_t kFirstCommandId = kCommands[0].id;
// A new command whose id is higher than the others belongs in the last row. Placed earlier, its
// offset would fall outside the array below, and the build would stop there.
constexpr uint32_t kLastCommandId = kCommands[sizeof(kCommands) / sizeof(kCommands[0]) - 1].id;

// Maps an id's offset from the first id to its row. It costs one pointer for each id in the range,
// gaps included, and in return a lookup takes the same time wherever the row stands in the table.
struct CommandsById
{
    // The + 1 counts both ends: if the first id were 10 and the last 14, there would be 14 - 10 +
    // 1 = 5 entries, at offsets 0 to 4. The initialiser makes them null before the constructor's
    // loop runs, so an id inside the range that has no row stays null.
    const GfxCommandInfo* entries[kLastCommandId - kFirstCommandId + 1] = {};
    constexpr CommandsById()
    {
        // The loop variable must be a reference: the entries keep the address of the row in
        // kCommands, and the address of a copy would be dead after its pass. The subtraction is
        // unsigned, so an id below the first one would wrap to a huge offset rather than become
        // negative.
        for (const GfxCommandInfo& info : kCommands)
            entries[info.id - kFirstCommandId] = &info;
    }
};
// Being constexpr, the object is built during compilation, which makes the constructor a check on
// the table as well: an id outside the range would write past the array, which a constant
// expression may not do, so the build fails instead of memory being overwritten at run time.
// Duplicate ids and gaps are not caught this way.
constexpr CommandsById kCommandsById;
}

// Answers null for an id outside the range and for one that falls in a gap, so a caller must test
// the result before it reads the row, above all when the id comes from a command stream.
const GfxCommandInfo* FindGfxCommand(uint32_t id)
{
    // Both bounds are tested before the array is read, as the offset has a meaning only between
    // them. With ids from 10 to 14, 12 reads entry 12 - 10 = 2, while 9 and 15 give null without
    // touching the array.
    return id >= kFirstCommandId && id <= kLastCommandId ? kCommandsById.entries[id - kFirstCommandId] : nullptr;
}
