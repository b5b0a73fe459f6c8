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
// The per-class command lists that will carry the script fields do not exist
// yet, so no script field is transferred by any kind. A reader that finds
// bytes of the object left after the component's own fields does not skip
// them silently: it logs, once per script class, a warning that the class's
// script fields were not read. Writers write no script bytes, so what they
// write reads back without a warning.
//
// Thread safety: readers run on the loading thread too; the once-per-class
// record is locked.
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
