#!/usr/bin/env python3
"""One table of the targeted benchmark cases from Google Benchmark JSON files.

    scripts/bench_summary.py result.json [result.json ...]
    scripts/bench_summary.py --write-targets FILE
    scripts/bench_summary.py --describe

Each file is the output of one bench_* binary run with
--benchmark_format=json --benchmark_repetitions=3
--benchmark_enable_random_interleaving=true (the repetitions' own rows and
their aggregates), or scripts/bench_rounds.py's file for it. A case and its
reference are separate benchmarks of the same run; the ratio is the case's
median real time over the reference's median real time. The spread is the
lowest and the highest ratio of one repetition of the case to the same
repetition of its reference; a row whose highest exceeds its lowest by more
than 20% is marked unstable: its figure says little, met or missed.

In scripts/bench_rounds.py's files a pair's case and reference are timed
together in short passes, several passes to a repetition: there a
repetition's ratio is the median of its passes' ratios (each a case over its
reference timed within seconds of it), and the row's ratio the median of its
repetitions'. Rows without a target are there
for information (a second reference, or a reference that is not like for like).
The CPU-time ratio is printed beside it: on a machine loaded by other work
the real time of a one-thread case mostly measures waiting for a processor.
Against references that wait on the system (file reads, other threads) only
the real-time ratio compares like with like.

With --describe, the pairs are printed as a Markdown table (the user
guide's docs/benchmarks.md holds it).

With --write-targets, the targeted rows of the table are written as C++
initializers ({"case", "reference", target},) for the bench_* programs'
main, which puts each case's "ratio" counter and target label on its rows.
The build writes them: this table is the only list of targets.
"""

import json
import statistics
import sys

# (case, reference, target ratio or None, note). Names are Google Benchmark's
# run names, as printed by the binaries.
PAIRS = [
    ("BM_DeltaWriteTransformStates1000", "BM_DeltaWriteTransformStates1000ReferenceMemcpy", None,
     "delta-compressed writes of 1,000 transform states through the script bit stream vs memcpy of their 40 bytes each"),
    ("BM_LegacySampleAndApply100", "BM_LegacySampleAndApply100ReferenceNaiveLoop", 1.5,
     "the legacy component's sampling pass for 100 components of two states over ten transforms vs a naive evaluate, blend and store loop"),
    ("BM_AreaPolygonContains100000", "BM_AreaPolygonContains100000ReferencePlainLoop", 3.0,
     "AreaPolygon::Contains of 100,000 points on a 16-point polygon vs a plain C++ even-odd loop"),
    ("BM_CollectPickupsDepth3", "BM_CollectPickupsDepth3ReferencePlainLoop", 4.0,
     "the frame's pickup scan over 13 sections holding 60 coins, none reached, vs a plain C++ loop of the same squared-distance and swept tests"),
    ("BM_PoolTakeRelease", "BM_PoolTakeReleaseReferenceInstantiateDestroy", 0.2,
     "a pool's take and give back of one pickup-shaped instance vs Instantiate plus DestroyImmediate of its prefab"),
    ("BM_VisibilityHelperContains4Corners", "BM_VisibilityHelperContains4CornersReferencePlainLoop", 10.0,
     "VisibilityHelper::Contains of 100,000 points on its 4 corners vs a plain C++ even-odd loop"),
    ("BM_WaitingCoinsUpdate500", "BM_WaitingCoinsUpdate500ReferenceSameWork", 10.0,
     "CoinEntity::Update of 500 waiting coins vs a plain C++ loop of the same frame's steps (pending check, wake test, spin phase, rest position, near flag) over 500 records holding their positions"),
    ("BM_WaitingCoinsUpdate500", "BM_WaitingCoinsUpdate500ReferencePlainLoop", None,
     "the same update vs the squared-distance test alone over the positions in one array: the floor"),
    ("BM_RibbonRebuild100", "BM_RibbonRebuild100ReferencePlainLoop", 5.0,
     "a ribbon rebuild of 100 points vs a plain C++ loop filling the same four buffers"),
    ("BM_CommandBufferSetGlobalFloat10000/real_time", "BM_CommandBufferSetGlobalFloat10000ReferenceDirect/real_time", 1.5,
     "executing a command buffer of 10,000 SetGlobalFloat records vs the same 10,000 ShaderPropertySheet::SetFloat calls"),
    ("BM_DeferredNodeSort5000OneWorker/real_time", "BM_DeferredNodeSort5000ReferenceStdSort/real_time", 1.3,
     "the deferred node sort of 5,000 nodes over jobs on one worker vs std::sort of the same indices with the same order"),
    ("BM_DeferredNodeSort5000SevenWorkers/real_time", "BM_DeferredNodeSort5000ReferenceStdSort/real_time", None,
     "the same sort on seven workers vs std::sort (the all-worker speed-up)"),
    ("BM_CameraProject", "BM_CameraProjectReferenceNaiveLoop", 1.5,
     "CameraProject of 1,000,000 points vs a naive multiply-and-divide loop"),
    ("BM_TimeDeltaTimeThroughSlot", "BM_TimeManagerDeltaTimeDirect", 1.5,
     "Time.deltaTime through its resolved internal-call slot vs a direct read of the time manager"),
    ("BM_SendMessagePing", "BM_InvokeReceiverPing", 3.0,
     "SendMessage(\"Ping\", 1) to a game object of 8 script components, one receiving, vs one invocation of the receiver"),
    ("BM_FindObjectsOfTypeLights", "BM_FindObjectsOfClassAndWrap", 1.3,
     "FindObjectsOfType over 10,000 live lights vs Object::FindObjectsOfClass plus a loop keeping the scene's and wrapping each"),
    ("BM_CameraWorldToScreenPointThroughSlot", "BM_CameraWorldToScreenPointDirect", 1.2,
     "Camera.INTERNAL_CALL_WorldToScreenPoint through its slot vs the camera's own conversion"),
    ("BM_InputGetKeyIntThroughSlot", "BM_InputManagerKeyBitTest", 1.5,
     "Input.GetKeyInt through its slot vs the input manager's bit test"),
    ("BM_MaterialSetColorThroughSlot", "BM_MaterialSetColorDirect", 1.3,
     "Material.INTERNAL_CALL_SetColor through its slot vs Material::SetColor"),
    ("BM_GLVertex3ThroughSlot", "BM_ImmediateVertexDirect", 1.3,
     "768 GL.Vertex3 through its slot vs 768 direct ImmediateVertex calls on the recording device"),
    ("BM_Controllers100StepAndEvaluate", "BM_Controllers100ReferenceFlatKernels", 1.5,
     "100 two-layer controllers of eight states with 1D trees of three 20-curve clips stepped and evaluated vs the same sampling and blending kernels in a flat loop"),
    ("BM_Animators200PhaseBatch", "BM_Animators200ReferenceStepLoop", 1.1,
     "both stages of the Animators' phase batch over 200 generic Animators of ten animated transforms vs the same per-animator steps in a loop on one thread"),
    ("BM_Animators200PhaseBatchAllWorkers/real_time", "BM_Animators200PhaseBatch", None,
     "the same batch with a worker for every processor vs none: below 1 is a speed-up"),
    ("BM_Animations200LegacyTick", "BM_Animators200PhaseBatch", None,
     "200 legacy Animation components ticked on the same motion vs the 200 Animators' batch"),
    ("BM_BitStreamSerializeiThroughSlot", "BM_ScriptBitStreamSerializeIntDirect", 1.5,
     "256 BitStream.Serializei writes through their slot from a script stream vs the same writes straight to the script bit stream"),
    ("BM_PlayableGetInputWeightThroughSlot", "BM_PlayableGetInputWeightDirect", 1.5,
     "Playable.GetInputWeightInternal through its slot vs Playable::GetInputWeight on the node"),
    ("BM_PlayableGetInputWeightThroughSlot", "BM_PlayableGetInputWeightNativeCall", None,
     "the same through its slot vs the native called through a plain function pointer: what the slot adds to the call"),
    ("BM_SimulateStep200Bodies", "BM_KitSimulateFetch200Bodies", 1.3,
     "physics fixed step over 200 awake bodies with the pose write-back vs the kit's simulate and fetch alone on the same world"),
    ("BM_Raycast1000Boxes", "BM_BulletRayTest1000Boxes", 1.5,
     "nearest-hit Raycast over 1,000 static boxes vs Bullet's rayTest with ClosestRayResultCallback on the same world and rays"),
    ("BM_IntersectSegments1000", "BM_Raycast1000Segments", 1.0,
     "IntersectSegments of 1,000 short segments vs 1,000 Raycast calls on the same segments"),
    ("BM_WeldVertices", "BM_WeldVerticesReferenceUnorderedMap", 0.5,
     "WeldVertices of 65,536 vertices (16,384 distinct, each four times) vs a weld of the same positions through std::unordered_map"),
    ("BM_CreateCookedMesh10000Triangles", "BM_BulletBvhMesh10000Triangles", 1.3,
     "CreateCookedMesh of a 10,000-triangle grid (extract, weld, cook, read back) vs building the same btBvhTriangleMeshShape directly"),
    ("BM_ClothSceneStep32x32", "BM_BulletSoftBodyStep32x32", 1.3,
     "cloth-scene step of a pinned 32 x 32 sheet with motion constraints and a sphere vs stepping the same Bullet soft body directly"),
    ("BM_PileWithStayReceivers", "BM_PileWithoutReceivers", 2.0,
     "physics step of a 100-pair pile whose game objects handle OnCollisionStay natively vs the same pile without receivers"),
    ("BM_MeshVertexDeclaration", "BM_StdMapDeclarationFind", 1.0,
     "cached mesh vertex declaration per draw vs std::map<std::array<uint8_t, 32>, void*>::find"),
    ("BM_TextCacheHit200", "BM_TextCacheHit200ReferenceVectorScan", 1.5,
     "a text mesh cache hit among 200 cached texts vs a plain vector scan of the same keys"),
    ("BM_LayoutWrapped2000", "BM_LayoutWrapped2000ReferenceAdvanceSum", None,
     "laying out a wrapped 2000-character paragraph vs summing its advances"),
    ("BM_MeshSetVertices", "BM_MemcpyPositions", 3.0, "Mesh::SetVertices of 65,000 positions vs memcpy of the same bytes"),
    ("BM_ConvertVertexChannelsColors", "BM_NaiveColorConversion", 1.0,
     "ConvertVertexChannels Float x 4 to Color x 4 for 65,000 vertices vs a naive per-component loop"),
    ("BM_UnpackFloats16Bit", "BM_NaiveBitByBitUnpack", 0.5,
     "PackedBitVector::UnpackFloats of 1,000,000 16-bit items vs a naive bit-by-bit loop"),
    ("BM_DecompressLevel1Mesh", "BM_MemcpyDecompressedBytes", None,
     "CompressedMesh::Decompress of a 65,000-vertex level-1 mesh vs memcpy of its raw vertex and index bytes"),
    ("BM_DynamicVBOChunks", "BM_HandWrittenChunks", 1.5,
     "1,000 small dynamic-buffer chunks a frame (get, write, release, draw) on the recording device vs the same writes and draws by hand"),
    ("BM_Skin4BonesPNT10000", "BM_Skin4BonesPNT10000ReferenceScalarTwin", 0.5,
     "a skinning record's packed path, 10,000 position-normal-tangent vertices with 4 bones, vs the kernel's scalar twin on the same data"),
    ("BM_GetComponentFastPath", "BM_QueryComponentAndWrapper", 2.0,
     "script GetComponent<T> fast path, target last of 8 components, vs the engine query and its cached wrapper"),
    ("BM_CompareBaseObjectsWithNull", "BM_RawPointerNullTest", 3.0,
     "engine object == null through CompareBaseObjects vs a raw pointer test"),
    ("BM_QuaternionTimesVector3", "BM_PlainQuaternionTimesVector", 1.1,
     "script Quaternion * Vector3 over 10,000 vectors vs the same formula on a plain struct"),
    ("BM_Vector3Lerp", "BM_PlainVectorLerp", 1.1,
     "script Vector3.Lerp over 10,000 pairs vs the same formula on a plain struct"),
    ("BM_ColorLerp", "BM_PlainColorLerp", 1.1,
     "script Color.Lerp over 10,000 pairs vs the same formula on a plain struct"),
    ("BM_RectContains", "BM_PlainRectContains", 1.1,
     "script Rect.Contains over 10,000 points vs the same tests on a plain struct"),
    ("BM_ScriptPlayerPrefsGetInt", "BM_PlayerPrefsGetIntDirect", 1.3,
     "script PlayerPrefs.GetInt through its slot vs the preferences store's PlayerPrefsGetInt"),
    ("BM_ScriptTransformPositionGetSet", "BM_TransformPositionGetSetDirect", 1.3,
     "script transform.position get and set vs Transform::GetPosition and SetPosition"),
    ("BM_InputGetKey", "BM_KeyBitTest", 3.0,
     "script Input.GetKey vs the input manager found in its context and a bit test on its held and went-down sets"),
    ("BM_InputGetKey", "BM_KeyBitTestOnStackSets", None,
     "script Input.GetKey vs the bare bit test on two sets on the stack, no manager found (the reference before it was made to find the manager)"),
    ("BM_ScriptMaterialSetColorByName", "BM_MaterialSetColorByCachedID", 2.0,
     "script Material.SetColor by name (converted on every call) vs Material::SetColor with a property ID looked up once"),
    ("BM_ScriptCameraWorldToScreenPoint", "BM_CameraOwnWorldToScreenPoint", 1.3,
     "script Camera.WorldToScreenPoint vs the camera's own conversion"),
    ("BM_ScriptPhysicsRaycast", "BM_RaycastInterfaceDirect", 1.3,
     "script Physics.Raycast (four arguments) vs IRaycast::Raycast, both hitting one box"),
    ("BM_ScriptDoSendMouseEventsFourCameras", "BM_FourRaycastsDirect", 3.0,
     "script SendMouseEvents.DoSendMouseEvents over four cameras whose rays meet nothing vs the pointer read, each camera's ray through it and the four IRaycast::Raycast calls it makes"),
    ("BM_ScriptParticleSystemPlayWithChildren", "BM_ParticlePlayWalkDirect", 2.0,
     "script ParticleSystem.Play (true) over a system with 999 child systems vs a C++ pre-order walk calling the play native"),
    ("BM_URLEncode64KiB", "BM_TableURLEncode64KiB", 3.0,
     "script WWWTranscoder.URLEncode of 64 KiB of mixed text vs a table-lookup loop writing the same bytes"),
    ("BM_StringToHash32Bytes", "BM_Crc32Of32Bytes", 2.0,
     "script Animator.StringToHash of a 32-byte name vs zlib crc32 of the same bytes"),
    ("BM_GetMatchingSubProgram", "BM_UnorderedMapVariantLookup", 1.0,
     "shader variants: 64 cached keyword sets through a stage program's variant cache vs std::unordered_map<std::array<uint32_t, 4>, void*>"),
    ("BM_PrepareValues", "BM_NaiveMapPrepareValues", 1.0,
     "GPU program values: 8 vectors, 2 matrices, 2 textures from two 20-property sheets vs hash-map lookups appended to a std::vector"),
    ("BM_GLLayerRedundantState", "BM_GLRawRedundantState", 0.25,
     "GL layer: 10,000 redundant Enable, BindBuffer and EnableVertexAttrib through the state cache vs the raw calls"),
    ("BM_DrawBuffersUnchangedTriangle", "BM_GLRawPointerDrawArrays", 1.2,
     "GLES device: DrawBuffers of one triangle with unchanged attributes vs raw pointer setup plus glDrawArrays"),
    ("BM_DataBufferPoolGetPut", "BM_GLRawBufferCreateDelete", 0.2,
     "GLES buffer pool: Get/Put of 4 KiB after warm-up vs glGenBuffers + glBufferData + glDeleteBuffers"),
    ("BM_ApplyGlslGpuProgram", "BM_GLRawUniform4fv8", 0.3,
     "GLSL program: 8 unchanged vec4 values applied through the uniform cache vs 8 raw glUniform4fv"),
    ("BM_FMODMix32/100", "BM_NaiveMix32", 3.0, "audio kit: 32 mono 16-bit channels into a 1024-frame stereo block vs a naive float sum"),
    ("BM_FMODMix32/137", "BM_NaiveMix32", 5.0, "the same at pitch 1.37 (linear resampling) vs the naive sum"),
    ("BM_FaderMeterProcess", "BM_FaderMeterPlainLoopReference", 3.0, "mixer fader unit: ramp, meter and silence detector on a 1024-frame stereo block vs one plain loop doing the same ramp, followers, holds and detector"),
    ("BM_FaderMeterProcess", "BM_AudioGainLoopReference", None, "the same unit vs a plain gain loop over the same samples: not like for like, the gain loop has no chain from sample to sample"),
    ("BM_AudioFilterCopyPath", "BM_AudioGainLoopReference", 1.5, "script filter callback: the copies into the script's array and back on a 1024-frame stereo block vs a plain gain loop over the same samples"),
    ("BM_Label2Threads/real_time/threads:4", "BM_MallocThreads/real_time/threads:4", 2.0,
     "temporary job allocator, 4 threads, vs malloc"),
    ("BM_Label2Threads/real_time/threads:4", "BM_LockedMallocThreads/real_time/threads:4", None,
     "temporary job allocator, 4 threads, vs one locked malloc"),
    ("BM_Label5Small", "BM_MallocSmall", 3.5, "default label 16-512 B vs malloc"),
    ("BM_GUILayoutPass200Buttons", "BM_GUILayoutPass200ButtonsReferencePlainLoop", None,
     "one automatic-layout pass (layout event, Layout, repaint replay) of 200 fixed-size buttons in a vertical group vs a plain loop computing the same rectangles; reports the collected heap's bytes per pass"),
    ("BM_GUIRepaint100Behaviours", "BM_GUIRepaint100BehavioursReferencePlainLoop", None,
     "one display repaint (layout and repaint pass) of the immediate-mode GUI over 100 behaviours whose OnGUI only counts vs a plain loop making the same 200 look-ups and calls"),
    ("BM_GUIRepaintTwoHundredLabels", "BM_GUIRepaintTwoHundredLabelsReferenceDrawMeshForGUI", 2.0,
     "a repaint of one behaviour drawing 200 labels (text-only style, generators cached) on the recording device vs the same 200 text meshes through DrawUtil::DrawMeshForGUI"),
    ("BM_ParticleFrameJobs", "BM_ParticleFrameSerial", None,
     "16 particle systems x 5,000 particles through the frame hooks and update jobs vs the same updates serially; wanted: speed-up >= 0.7 x workers (printed)"),
    ("BM_SkinPass", "BM_SkinPassOneAtATime", None,
     "100 skinned mesh renderers x 1,000 vertices (4 bones) skinned by the pass's geometry jobs vs one job at a time; wanted: speed-up near the worker count (printed)"),
    ("BM_BatchTransformFast", "BM_BatchTransformFastReferenceNaiveLoop", 0.6,
     "batch vertex transform's fast path on 300 vertices with a 12-byte block vs a naive per-vertex matrix loop writing the same bytes"),
    ("BM_DynamicBatch", "BM_DynamicBatchReferenceDrawBuffers", None,
     "a dynamic batch of 200 cubes into one chunk on the recording device vs 200 DrawBuffers calls"),
    ("BM_TreeWindStep", "BM_TreeWindStepReferenceOutputCopy", None,
     "a frame's step of 1,000 tree winds vs copying the bytes of their outputs"),
    ("BM_ParticlePass", "BM_ParticlePassArrayOfStructs", 1.1,
     "particle pass (gravity, ageing, integration) on 100,000 particles vs a naive array-of-structs loop"),
    ("BM_VelocityModulePass", "BM_VelocityNaiveArrayOfStructs", 1.1,
     "velocity over lifetime between two constants per axis on 100,000 particles vs a naive array-of-structs loop with the same draws and curves"),
    ("BM_PlaneCacheInsertLookup", "BM_PlaneCacheStdUnorderedMap", 1.0,
     "100,000 collision plane cache inserts and lookups vs std::unordered_map with the same keys"),
    ("BM_ColorOverLifetimeTwoGradients", "BM_ColorOverLifetimeNaiveReference", 0.8,
     "colour over lifetime between two gradients on 100,000 particles vs the same integer arithmetic with a linear key search per particle"),
    ("BM_LegacyWriteQuads", "BM_LegacyWriteQuadsNaiveReference", 1.5,
     "legacy renderer quads of 10,000 rotated billboards vs a naive loop writing the same 36-byte vertices into a std::vector"),
    ("BM_DynamicArrayPushBack/0", "BM_StdVectorPushBack/0", 1.1, "dynamic_array push_back vs std::vector"),
    ("BM_DynamicArrayPushBack/1", "BM_StdVectorPushBack/1", 1.1, "reserved, vs std::vector"),
    ("BM_MultiplyMatrices4x4Array/SSE2", "BM_MultiplyMatrices4x4Array/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_MultiplyMatrixArrayWithBase/SSE2", "BM_MultiplyMatrixArrayWithBase/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_TransformPointsStrided/SSE2", "BM_TransformPointsStrided/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_TransformVertexPNT/SSE2", "BM_TransformVertexPNT/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_Skin2BonesPNT/SSE2", "BM_Skin2BonesPNT/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_Skin4BonesPNT/SSE2", "BM_Skin4BonesPNT/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_MultiplyMatrices4x4Array/SSE2", "BM_MultiplyMatricesReferenceNaiveLoop", None, "SSE2 vs a naive loop (compiled as the compiler likes)"),
    ("BM_MultiplyMatrixArrayWithBase/SSE2", "BM_MultiplyMatrixArrayWithBaseReferenceNaiveLoop", None, "SSE2 vs a naive loop (compiled as the compiler likes)"),
    ("BM_TransformPointsStrided/SSE2", "BM_TransformPointsStridedReferenceNaiveLoop", None, "SSE2 vs a naive loop (compiled as the compiler likes)"),
    ("BM_TransformVertexPNT/SSE2", "BM_TransformVertexPNTReferenceNaiveLoop", None, "SSE2 vs a naive loop (compiled as the compiler likes)"),
    ("BM_TransformPointsStridedReferenceChannelCopy", "BM_TransformPointsStrided/Scalar", None,
     "moving the same bytes without arithmetic vs scalar body: the floor under the 0.5 target"),
    ("BM_TransformPointsStrided/SSE2", "BM_TransformPointsStridedReferenceChannelCopy", None, "SSE2 vs that floor"),
    ("BM_TransformVertexPNTReferenceCopy", "BM_TransformVertexPNT/Scalar", None,
     "memcpy of the same bytes vs scalar body: the floor under the 0.5 target"),
    ("BM_TransformVertexPNT/SSE2", "BM_TransformVertexPNTReferenceCopy", None, "SSE2 vs that floor"),
    ("BM_Skin2BonesPNT/SSE2", "BM_Skin2BonesPNTReferenceNaiveLoop", None, "SSE2 vs a naive loop (compiled as the compiler likes)"),
    ("BM_Skin4BonesPNT/SSE2", "BM_Skin4BonesPNTReferenceNaiveLoop", None, "SSE2 vs a naive loop (compiled as the compiler likes)"),
    ("BM_AsyncReadWholeFile/7168/2/real_time", "BM_AsyncReadReferencePreadLoop/7168/2/real_time", 2.0,
     "async read, 7168-byte blocks, vs pread"),
    ("BM_OpenAndReadFile", "BM_OpenAndReadFileReferenceStdio", 30.0, "5,000 objects, matching trees, vs fread"),
    ("BM_OpenAndReadFileChangedTrees", "BM_OpenAndReadFileChangedTreesReferenceStdio", 100.0,
     "5,000 objects, changed trees, vs fread"),
    ("BM_OpenAndReadFile", "BM_OpenAndReadFileReferenceByHand", None,
     "the same load vs fread of the file plus the same objects created, decoded by hand, registered and awakened: "
     "the floor of making them"),
    ("BM_OpenAndReadFileChangedTrees", "BM_OpenAndReadFileChangedTreesReferenceByHand", None,
     "the changed-trees load vs fread plus the same objects created, reset, decoded by hand and registered"),
    ("BM_OpenAndReadFileReferenceByHand", "BM_OpenAndReadFileReferenceStdio", None,
     "the load by hand vs fread of the bytes alone: what making the objects costs"),
    ("BM_SetParent/0/0", "BM_SetParentReferencePreOrderFlags/0/0", 15.0, "chain, vs pre-order flag walk"),
    ("BM_SetParent/0/1", "BM_SetParentReferencePreOrderFlags/0/0", 15.0, "chain, vs pre-order flag walk"),
    ("BM_SetParent/1/0", "BM_SetParentReferencePreOrderFlags/1/0", 15.0, "wide, vs pre-order flag walk"),
    ("BM_SetParent/1/1", "BM_SetParentReferencePreOrderFlags/1/0", 15.0, "wide, vs pre-order flag walk"),
    ("BM_InvocationNoArgs", "BM_VirtualCallNoArgs", 8.0, "script invocation, no arguments, vs virtual call"),
    ("BM_InvocationThreeArgs", "BM_VirtualCallThreeArgs", 12.0, "script invocation, three, vs virtual call"),
    ("BM_WriteScriptObject", "BM_WriteScriptObjectReferenceHandWritten", 2.0,
     "script fields through the cached list vs hand-written writer calls"),
    ("BM_BuildScriptObjectWriterList", "BM_WriteScriptObject", None, "one-time writer list build vs one write"),
    ("BM_ReadScriptObject", "BM_ReadScriptObjectReferenceHandWritten", 2.0,
     "script fields read through the cached list vs hand-written reader calls"),
    ("BM_ReadScriptObjectAgainstTree", "BM_ReadScriptObject", 3.0,
     "script fields read against a stored type tree equal to the class's vs the streamed read of the same bytes"),
    ("BM_ReadScriptObjectSwapped", "BM_ReadScriptObject", None,
     "script fields read from bytes of the other byte order vs the streamed read"),
    ("BM_RemapScriptReferences", "BM_RemapReferencesReferenceDirectCalls", 2.0,
     "a remap pass over a script class of 100 reference fields vs 100 direct functor calls"),
    ("BM_PPtrDereference", "BM_PPtrDereferenceReferenceUnorderedMap", 0.8, "vs std::unordered_map find"),
    ("BM_HashStringFNV/16", "BM_HashStringFNVReferencePlainLoop/16", 1.1, "vs plain FNV-1a loop and the same final mix"),
    ("BM_HashStringFNV/256", "BM_HashStringFNVReferencePlainLoop/256", 1.1, "vs plain FNV-1a loop and the same final mix"),
    ("BM_PhysicsKitBoxesAndSpheres", "BM_PhysicsKitBoxesAndSpheresReferenceBullet", 1.3,
     "400 static boxes, 200 spheres, 100 steps through the kit's layer vs Bullet directly"),
    ("BM_PhysicsKitBoxesAndSpheres", "BM_PhysicsKitBoxesAndSpheresReferenceBulletEndPoseContacts", None,
     "the same vs Bullet directly with a second contact search after each step, at the poses it ends with, as the kit makes for its reports"),
    ("BM_HashStringFNV/16", "BM_HashReferenceStdHash/16", None, "vs std::hash (length known, 8 B a step)"),
    ("BM_HashStringFNV/256", "BM_HashReferenceStdHash/256", None, "vs std::hash (length known, 8 B a step)"),
    ("BM_PlayableBlockAcquireRelease/real_time/threads:1", "BM_PlayableBlockReferenceMalloc/real_time/threads:1", 1.5,
     "playable connection block, class 0, vs malloc + free"),
    ("BM_PlayableBlockAcquireRelease/real_time/threads:4", "BM_PlayableBlockReferenceMalloc/real_time/threads:4", 1.5,
     "playable connection block, class 0, 4 threads, vs malloc + free"),
    ("BM_SkeletonPoseToGlobal100", "BM_SkeletonPoseToGlobal100ReferenceScalarDouble", 0.5,
     "SkeletonPoseToGlobal over a 100-node skeleton vs a scalar loop of the same xform products in double precision"),
    ("BM_HumanIKStageAndRetarget", "BM_HumanIKStageAndRetargetReferenceScalarDouble", 0.6,
     "humanoid IK stage (four goals, look-at, hints at weight 1) and retarget to the avatar pose vs a scalar double-precision loop of the same steps"),
    ("BM_CopyValuesByDestinationMap300", "BM_CopyValuesByDestinationMap300ReferencePlainLoop", 1.5,
     "CopyValuesByDestinationMap of 200 floats and 100 positions vs a plain loop reading the same records and map for the same element copies"),
    ("BM_CopyValuesByDestinationMap300", "BM_CopyValuesByDestinationMap300ReferencePairs", None,
     "the same vs the element copies alone from slot pairs worked out before timing"),
    ("BM_SampleClip200StreamedCurves", "BM_SampleClip200StreamedCurvesReferenceBinarySearch", 1.5,
     "SampleClip stepping forwards at 1/60 s over 200 streamed curves vs a binary search per curve in a flat key array"),
    ("BM_ValueArrayBlend100Positions100Quaternions", "BM_ValueArrayBlend100Positions100QuaternionsReferenceScalar", 0.7,
     "ValueArrayBlend of two inputs and ValueArrayBlendEnd over 100 positions and 100 quaternions vs a scalar loop of the same sums"),
    ("BM_DirectorExecutePhaseNativeGraphs/workers:1/real_time", "BM_DirectorTraversalsReferenceOneThread/real_time", 1.2,
     "director phase, 1,000 native graphs, one worker, vs the traversals on one thread"),
    ("BM_DirectorExecutePhaseNativeGraphs/workers:3/real_time", "BM_DirectorTraversalsReferenceOneThread/real_time", 1.0,
     "director phase, 1,000 native graphs, three workers, vs the traversals on one thread"),
    ("BM_StreamBuffer256MiBInChunksOneThread/real_time", "BM_StreamBuffer256MiBReferenceMemcpy/real_time", None,
     "stream buffer, one thread, vs memcpy"),
    ("BM_StreamBuffer256MiBInChunks/real_time", "BM_StreamBuffer256MiBReferenceMemcpy/real_time", None,
     "stream buffer, two threads, vs one-thread memcpy"),
    ("BM_UploadRGBA32", "BM_UploadRGBA32ReferenceTexImage", 1.2,
     "Texture2D upload of a 1024x1024 RGBA32 texture with mips on Mesa vs glTexImage2D of the same levels"),
    ("BM_UploadSlice", "BM_UploadSliceReferenceDirectUploads", 1.2,
     "ProcessUploads of 64 ready 256x256 RGBA32 commands on Mesa vs 64 direct UploadTexture2D calls of the same pixels, each with its SetTextureParams"),
    ("BM_BlitSameFormat", "BM_BlitSameFormatReferenceMemcpy", 1.2, "image blit, same format, differing rowBytes, vs memcpy rows"),
    ("BM_GetPixels32", "BM_GetPixels32ReferenceMemcpy", 3, "GetPixels32 of a 1024x1024 RGBA32 mip vs memcpy of its bytes"),
    ("BM_EncodePNG", "BM_EncodePNGReferenceLibpng", 1.1, "PNG encode of a 512x512 RGBA32 image vs libpng writes at level 1"),
    ("BM_LoadPNG", "BM_LoadPNGReferenceLibpng", 1.2, "PNG decode of a 512x512 image as ARGB32 vs a direct libpng read"),
    ("BM_BlitConvert/RGBA32_RGB565", "BM_BlitConvertReferenceNaive/RGBA32_RGB565", 0.5,
     "RGBA32 to RGB565 vs per-pixel descriptor loop"),
    ("BM_BlitConvert/ARGB4444_RGBA32", "BM_BlitConvertReferenceNaive/ARGB4444_RGBA32", 0.5,
     "ARGB4444 to RGBA32 vs per-pixel descriptor loop"),
    ("BM_BlitBilinear", "BM_BlitBilinearReferenceStbirTriangle", None, "bilinear 1024 to 512 vs stbir triangle"),
    ("BM_DecodeASTC4x4", "BM_DecodeASTC4x4ReferenceLibrary", 1.1, "ASTC 4x4 1024x1024 vs astcenc directly"),
    ("BM_DecodeETC2", "BM_DecodeETC2ReferenceMemcpy", None, "ETC2 RGB 1024x1024 vs memcpy of its output"),
    ("BM_UpdateRenderers", "BM_UpdateRenderersReference", 2.0,
     "renderer update-list pass over 10,000 mesh renderers with moved transforms vs TRS matrices from arrays and 8-corner world boxes"),
    ("BM_UpdateRenderers", "BM_UpdateRenderersReferenceFastBox", None,
     "the same pass vs TRS matrices from arrays and centre-and-extent world boxes"),
    ("BM_WorldAABB", "BM_WorldAABBReference", 0.5,
     "a renderer's UpdateTransformInfo with its matrix current vs transforming the box's 8 corners and taking min and max"),
    ("BM_SetFloat", "BM_SetFloatReference", 3.0, "Material::SetFloat on a built, unshared material vs std::map<int, float> assignment"),
    ("BM_BuildScene", "BM_ReadSceneJson", None,
     "player-data build of a 20,000-game-object scene description vs parsing its JSON alone (peak_rss_mb against description_mb and output_mb)"),
    ("BM_ArchiveReadDataLz4Blocks", "BM_ArchiveReadDataLz4BlocksReferenceDecompress", 1.15,
     "archive ReadData, 64 MiB of 128 KiB LZ4 blocks, vs pread + LZ4_decompress_safe"),
    ("BM_ArchiveReadStreamedLzma", "BM_ArchiveReadStreamedLzmaReferenceRawDecode", 1.1,
     "16 MiB streamed LZMA block in 64 KiB reads vs one raw liblzma decode"),
    ("BM_ArchiveNodeAccessorRead", "BM_ArchiveNodeAccessorReadReferencePread", 1.15,
     "64 KiB accessor reads of a stored archive node vs pread"),
    ("BM_ArchiveWriterLz4Chunks", "BM_ArchiveWriterLz4ChunksReferenceCompressAndCrc", 1.1,
     "archive writer's LZ4 chunks vs LZ4_compress_default and the CRC-32 of the data the writer must report, its output kept in memory"),
    ("BM_ArchiveWriterLz4Chunks", "BM_ArchiveWriterLz4ChunksReferenceCompress", None,
     "archive writer's LZ4 chunks vs LZ4_compress_default alone (without the CRC-32: not the same work)"),
    ("BM_MemoryFileWriteRead64MiB", "BM_MemoryFileWriteRead64MiBReferenceMemcpy", 1.5,
     "64 MiB through a memory file vs memcpy"),
    ("BM_SheetFindPropertyIndex/8", "BM_UnorderedMapFindPropertyIndex/8", 1.0,
     "property sheet lookup, 8 vectors, vs std::unordered_map<int, int>"),
    ("BM_SheetFindPropertyIndex/16", "BM_UnorderedMapFindPropertyIndex/16", 1.0,
     "property sheet lookup, 16 vectors, vs std::unordered_map<int, int>"),
    ("BM_SheetSetVector/8", "BM_UnorderedMapSetVector/8", 1.0, "property sheet SetVector, 8 vectors, vs std::unordered_map"),
    ("BM_SheetSetVector/16", "BM_UnorderedMapSetVector/16", 1.0, "property sheet SetVector, 16 vectors, vs std::unordered_map"),
    ("BM_ImmediateVertexBatch", "BM_VectorPushBackVertexBatch", 1.5,
     "768 immediate vertices into the dynamic buffer vs push_back of 88-byte vertices"),
    ("BM_ClientWrite", "BM_ClientWriteReferenceDirect", 1.5,
     "threaded device: 10,000 (SetWorldMatrix, SetBlendState, DrawBuffers) written for a render thread replaying onto a recording device, main thread until the last publish, vs the same calls made directly on a recording device"),
    ("BM_ClientWriteAndReplay", "BM_ClientWriteReferenceDirect", None,
     "the same triplets until the render thread's recording device has received the last call vs the calls made directly on a recording device"),
    ("BM_StreamedUpload", "BM_StreamedUploadReferenceMemcpy", 3.0,
     "threaded device: a 5 MiB UpdateBuffer written and replayed through the stream onto a recording device vs one memcpy of 5 MiB"),
    ("BM_InputGetAxis", "BM_InputGetAxisReferenceUnorderedMap", 1.5, "GetAxis over 18 axes vs unordered_map find"),
    ("BM_InputProcessInput", "BM_InputProcessInputReferencePlainLoop", 3.0,
     "ProcessInput, 18 axes, vs plain loop of the same arithmetic"),
    ("BM_MinMaxCurveEvaluateOptimized", "BM_AnimationCurveEvaluate", 0.5,
     "particle min-max curve, optimized three keys, vs AnimationCurve::Evaluate at 100,000 random times"),
    ("BM_RenderNodeQueueAddRenderer", "BM_RenderNodeQueueReferenceMemcpy", 8.0,
     "RenderNodeQueue::AddRenderer of 10,000 two-material renderers into a reserved queue vs memcpy of the finished entries and tables"),
    ("BM_SceneCulling/1/real_time", "BM_SceneCullingReferencePlainLoop/real_time", 1.25,
     "scene culling jobs over 100,000 nodes on one worker vs one plain loop of the same tests"),
    ("BM_SceneCulling/7/real_time", "BM_SceneCullingReferencePlainLoop/real_time", None,
     "the same on seven workers: the speed-up"),
    ("BM_LODGroupManagerUpdateCamera10000", "BM_LODGroupManagerUpdateCamera10000ReferenceNaiveLoop", 1.5,
     "LODGroupManager::UpdateCamera over 10,000 three-level groups vs a naive loop of the same metric and level search"),
    ("BM_ForwardDrawItems5000TwoPass", "BM_ForwardDrawItems5000TwoPassReferenceVector", 3.0,
     "forward item building for 5,000 two-pass nodes (light set-up stubbed) vs a plain loop appending the same items to a std::vector"),
    ("BM_LocalLightCulling/1/real_time", "BM_LocalLightCullingReferencePlainLoop/real_time", 1.25,
     "local-light culling jobs over 10,000 spheres on one worker vs a plain loop of the same tests"),
    ("BM_LocalLightCulling/7/real_time", "BM_LocalLightCullingReferencePlainLoop/real_time", None,
     "the same on seven workers: the speed-up"),
    ("BM_ShadowCasterCulling/1/real_time", "BM_ShadowCasterCullingReferencePlainLoop/real_time", 1.25,
     "shadow caster culling jobs over 100,000 nodes for one directional light on one worker vs a plain loop of the same plane and filter tests"),
    ("BM_ShadowCasterCulling/7/real_time", "BM_ShadowCasterCullingReferencePlainLoop/real_time", None,
     "the same on seven workers: the speed-up"),
    ("BM_ShadowCasterSort/1/real_time", "BM_ShadowCasterSortReferenceStdSort/real_time", 1.3,
     "the shadow caster draw sort of 50,000 items on one worker vs std::sort with the same comparator"),
    ("BM_ShadowCasterSort/7/real_time", "BM_ShadowCasterSortReferenceStdSort/real_time", None,
     "the same on seven workers"),
    ("BM_BuildForwardLights/real_time", "BM_BuildForwardLightsReferenceNaiveLoop/real_time", 1.5,
     "forward light choice for 5,000 objects with 8 ranked lights vs a naive loop of the same choices"),
    ("BM_HaloGeometry/real_time", "BM_HaloGeometryReferenceNaiveLoop/real_time", 1.5,
     "the strip vertices of 1,000 halos vs a naive loop writing the same vertices"),
    ("BM_InterpolateSH/real_time", "BM_InterpolateSHReferenceBruteForce/real_time", 0.2,
     "light-probe interpolation of 10,000 slowly moving points keeping their hints over 1,000 tetrahedra vs a brute-force barycentric test of every tetrahedron"),
    ("BM_GetRendererProbeBlend/real_time", "BM_GetRendererProbeBlendReferenceStdSort/real_time", 1.5,
     "the reflection-probe blend of 10,000 renderers over 8 probes vs a naive loop of the same overlaps sorted with std::sort"),
    ("BM_PlayerFrameProcessorTime/EmptyCamera/AllProcessors/iterations:120/manual_time",
     "BM_PlayerFrameProcessorTime/EmptyCamera/OneProcessor/iterations:120/manual_time", 1.25,
     "processor time (all threads, Mesa's included) per player frame of an empty camera scene, workers for every processor vs none"),
    ("BM_PlayerFrameProcessorTime/TenThousandObjects/AllProcessors/iterations:120/manual_time",
     "BM_PlayerFrameProcessorTime/TenThousandObjects/OneProcessor/iterations:120/manual_time", 1.25,
     "processor time per player frame of 10,000 game objects in 1,000 chains with 1,000 drawn quads, workers for every processor vs none"),
    ("BM_PlayerFrame/TenThousandObjects/AllProcessors/iterations:120/manual_time",
     "BM_PlayerFrame/TenThousandObjects/OneProcessor/iterations:120/manual_time", 1.0,
     "wall time per player frame of the 10,000-object scene, workers for every processor vs none: the jobs must still help"),
    ("BM_PlayerFrame/EmptyCamera/AllProcessors/iterations:120/manual_time",
     "BM_PlayerFrame/EmptyCamera/OneProcessor/iterations:120/manual_time", None,
     "wall time per player frame of the empty camera scene, workers for every processor vs none"),
]

# Counters shown for information below the table: (case, counters).
SPREAD = [
    ("BM_JobEmptyReferenceMutexPool/iterations:10/real_time", ["round_min_ms", "round_max_ms", "round_cv_percent"]),
]

NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


# A row is unstable when its highest per-repetition ratio exceeds its lowest by more than this.
UNSTABLE_SPREAD = 1.2


class Run:
    """One file's runs: median rows by run name, each run's repetitions
    (index -> real nanoseconds) and its passes (pass index -> (repetition,
    real and cpu nanoseconds))."""

    def __init__(self):
        self.medians = {}
        self.repetitions = {}
        self.passes = {}

    def add(self, row):
        name = row.get("run_name")
        if row.get("aggregate_name") == "median" and row.get("run_type") == "aggregate":
            self.medians.setdefault(name, row)
        elif row.get("run_type") == "iteration":
            self.repetitions.setdefault(name, {})[row.get("repetition_index", 0)] = nanoseconds(row)
            if "pass_index" in row:
                self.passes.setdefault(name, {})[row["pass_index"]] = (
                    row.get("repetition_index", 0), nanoseconds(row), cpu_nanoseconds(row))


def load(paths):
    """Each readable file's Run, in the order given."""
    runs = []
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as error:
            print(f"bench_summary: cannot read {path}: {error}", file=sys.stderr)
            continue
        run = Run()
        for row in data.get("benchmarks", []):
            run.add(row)
        runs.append(run)
    return runs


def run_of_pair(runs, case, reference):
    """The first file that ran both benchmarks of a pair: a case is only
    compared with a reference of its own program's run (two programs may
    hold benchmarks of one name), or None."""
    return next((run for run in runs if case in run.medians and reference in run.medians), None)


def paired_pass_ratios(case_passes, reference_passes):
    """Per repetition, the median of its passes' real-time and cpu-time
    ratios of case to reference: {repetition: (real, cpu)}, or None
    without passes timed for both."""
    shared = set(case_passes or {}) & set(reference_passes or {})
    by_repetition = {}
    for index in shared:
        repetition, case_real, case_cpu = case_passes[index]
        _, reference_real, reference_cpu = reference_passes[index]
        if reference_real > 0 and reference_cpu > 0:
            by_repetition.setdefault(repetition, []).append((case_real / reference_real, case_cpu / reference_cpu))
    if not by_repetition:
        return None
    return {repetition: (statistics.median(r for r, _ in ratios), statistics.median(c for _, c in ratios))
            for repetition, ratios in by_repetition.items()}


def spread(case_runs, reference_runs):
    """The lowest and highest ratio of a repetition to the same repetition
    of the reference, or None without two paired repetitions."""
    paired = sorted(set(case_runs or {}) & set(reference_runs or {}))
    ratios = [case_runs[i] / reference_runs[i] for i in paired if reference_runs[i] > 0]
    if len(ratios) < 2:
        return None
    return min(ratios), max(ratios)


def nanoseconds(row):
    return row["real_time"] * NS_PER_UNIT[row.get("time_unit", "ns")]


def cpu_nanoseconds(row):
    return row["cpu_time"] * NS_PER_UNIT[row.get("time_unit", "ns")]


def write_targets(path):
    """The targeted rows as C++ initializers; a case has at most one target."""
    lines = []
    seen = set()
    for case, reference, target, _ in PAIRS:
        if target is None:
            continue
        if case in seen:
            raise SystemExit(f"bench_summary: {case} has two targets")
        seen.add(case)
        lines.append(f"{{{json.dumps(case)}, {json.dumps(reference)}, {float(target)!r}}},\n")
    text = "// Written by scripts/bench_summary.py --write-targets.\n" + "".join(lines)
    try:
        with open(path) as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)
    return 0


def describe():
    print("| case | reference | target | what the ratio compares |")
    print("|---|---|---|---|")
    for case, reference, target, note in PAIRS:
        cell = note.replace("|", "\\|")
        print(f"| `{case}` | `{reference}` | {format_target(target)} | {cell} |")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--write-targets":
        return write_targets(argv[2])
    if len(argv) == 2 and argv[1] == "--describe":
        return describe()
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    runs = load(argv[1:])
    rows = []
    unstable = 0
    for case, reference, target, note in PAIRS:
        run = run_of_pair(runs, case, reference)
        if run is None:
            missing = case if not any(case in r.medians for r in runs) else reference
            rows.append((case, reference, "-", "-", "-", format_target(target), f"absent: {missing}", note))
            continue
        medians, repetitions, passes = run.medians, run.repetitions, run.passes
        by_repetition = paired_pass_ratios(passes.get(case), passes.get(reference))
        if by_repetition is None:
            ratio = nanoseconds(medians[case]) / nanoseconds(medians[reference])
            cpu_ratio = cpu_nanoseconds(medians[case]) / cpu_nanoseconds(medians[reference])
            bounds = spread(repetitions.get(case), repetitions.get(reference))
        else:
            ratio = statistics.median(real for real, _ in by_repetition.values())
            cpu_ratio = statistics.median(cpu for _, cpu in by_repetition.values())
            reals = [real for real, _ in by_repetition.values()]
            bounds = (min(reals), max(reals)) if len(reals) > 1 else None
        if target is None:
            status = "info"
        else:
            status = "met" if ratio <= target else "missed"
        spread_text = "-" if bounds is None else f"{bounds[0]:.3f}-{bounds[1]:.3f}"
        if bounds is not None and bounds[1] > bounds[0] * UNSTABLE_SPREAD:
            status += " unstable"
            unstable += target is not None
        rows.append((case, reference, f"{ratio:.3f}", f"{cpu_ratio:.3f}", spread_text, format_target(target), status,
                     note))

    header = ("case", "reference", "ratio", "cpu ratio", "spread", "target", "result", "what")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*header))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line.format(*row))

    targeted = [r for r in rows if r[5] != "-"]
    met = sum(1 for r in targeted if r[6].startswith("met"))
    missed = sum(1 for r in targeted if r[6].startswith("missed"))
    print(f"\n{met} of {len(targeted)} targets met, {missed} missed, {unstable} unstable "
          "(ratio = case median real time / reference median real time; timed in passes: "
          "the median of the repetitions' medians of their passes' ratios).")

    for case, counters in SPREAD:
        medians = next((run.medians for run in runs if case in run.medians), None)
        if medians is not None:
            values = ", ".join(f"{c} {medians[case][c]:.2f}" for c in counters if c in medians[case])
            print(f"{case}: {values}")
    return 0


def format_target(target):
    return "-" if target is None else f"<= {target:g}"


if __name__ == "__main__":
    sys.exit(main(sys.argv))
