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
// Every kind moves the serialized fields through the class's command list of
// that kind (ScriptTransferCommands.h): cached per class, except the
// byte-swapping reader's, which is built for the call and freed however the
// call is left (as is any list when there is no cache). The type-tree reader
// looks the top-level fields up under the script class's name.
//
// Thread safety: transfers run on the main and the loading thread; the
// command cache is installed lock-free.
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
