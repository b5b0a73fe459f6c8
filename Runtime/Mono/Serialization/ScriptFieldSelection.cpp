/*
 * Decides which fields of a script class are serialized, turns accepted fields into commands on a
 * list, and supplies the helpers those commands use when they run. While a list is built, a field
 * passes the filter, is classified by type code and class, and becomes a single command, an array
 * command or a nested-class command followed directly by the nested class's own commands. At run
 * time a command resolves its instance and takes its nested block from the cursor, so the count
 * stored at build time must match the commands that follow. A missing instance travels as null and
 * reads as zeroes.
 */
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"

#include <cstring>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/IMGUI/IIMGUI.h"

namespace
{
constexpr int32_t kTypeCodeValueType = 17;
constexpr int32_t kTypeCodeClass = 18;
constexpr int32_t kTypeCodeArray = 29;
constexpr int kDepthMessageLine = 65;
constexpr int kEnumMessageLine = 195;
constexpr uint32_t kRejectedFieldFlags = 0x10 | 0x20 | 0x80;  // static, read-only, not serialized
constexpr uint32_t kTypeFlagSerializable = 0x2000;

// Prefers the class cached by the scripting manager and looks it up by name in the core library
// only when there is no manager or its cache has no entry.
ScriptingClassPtr MulticastDelegateClass()
{
    if (ScriptingManager* manager = GetScriptingManager())
        if (manager->GetCoreClasses().multicastDelegate != nullptr)
            return manager->GetCoreClasses().multicastDelegate;
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", "MulticastDelegate");
}

// Answers false for every class while common.object is null, so no field is then classified as an
// object reference.
bool IsEngineObjectClass(ScriptingClassPtr klass, const CommonScriptingClasses& common)
{
    return common.object != nullptr && ScriptingClassIsSubclassOf(klass, common.object);
}

// The instance ID of the script for the class, passed to the log call as its context. Zero when
// called off the main thread, without a manager, or when the class has no script.
int32_t DepthMessageContext(ScriptingClassPtr classWalked)
{
    // The script lookup is allowed on the main thread only.
    if (!CurrentThreadIsMainThread())
        return 0;
    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script = manager != nullptr ? manager->GetScriptForClass(classWalked) : nullptr;
    return script != nullptr ? script->GetInstanceID() : 0;
}

void LogDepthLimit(ScriptingClassPtr classWalked)
{
    const char* nameSpace = ScriptingClassGetNamespace(classWalked);
    const char* name = ScriptingClassGetName(classWalked);
    // A class Item in namespace Game is reported as "Game::Item", and one without a namespace as
    // plain "Item".
    EngineString className = nameSpace != nullptr && nameSpace[0] != '\0'
        ? FormatString("%s::%s", nameSpace, name)
        : EngineString(name != nullptr ? name : "");
    EngineString text = FormatString("Serialization depth limit exceeded at '%s'. There may be an object composition "
                                     "cycle in one or more of your serialized classes.",
        className.c_str());
    LogString(text.c_str(), 0, "", kDepthMessageLine, kLogModeError, DepthMessageContext(classWalked));
}

// An enum is moved as its underlying integer, and just two base types have a kind: code 8 gives
// the signed 32-bit kind and code 5 the unsigned 8-bit one. With any other base the message is
// logged each time such a field is classified.
ScriptFieldKind ClassifyEnum(ScriptingClassPtr klass, ScriptingFieldPtr field)
{
    const int baseCode = ScriptingTypeGetKind(ScriptingClassGetEnumBaseType(klass));
    if (baseCode == 8)
        return kScriptFieldSInt32;
    if (baseCode == 5)
        return kScriptFieldUInt8;
    EngineString text;
    FormatUnsupportedEnumFieldMessage(text, field);
    LogString(text.c_str(), 0, "", kEnumMessageLine, kLogModeError);
    return kScriptFieldNone;
}

// The mapping is pure arithmetic: code 2 gives kScriptFieldBool itself and code 8 gives
// kScriptFieldBool + 6. Reordering the kinds between bool and string would silently pair fields
// with the wrong commands.
ScriptFieldKind ClassifyPrimitive(int32_t typeCode)
{
    // Type codes 2 (boolean) to 14 (string) follow the kinds' own order.
    if (typeCode >= 2 && typeCode <= 14)
        return static_cast<ScriptFieldKind>(kScriptFieldBool + (typeCode - 2));
    return kScriptFieldNone;
}

// Null without the IMGUI module; a style field is then not recognised as a style and goes on to
// the later checks.
ScriptingClassPtr GUIStyleClass()
{
    IIMGUI* imgui = GetIIMGUI();
    return imgui != nullptr ? imgui->GetGUIStyleClass() : nullptr;
}

// Null means the transfer kind has no direct command for this field kind. The emitters take that
// as the signal to try the nested-class path.
ScriptTransferCommandFunction CommandFor(const ScriptTransferCommandFunction* table, ScriptFieldKind kind)
{
    return table != nullptr && kind != kScriptFieldNone ? table[kind] : nullptr;
}

// Builds the nested class's commands into the separate list `nested`, one level deeper, and leaves
// appending them to the caller. The caller needs their number first, both to store it in the
// owning command and to drop an empty block.
void AppendNestedBlock(const ScriptCommandBuildContext& context, ScriptingClassPtr nestedClass,
    ScriptTransferCommandList& list, ScriptTransferCommandList& nested)
{
    ScriptCommandBuildContext inner = context;
    inner.classWalked = nestedClass;
    inner.depth = context.depth + 1;
    // The flag is handed down and back up, so a depth message logged in one nested block also
    // silences its siblings and the enclosing list.
    nested.depthLimitReported = list.depthLimitReported;
    BuildScriptTransferCommands(inner, nested, false);
    list.depthLimitReported = nested.depthLimitReported;
}

// Arrays and lists share this path. The element class decides the outcome: a direct element
// command, a nested block run for the elements, or no command when the element type is
// unsupported.
void EmitScriptArrayFieldCommand(const ScriptCommandBuildContext& context, const ScriptFieldInfo& info,
    ScriptTransferCommandList& list)
{
    const ScriptTransferKindCommands& kind = *context.kind;
    ScriptingClassPtr elementClass = ScriptArrayAccessor::ElementClassOf(info.fieldClass);
    if (elementClass == nullptr)
        return;
    const int32_t elementTypeCode = ScriptingTypeGetKind(ScriptingClassToType(elementClass));

    ArrayFieldPayload payload{};
    FillScriptFieldDescriptor(payload.descriptor, info.field);
    payload.descriptor.metaFlags = info.metaFlags;
    payload.descriptor.elementClass = elementClass;
    payload.descriptor.elementTypeCode = elementTypeCode;
    payload.descriptor.formerNames = InternScriptFieldFormerNames(context, info.field, list);

    // Arrays of arrays and of lists are not serialized.
    if (IsArrayOrListClass(elementClass))
        return;
    // Classification adds its flags to the array field's own descriptor, so a bool[] field carries
    // the bool meta flag on top of the general one.
    ScriptFieldKind elementKind = ClassifyScriptField(elementClass, elementTypeCode, info.field,
        *context.commonClasses, payload.descriptor.metaFlags);
    if (ScriptTransferCommandFunction element = CommandFor(kind.elementCommands, elementKind))
    {
        // The element kind has a command, but a references-only transfer has no use for it unless
        // the kind is a reference kind, so the whole array field is left out.
        if (kind.key.referencesOnly && !IsReferenceFieldKind(elementKind))
            return;
        payload.elementCommand = element;
        list.Append(kind.arrayField, payload);
        return;
    }
    if ((elementTypeCode != kTypeCodeValueType && elementTypeCode != kTypeCodeClass) ||
        !IsSerializableNestedClass(elementClass) || kind.nestedClassArrayElements == nullptr)
        return;
    // The elements' fields build one level deeper than the array field, as
    // a single nested field's do.
    ScriptTransferCommandList nested;
    // Must come before the array command is appended, because the payload stores the size of this
    // block.
    AppendNestedBlock(context, elementClass, list, nested);
    if (kind.key.referencesOnly && nested.commands.size() == 0)
        return;
    payload.elementCommand = kind.nestedClassArrayElements;
    payload.elementClassName = ScriptingClassGetName(elementClass);
    // Counts the whole flattened block, deeper levels included: one direct command plus a
    // nested-class command with two commands of its own makes 1 + 1 + 2 = 4.
    payload.commandCount = (int32_t)nested.commands.size();
    // The array command goes in first and its block straight after it, because at run time the
    // block is taken from the position right behind the command.
    list.Append(kind.arrayField, payload);
    list.AppendNested(nested);
}
}

// ---- Selection ----

bool GetScriptFieldInfo(ScriptFieldInfo& info, ScriptingFieldPtr field, const ScriptCommandBuildContext& context,
    ScriptTransferCommandList& list)
{
    info.field = field;
    info.fieldType = ScriptingFieldGetType(field);
    info.typeCode = ScriptingTypeGetKind(info.fieldType);
    info.fieldClass = ScriptingClassFromType(info.fieldType);
    info.attributeFlags = (uint32_t)ScriptingFieldGetFlags(field);
    info.name = ScriptingFieldGetName(field);
    info.metaFlags = 0;
    info.depth = context.depth;
    // The filter runs last because it reads the flags, type code, class and name gathered above.
    // It also replaces the zero in metaFlags, and `info` is filled in even when the verdict is
    // false.
    return ShouldSerializeScriptField(list, context.classWalked, context.depth, info, *context.commonClasses);
}

// The rejections come first; a field that survives them is accepted if it is public, if its class
// carries the serialize-private attribute, or if the field itself carries the serialize attribute.
// Public fields therefore cost no attribute lookup.
bool ShouldSerializeScriptField(ScriptTransferCommandList& list, ScriptingClassPtr classWalked, int32_t depth,
    ScriptFieldInfo& info, const CommonScriptingClasses& common)
{
    info.metaFlags = kScriptFieldMetaFlag;
    if ((info.attributeFlags & kRejectedFieldFlags) != 0)
        return false;
    // A field of an engine object's own type passes, since it is stored as a reference and does
    // not nest. Longer cycles, such as plain class A holding B holding A, or a class holding a
    // list of itself, are not caught here and go on until the depth check stops them.
    if (info.typeCode == kTypeCodeClass)
    {
        if (ScriptingClassIsSubclassOf(info.fieldClass, MulticastDelegateClass()))
            return false;
        // A class that holds itself directly would nest without end.
        if (info.fieldClass == classWalked && !IsEngineObjectClass(classWalked, common))
            return false;
    }
    // At depth 8 an int, string or struct field still passes, while a class field, an array or a
    // list is dropped. So is an object reference, because its type code is class as well.
    if (depth >= kScriptFieldDepthLimit && (info.typeCode == kTypeCodeClass || IsArrayOrListClass(info.fieldClass)))
    {
        if (!list.depthLimitReported)
        {
            LogDepthLimit(classWalked);
            list.depthLimitReported = true;
        }
        return false;
    }
    if (info.name == nullptr || std::strchr(info.name, '.') != nullptr)
        return false;
    if (IsPublicFieldFlags((int)info.attributeFlags))
        return true;
    if (ScriptingClassHasAttribute(classWalked, common.serializePrivateVariables))
        return true;
    return ScriptingFieldHasAttribute(info.field, common.serializeField);
}

bool IsArrayOrListClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return false;
    return ScriptingTypeGetKind(ScriptingClassToType(klass)) == kTypeCodeArray || IsGenericListClass(klass);
}

// Applies to structs and classes alike. The core library is excluded even where its types are
// marked serializable, so a System.DateTime field gets no nested block. Without a scripting
// manager no class qualifies.
bool IsSerializableNestedClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || (ScriptingClassGetTypeFlags(klass) & kTypeFlagSerializable) == 0)
        return false;
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass) || ScriptingClassHasGenericFlag(klass))
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    ScriptingManager* manager = GetScriptingManager();
    return image != ScriptingGetCorlib() && manager != nullptr && manager->GetAssemblyIndex(image) != -1;
}

// Sets the values for a plain single field. Callers fill in meta flags and former names
// afterwards, and the array emitter overwrites the element class and element type code.
void FillScriptFieldDescriptor(ScriptFieldDescriptor& descriptor, ScriptingFieldPtr field)
{
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    descriptor.field = field;
    descriptor.name = ScriptingFieldGetName(field);
    descriptor.klass = ScriptingClassFromType(type);
    descriptor.className = ScriptingClassGetName(descriptor.klass);
    descriptor.typeCode = ScriptingTypeGetKind(type);
    descriptor.offset = ScriptingFieldGetOffset(field);
    descriptor.metaFlags = 0;
    descriptor.elementClass = descriptor.klass;
    descriptor.elementTypeCode = descriptor.typeCode;
    descriptor.formerNames = nullptr;
}

// Packs the result into one block owned by the list: the pointer array with its null terminator,
// then the texts. The pointers stay valid as long as the list's owned memory does.
const char* const* InternScriptFieldFormerNames(const ScriptCommandBuildContext& context, ScriptingFieldPtr field,
    ScriptTransferCommandList& list)
{
    if (context.kind->key.kind != kScriptTransferTypeTreeReader || context.commonClasses == nullptr)
        return nullptr;
    ScriptingStringVector names;
    ScriptingFieldGetAttributeStrings(field, context.commonClasses->formerlySerializedAsAttribute, "m_oldName", names);
    if (names.empty())
        return nullptr;
    // For the names "hp" and "life" with 8-byte pointers this is 3 * 8 = 24 bytes of pointers plus
    // 3 + 5 bytes of text, 32 in all.
    size_t bytes = (names.size() + 1) * sizeof(const char*);
    for (const auto& name : names)
        bytes += name.size() + 1;
    char* block = static_cast<char*>(list.AllocateOwned(bytes));
    const char** pointers = reinterpret_cast<const char**>(block);
    // The text starts behind the terminating pointer's slot, hence size + 1 here as in the byte
    // count; the two must stay in step.
    char* text = block + (names.size() + 1) * sizeof(const char*);
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::memcpy(text, names[i].c_str(), names[i].size() + 1);
        pointers[i] = text;
        text += names[i].size() + 1;
    }
    pointers[names.size()] = nullptr;
    return pointers;
}

// Goes from the cheapest test to the more specific ones: type code, exact class matches, enums,
// then the engine base class. The meta flags are added to what the caller passes in, so the caller
// must initialise them first. A result of none sends the emitters on to the nested-class path.
ScriptFieldKind ClassifyScriptField(ScriptingClassPtr klass, int32_t typeCode, ScriptingFieldPtr field,
    const CommonScriptingClasses& common, uint32_t& metaFlags)
{
    ScriptFieldKind kind = ClassifyPrimitive(typeCode);
    if (kind == kScriptFieldBool)
        metaFlags |= kScriptFieldBoolMetaFlag;
    else if (kind == kScriptFieldChar)
        metaFlags |= kScriptFieldCharMetaFlag;
    if (kind != kScriptFieldNone || klass == nullptr)
        return kind;

    // Built on each call because the handles come from `common`. Matching is by exact class
    // handle, so a user struct of the same shape as a Vector3 is not matched.
    const struct
    {
        ScriptingClassPtr klass;
        ScriptFieldKind kind;
    } kValueTypes[] = {
        {common.vector3, kScriptFieldVector3}, {common.vector2, kScriptFieldVector2},
        {common.vector4, kScriptFieldVector4}, {common.rect, kScriptFieldRect},
        {common.quaternion, kScriptFieldQuaternion}, {common.matrix4x4, kScriptFieldMatrix4x4},
        {common.bounds, kScriptFieldBounds}, {common.color, kScriptFieldColor},
        {common.color32, kScriptFieldColor32}, {common.layerMask, kScriptFieldLayerMask},
    };
    for (const auto& row : kValueTypes)
        if (row.klass != nullptr && klass == row.klass)
            return row.kind;
    // The enum verdict is final: an unsupported base type returns none without trying the classes
    // below.
    if (ScriptingClassIsEnum(klass))
        return ClassifyEnum(klass, field);
    if (common.animationCurve != nullptr && klass == common.animationCurve)
        return kScriptFieldAnimationCurve;
    if (common.gradient != nullptr && klass == common.gradient)
        return kScriptFieldGradient;
    if (common.rectOffset != nullptr && klass == common.rectOffset)
        return kScriptFieldRectOffset;
    ScriptingClassPtr style = GUIStyleClass();
    if (style != nullptr && klass == style)
        return kScriptFieldGUIStyle;
    if (typeCode == kTypeCodeClass && IsEngineObjectClass(klass, common))
        return kScriptFieldObjectReference;
    return kScriptFieldNone;
}

// Appends at most one command for the field itself, followed by the nested block if it has one. An
// unsupported field adds nothing and is skipped without an error here.
void EmitScriptFieldCommands(const ScriptCommandBuildContext& context, const ScriptFieldInfo& info,
    ScriptTransferCommandList& list)
{
    const ScriptTransferKindCommands& kind = *context.kind;
    if (kind.fieldCommands == nullptr)
        return;
    if (IsArrayOrListClass(info.fieldClass))
    {
        EmitScriptArrayFieldCommand(context, info, list);
        return;
    }
    ScriptFieldDescriptor descriptor;
    FillScriptFieldDescriptor(descriptor, info.field);
    // Has to be set before classification, which adds to it in place: a bool field ends up with
    // 0x800 | 0x100 = 0x900. `info` keeps the flags without that addition.
    descriptor.metaFlags = info.metaFlags;
    descriptor.formerNames = InternScriptFieldFormerNames(context, info.field, list);
    ScriptFieldKind fieldKind =
        ClassifyScriptField(info.fieldClass, info.typeCode, info.field, *context.commonClasses, descriptor.metaFlags);
    if (ScriptTransferCommandFunction command = CommandFor(kind.fieldCommands, fieldKind))
    {
        if (kind.key.referencesOnly && !IsReferenceFieldKind(fieldKind))
            return;
        // A non-zero byte size marks a kind that can join a plain-field run. Only the offset and
        // the plain-field entry are passed on, so the run command gets neither the field's name
        // nor its meta flags.
        if (kind.plainFieldRun != nullptr && kind.plainFields[fieldKind].bytes != 0)
            list.AppendPlainField(kind.plainFieldRun, descriptor.offset, kind.plainFields[fieldKind]);
        else
            list.Append(command, descriptor);
        return;
    }
    if ((info.typeCode != kTypeCodeValueType && info.typeCode != kTypeCodeClass) ||
        !IsSerializableNestedClass(info.fieldClass) || kind.nestedClass == nullptr)
        return;
    ScriptTransferCommandList nested;
    AppendNestedBlock(context, info.fieldClass, list, nested);
    // Other transfer kinds still get a nested-class command with a count of 0 when the class has
    // no serialized fields.
    if (kind.key.referencesOnly && nested.commands.size() == 0)
        return;
    list.Append(kind.nestedClass, NestedClassPayload{descriptor, (int32_t)nested.commands.size()});
    list.AppendNested(nested);
}

// ---- Running ----

namespace
{
// Large enough for the largest inline value a command reads (a Matrix4x4).
alignas(16) const unsigned char kZeroValue[64] = {};
}

ScriptingObjectPtr NewConstructedScriptObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = ScriptingNewObject(klass);
    if (object != nullptr)
        ScriptingRuntimeObjectInitLogged(object);
    return object;
}

void* ScriptFieldAddress(const ScriptTransferRunArguments& context, int32_t offset)
{
    // The zero block is shared and constant, so the address may only be read through when there is
    // no instance. Commands that store a value must use ScriptFieldReadTarget.
    if (context.instance == nullptr)
        return const_cast<unsigned char*>(kZeroValue);
    // Field offsets include the 16-byte object header, but a struct held inline in an object or
    // array has none. A field at offset 24 is at instance + 24 in an object and at instance + 8 in
    // an inline struct.
    const int32_t adjusted = context.isObject ? offset : offset - (int32_t)covane::kObjectHeaderSize;
    return static_cast<char*>(context.instance) + adjusted;
}

void* ScriptFieldReadTarget(const ScriptTransferRunArguments& context, int32_t offset)
{
    if (context.instance == nullptr)
    {
        // As large as the zero block, so any value that can be read from there also fits here. One
        // buffer per thread keeps threads from writing the same memory at once.
        alignas(16) static thread_local unsigned char s_Scratch[64];
        return s_Scratch;
    }
    return ScriptFieldAddress(context, offset);
}

// With `store` off, a created object stays unattached and the field remains null, leaving the
// caller to store it later, as ScriptArrayAccessor does. If creation fails, the result has a null
// instance and field accesses fall back to zeroes.
ScriptTransferRunArguments GetOrCreateFieldObject(const ScriptTransferRunArguments& holder, ScriptingFieldPtr field,
    bool store)
{
    if (holder.instance == nullptr)
        return ScriptTransferRunArguments{1, nullptr, nullptr};
    ScriptingClassPtr klass = ScriptingClassFromType(ScriptingFieldGetType(field));
    ScriptingObjectPtr* slot =
        static_cast<ScriptingObjectPtr*>(ScriptFieldAddress(holder, ScriptingFieldGetOffset(field)));
    ScriptingObjectPtr object = *slot;
    if (object == nullptr)
    {
        object = NewConstructedScriptObject(klass);
        if (store)
            *slot = object;
    }
    return ScriptTransferRunArguments{1, object, klass};
}

// Four cases: with or without a holder, struct or class. Without a holder, a struct gets a null
// instance, while a class gets a fresh object that is attached to nothing and whose constructor is
// not run here.
ScriptTransferRunArguments GetNestedClassInstance(const NestedClassPayload& payload,
    const ScriptTransferRunArguments& holder)
{
    const ScriptFieldDescriptor& descriptor = payload.descriptor;
    if (holder.instance == nullptr)
    {
        if (descriptor.typeCode == kTypeCodeValueType)
            return ScriptTransferRunArguments{1, nullptr, descriptor.klass};
        return ScriptTransferRunArguments{1, ScriptingNewObject(descriptor.klass), descriptor.klass};
    }
    // A struct is stored inline, so its instance is the field's address and isObject is 0. With
    // the struct at offset 32 of an object and an inner field at offset 20, the inner value lies
    // at 32 + 20 - 16 = 36 bytes from the object's start.
    if (descriptor.typeCode == kTypeCodeValueType)
        return ScriptTransferRunArguments{0, ScriptFieldAddress(holder, descriptor.offset), descriptor.klass};
    // Storing is on, so a null class field in the holder is filled for good, even by a pass that
    // only reads the script's fields.
    return GetOrCreateFieldObject(holder, descriptor.field, true);
}

// The array must not be null and the index must be in range; neither is checked here. Struct
// elements are addressed in place inside the array, class elements through the reference in their
// slot.
ScriptTransferRunArguments NestedArrayElementIterator(const ScriptArrayRef& array, ScriptingClassPtr elementClass,
    int32_t index)
{
    const int elementSize = ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(array.array));
    void* element = ScriptingArrayElementAddress(array.array, index, elementSize);
    if (ScriptingClassIsValueType(elementClass))
        return ScriptTransferRunArguments{0, element, elementClass};
    ScriptingObjectPtr object = ScriptingArrayGetPointer(array.array, index);
    if (object == nullptr)
    {
        object = NewConstructedScriptObject(elementClass);
        ScriptingArraySetObject(array.array, index, object);
    }
    return ScriptTransferRunArguments{1, object, elementClass};
}

void RunNestedScriptCommands(const ScriptTransferCommand* commands, size_t count, void* transfer,
    const ScriptTransferRunArguments& arguments)
{
    RunScriptTransferCommands(commands, count, transfer, arguments);
}

// Must be called even if the block will not run, for example for an empty array. Otherwise the
// outer run would go on into the nested commands and apply them to the wrong instance. `count` has
// to be the number stored in the payload.
const ScriptTransferCommand* TakeNestedScriptCommands(ScriptTransferRunContext& context, int32_t count)
{
    ScriptCommandCursor& cursor = *context.cursor;
    const ScriptTransferCommand* first = cursor.next;
    cursor.next += count;
    return first;
}

// ---- The array accessor ----

ScriptingClassPtr ScriptArrayAccessor::ElementClassOf(ScriptingClassPtr arrayOrListClass)
{
    // A list has no element class of its own to ask for, so it is taken from the type of a field
    // of the list class. int[] and List<int> both give the class of int.
    if (IsGenericListClass(arrayOrListClass))
        return ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(GetGenericListElementField(arrayOrListClass)));
    return ScriptingTypeGetClassOrElementClass(ScriptingClassToType(arrayOrListClass));
}

ScriptArrayAccessor::ScriptArrayAccessor(const ScriptTransferRunArguments& holder, const ScriptFieldDescriptor& descriptor)
    : m_ArrayField(descriptor.field), m_FieldOffset(descriptor.offset), m_Holder(holder), m_IsArray(true),
      m_ListField(nullptr), m_ListHolder(holder)
{
    // By type code: a list field's type is a generic instance. Runs for every
    // array field of every write, so no name comparison here.
    if (descriptor.typeCode == kTypeCodeArray)
        return;
    ScriptingFieldPtr field = descriptor.field;
    m_IsArray = false;
    m_ListField = field;
    // A list's array and count are its ListObject members: no field of the
    // list class is looked up (by name) for every read and write.
    m_ArrayField = nullptr;
    // For a list, m_Holder becomes the list object itself while m_ListHolder keeps the object that
    // owns the field. A newly created list is not attached until SetArray, so merely reading a
    // null list field leaves it null.
    m_Holder = GetOrCreateFieldObject(holder, field, false);
}

ScriptingClassPtr ScriptArrayAccessor::GetElementClass() const
{
    // Exactly one of the two fields is set: the list field for a list, the array field otherwise.
    return ElementClassOf(ScriptingClassFromType(ScriptingFieldGetType(m_ListField != nullptr ? m_ListField : m_ArrayField)));
}

// A count of -1 and a count of 0 differ: a null array, a list without a backing array or a missing
// holder gives -1, an existing empty array or list gives 0.
ScriptArrayRef ScriptArrayAccessor::GetArray() const
{
    if (m_Holder.instance == nullptr)
        return ScriptArrayRef{nullptr, -1};
    if (m_IsArray)
    {
        ScriptingArrayPtr array =
            *static_cast<ScriptingArrayPtr*>(ScriptFieldAddress(m_Holder, m_FieldOffset));
        return ScriptArrayRef{array, array != nullptr ? ScriptingArrayGetLength(array) : -1};
    }
    const covane::ListObject* list = static_cast<const covane::ListObject*>(m_Holder.instance);
    if (list->_items == nullptr)
        return ScriptArrayRef{nullptr, -1};
    // A size beyond the backing array would read past its end.
    int32_t count = list->_size;
    const int32_t length = ScriptingArrayGetLength(list->_items);
    // A list with size 10 over a backing array of 4 answers 4, and a negative size answers 0
    // below.
    if (count > length)
        count = length;
    return ScriptArrayRef{list->_items, count < 0 ? 0 : count};
}

// Does nothing without a holder. For an array field it replaces the reference in the holder; for a
// list it updates the list object first and then stores that object in its field.
void ScriptArrayAccessor::SetArray(const ScriptArrayRef& array)
{
    if (m_Holder.instance == nullptr)
        return;
    if (m_IsArray)
    {
        *static_cast<ScriptingArrayPtr*>(ScriptFieldAddress(m_Holder, m_FieldOffset)) =
            array.array;
        return;
    }
    covane::ListObject* list = static_cast<covane::ListObject*>(m_Holder.instance);
    list->_items = array.array;
    // The "no array" count of -1 becomes 0, since a list's size cannot be negative.
    list->_size = array.count < 0 ? 0 : array.count;
    // Attaches a list created by the constructor; for a list already in the field it writes the
    // same reference again. m_FieldOffset belongs to m_ListHolder here, not to the list object in
    // m_Holder.
    if (m_ListHolder.instance != nullptr)
        *static_cast<ScriptingObjectPtr*>(ScriptFieldAddress(m_ListHolder, m_FieldOffset)) =
            static_cast<ScriptingObjectPtr>(m_Holder.instance);
}
