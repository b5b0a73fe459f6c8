#pragma once

#include <cstddef>
#include <cstdint>

// The commands of the device command stream: a 32-bit id followed by its
// payload, read back by the worker in the order written. Ids without a
// writing operation (10071, 10154, 10155) are still understood by the
// worker; the gaps in the numbering are never written.
enum GfxCommand : uint32_t
{
    kGfxCmdInvalidateState = 10001,
    kGfxCmdSetDeviceIntMode = 10003,
    kGfxCmdClear = 10004,
    kGfxCmdSetUserBackfaceMode = 10005,
    kGfxCmdSetForceCullMode = 10006,
    kGfxCmdSetInvertProjectionMatrix = 10007,
    kGfxCmdBlendBarrier = 10008,
    kGfxCmdCreateBlendState = 10009,
    kGfxCmdCreateDepthState = 10010,
    kGfxCmdCreateStencilState = 10011,
    kGfxCmdCreateRasterState = 10012,
    kGfxCmdSetBlendState = 10013,
    kGfxCmdSetDepthState = 10014,
    kGfxCmdSetStencilState = 10015,
    kGfxCmdSetRasterState = 10016,
    kGfxCmdSetSRGBWrite = 10017,
    kGfxCmdSetWorldMatrix = 10018,
    kGfxCmdSetViewMatrix = 10019,
    kGfxCmdSetProjectionMatrix = 10020,
    kGfxCmdSetLODFadeValue = 10021,
    kGfxCmdSetInvertWinding = 10022,
    kGfxCmdSetViewport = 10023,
    kGfxCmdSetScissorRect = 10024,
    kGfxCmdDisableScissor = 10025,
    kGfxCmdSetTextures = 10026,
    kGfxCmdSetTextureParams = 10027,
    kGfxCmdSetGpuProgramParameters = 10028,
    kGfxCmdSetPerObjectProperties = 10029,
    kGfxCmdCreateGpuProgram = 10030,
    kGfxCmdSetShadersMainThread = 10031,
    kGfxCmdDestroySubProgram = 10032,
    kGfxCmdRegisterConstantBuffer = 10033,
    kGfxCmdEndAllGeometryJobs = 10034,
    kGfxCmdEndGeometryJob = 10035,
    kGfxCmdScheduleGeometryJobs = 10036,
    kGfxCmdScheduleDynamicVBOGeometryJobs = 10037,
    kGfxCmdBeginDynamicBatching = 10038,
    kGfxCmdAddStaticBatchStats = 10039,
    kGfxCmdDynamicBatchMesh = 10040,
    kGfxCmdEndDynamicBatching = 10041,
    kGfxCmdAddDynamicBatchStats = 10042,
    kGfxCmdIncrementSetPassCounter = 10043,
    kGfxCmdReleaseSharedMeshData = 10044,
    kGfxCmdReleaseSharedTextureData = 10045,
    kGfxCmdReleaseAsyncCommandData = 10046,
    kGfxCmdCreateGPUSkinPoseBuffer = 10047,
    kGfxCmdDeleteGPUSkinPoseBuffer = 10048,
    kGfxCmdUpdateSkinPoseBuffer = 10049,
    kGfxCmdSkinOnGPU = 10050,
    kGfxCmdCreateColorSurfacePlatform = 10051,
    kGfxCmdCreateDepthSurfacePlatform = 10052,
    kGfxCmdDestroyRenderSurfacePlatform = 10053,
    kGfxCmdDiscardContents = 10054,
    kGfxCmdSetRenderTargets = 10055,
    kGfxCmdResolveColorSurface = 10056,
    kGfxCmdResolveDepthIntoTexture = 10057,
    kGfxCmdSetRenderSurfaceHint = 10058,
    kGfxCmdRegisterNativeTexture = 10059,
    kGfxCmdUnregisterNativeTexture = 10060,
    kGfxCmdUploadTexture2D = 10061,
    kGfxCmdUploadTextureSubData2D = 10062,
    kGfxCmdUploadTextureCube = 10063,
    kGfxCmdUploadTexture3D = 10064,
    kGfxCmdDeleteTexture = 10065,
    kGfxCmdCreateSparseTexture = 10066,
    kGfxCmdUploadSparseTextureTile = 10067,
    kGfxCmdBeginFrame = 10068,
    kGfxCmdEndFrame = 10069,
    kGfxCmdPresentFrame = 10070,
    kGfxCmdHandleInvalidState = 10071,
    kGfxCmdFinishRendering = 10072,
    kGfxCmdGetFrameFence = 10073,
    kGfxCmdImmediateVertex = 10074,
    kGfxCmdImmediateNormal = 10075,
    kGfxCmdImmediateColor = 10076,
    kGfxCmdImmediateTexCoordAll = 10077,
    kGfxCmdImmediateTexCoord = 10078,
    kGfxCmdImmediateBegin = 10079,
    kGfxCmdImmediateEnd = 10080,
    kGfxCmdReadPixels = 10081,
    kGfxCmdCaptureScreenshot = 10082,
    kGfxCmdGrabIntoRenderTexture = 10083,
    kGfxCmdRefreshContext = 10084,
    kGfxCmdResetFrameStats = 10085,
    kGfxCmdBeginFrameStats = 10086,
    kGfxCmdEndFrameStats = 10087,
    kGfxCmdSaveStats = 10088,
    kGfxCmdRestoreStats = 10089,
    kGfxCmdSynchronizeStats = 10090,
    kGfxCmdSetGlobalDepthBias = 10091,
    kGfxCmdSetWireframe = 10093,
    kGfxCmdShutdown = 10094,
    kGfxCmdCreateIndexBuffer = 10095,
    kGfxCmdCreateVertexBuffer = 10096,
    kGfxCmdDeleteBuffer = 10097,
    kGfxCmdUpdateBuffer = 10098,
    kGfxCmdEndBufferWrite = 10099,
    kGfxCmdGetVertexDeclaration = 10100,
    kGfxCmdDrawBuffers = 10101,
    kGfxCmdDynamicVBOReleaseChunk = 10102,
    kGfxCmdDynamicVBODrawChunk = 10103,
    kGfxCmdNotifyDynamicVBOFrame = 10104,
    kGfxCmdCallDisplayList = 10105,
    kGfxCmdEndDisplayList = 10106,
    kGfxCmdAllocRenderSurface = 10113,
    kGfxCmdCopyRenderSurfaceDesc = 10114,
    kGfxCmdDeallocRenderSurface = 10115,
    kGfxCmdReleaseThreadOwnership = 10116,
    kGfxCmdAcquireThreadOwnership = 10117,
    kGfxCmdIssuePluginEvent = 10127,
    kGfxCmdIssuePluginEventAndData = 10128,
    kGfxCmdSetComputeBufferData = 10129,
    kGfxCmdGetComputeBufferData = 10130,
    kGfxCmdCopyComputeBufferCount = 10131,
    kGfxCmdSetRandomWriteTargetTexture = 10132,
    kGfxCmdSetRandomWriteTargetBuffer = 10133,
    kGfxCmdClearRandomWriteTargets = 10134,
    kGfxCmdCreateComputeProgram = 10135,
    kGfxCmdDestroyComputeProgram = 10136,
    kGfxCmdResolveComputeProgramResources = 10137,
    kGfxCmdCreateComputeConstantBuffers = 10138,
    kGfxCmdDestroyComputeConstantBuffers = 10139,
    kGfxCmdCreateComputeBuffer = 10140,
    kGfxCmdDestroyComputeBuffer = 10141,
    kGfxCmdUpdateComputeConstantBuffers = 10142,
    kGfxCmdReservedOperationB = 10143,
    kGfxCmdUpdateComputeResources = 10144,
    kGfxCmdDispatchComputeProgram = 10145,
    kGfxCmdDrawNullGeometry = 10146,
    kGfxCmdDrawNullGeometryIndirect = 10147,
    kGfxCmdReleaseGpuProgram = 10149,
    kGfxCmdSetStereoEye = 10150,
    kGfxCmdStereoDeviceHookA = 10151,
    kGfxCmdStereoDeviceHookB = 10152,
    kGfxCmdStereoDeviceHookC = 10153,
    kGfxCmdSwitchStream = 10154,
    kGfxCmdReturnStream = 10155,
    kGfxCmdSetTextureName = 10156,
    kGfxCmdSetRenderSurfaceName = 10157,
    kGfxCmdSetBufferName = 10158,
    kGfxCmdSetGpuProgramName = 10159,
    kGfxCmdSetActiveDisplay = 10160,
    kGfxCmdAsyncResourceUpload = 10161,
    kGfxCmdSyncAsyncResourceUpload = 10162,
    kGfxCmdSetBackBufferColorDepthSurface = 10163,
};

// When the client writes a command (the forwarding rule): while it serialises
// (recordable), only when it is threaded (thread-only), when either holds,
// only into the main stream, or never.
enum GfxCommandWhen : uint8_t
{
    kGfxCmdRecordable,
    kGfxCmdThreadOnly,
    kGfxCmdEither,
    kGfxCmdMainStream,
    kGfxCmdShutdownOnly,
    kGfxCmdNeverWritten,
};

// What the client does after writing: publish the stream, then wait for the worker.
enum GfxCommandMarks : uint8_t
{
    kGfxCmdSubmit = 1,
    kGfxCmdWait = 2,
};

// How a data block larger than half the main ring travels, in the word
// before it: the address of a block handed to the worker, the bytes in
// chunks through the ring, or the caller's own address for a command the
// client waits for (the worker signals completion once it has run).
enum GfxDataBlockForm : uint32_t
{
    kGfxDataBlockAddress = 1,
    kGfxDataBlockStreamed = 2,
    kGfxDataBlockCallerBytes = 3,
};

struct GfxCommandInfo
{
    uint32_t id;
    const char* name;
    GfxCommandWhen when;
    uint8_t marks;
};

// DrawBuffers' fixed fields (index buffer, stream count, range count, vertex
// declaration, channel assigns) travel as one reservation of the stream,
// laid out byte for byte as the five values one after the other: a draw is
// the commonest command, and one bounds check a side instead of five keeps
// its write on the main thread short. Offsets of the fields:
constexpr size_t kDrawBuffersHeadStreamCount = sizeof(void*);
constexpr size_t kDrawBuffersHeadRangeCount = kDrawBuffersHeadStreamCount + sizeof(int32_t);
constexpr size_t kDrawBuffersHeadDeclaration = kDrawBuffersHeadRangeCount + sizeof(int32_t);
constexpr size_t kDrawBuffersHeadChannels = kDrawBuffersHeadDeclaration + sizeof(void*);
// The channel assigns' size (a whole number of words), checked where the type is known.
constexpr size_t kDrawBuffersChannelBytes = 36;
constexpr size_t kDrawBuffersHeadBytes = kDrawBuffersHeadChannels + kDrawBuffersChannelBytes;
// After the head, one more reservation holds the vertex streams (each its
// buffer record and its stride as 64 bits) and then the ranges, padded to
// whole words: a draw takes three bounds checks a side, whatever its counts.
constexpr size_t kDrawBuffersStreamBytes = sizeof(void*) + sizeof(uint64_t);
constexpr size_t DrawBuffersTailBytes(size_t streamCount, size_t rangeBytes)
{
    return kDrawBuffersStreamBytes * streamCount + ((rangeBytes + 3) & ~size_t(3));
}

// Every command the worker understands, in id order.
const GfxCommandInfo* GetGfxCommandTable(size_t* count);
// The entry for `id`, null for an id outside the table.
const GfxCommandInfo* FindGfxCommand(uint32_t id);
