#pragma once

#include "Runtime/Mono/ScriptingObject.h"

class MonoScriptCache;
class StreamedWriter;
class StreamedReader;
class PPtrRemapTransfer;
class TypeTreeGenerator;
class StreamedSwapReader;
class TypeTreeReader;

// The transfer of a script component's own script fields, called by the
// component after its native fields when it has a managed instance: one
// overload per transfer kind, taking the instance, its script class and the
// class's cache.
//
// The streamed writer and reader move every serialized field through the
// class's cached command list (ScriptTransferCommands.h; a null cache builds
// the list for the call). The other kinds have no field commands yet and
// transfer no script field: a byte-swapping or type-tree reader that finds
// stored script fields after the component's own does not skip them
// silently but logs, once per script class, a warning that the class's
// script fields were not read.
//
// Thread safety: transfers run on the main and the loading thread; the
// command cache is installed lock-free, the once-per-class record is locked.
void TransferScriptObject(StreamedWriter& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptObject(StreamedReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptObject(PPtrRemapTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptObject(TypeTreeGenerator& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptObject(StreamedSwapReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptObject(TypeTreeReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);

// Forgets which classes were warned about (tests).
void ClearUnreadScriptFieldWarnings();
