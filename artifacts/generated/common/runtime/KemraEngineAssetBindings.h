#pragma once

#include "Runtime/Mono/ScriptingObject.h"

// Natives of the asset, resource and asynchronous-operation script classes.

// The script class of System.Byte, for natives that hand back byte arrays.
ScriptingClassPtr ByteClass();

// KemraEngine.Coroutine::ReleaseCoroutine, called by the handle's finaliser:
// hands the handle's coroutine record to the coroutine clean-up. A null
// handle object or a handle without a record does nothing.
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self);

// KemraEngine.AnimationClip::get_length: the clip's length in seconds (the
// end of its curve time range). Raises for a null or destroyed clip.
float AnimationClip_get_length(ScriptingObjectPtr self);

// KemraEngine.Resources::Load: the first resource stored under the path (any
// case, "\\" read as "/") whose script class is the type or derives from it,
// or the first component of the type of a game object stored there; null
// when none. A null type raises NullReferenceException "(null)" first.
ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance);
// KemraEngine.Resources::FindObjectsOfTypeAll: every loaded object of the
// type, hidden ones and assets included.
ScriptingArrayPtr Resources_CUSTOM_FindObjectsOfTypeAll(ScriptingObjectPtr type);
// KemraEngine.Resources::UnloadUnusedAssets: queues the unload and answers a
// script AsyncOperation holding it.
ScriptingObjectPtr Resources_CUSTOM_UnloadUnusedAssets();

// KemraEngine.TextAsset::get_text: the text up to its first zero byte.
ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self);
// KemraEngine.TextAsset::get_bytes: every byte, zero bytes included.
ScriptingArrayPtr TextAsset_Get_Custom_PropBytes(ScriptingObjectPtr self);

// The request and operation handles raise NullReferenceException "GetRef"
// for a null object or a null handle.
// KemraEngine.AssetBundleCreateRequest::get_assetBundle: null while the
// operation has made no bundle.
ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObjectPtr self);
void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectPtr self);
// KemraEngine.AssetBundleRequest::get_asset and get_allAssets (an empty
// array, never null, when nothing matched).
ScriptingObjectPtr AssetBundleRequest_Get_Custom_PropAsset(ScriptingObjectPtr self);
ScriptingArrayPtr AssetBundleRequest_Get_Custom_PropAllAssets(ScriptingObjectPtr self);

// KemraEngine.AsyncOperation's members over its operation.
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectPtr self);
bool AsyncOperation_Get_Custom_PropIsDone(ScriptingObjectPtr self);
float AsyncOperation_Get_Custom_PropProgress(ScriptingObjectPtr self);
int AsyncOperation_Get_Custom_PropPriority(ScriptingObjectPtr self);
// A negative priority logs "Priority can't be set to negative value" (before
// the handle is looked at) and sets 0.
void AsyncOperation_Set_Custom_PropPriority(ScriptingObjectPtr self, int priority);
bool AsyncOperation_Get_Custom_PropAllowSceneActivation(ScriptingObjectPtr self);
void AsyncOperation_Set_Custom_PropAllowSceneActivation(ScriptingObjectPtr self, bool allow);

// The native operation a script AsyncOperation (or request) holds; null when none.
class AsyncOperation;
::AsyncOperation* GetScriptAsyncOperationHandle(ScriptingObjectPtr self);
// A new script object of `klass` (an AsyncOperation class) holding
// `operation`, whose one reference it takes over.
ScriptingObjectPtr NewScriptAsyncOperation(ScriptingClassPtr klass, ::AsyncOperation* operation);
