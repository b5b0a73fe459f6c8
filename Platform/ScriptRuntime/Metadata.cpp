/*
 * Turns the static class rows chained up by registrars into linked class, field, method and type
 * records, and answers lookups on them. The first query resolves every registered row once, under
 * one mutex: names, then parents, members, layouts and method indexes, each pass using the results
 * of the ones before. Array classes and generic instances are made on demand, during that
 * resolution or later, and join the same tables. Functions ending in Locked rely on the caller
 * holding the mutex. No record is freed here, so class and type pointers can be kept and compared
 * by address.
 */
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/AssemblyQualifiedName.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
namespace detail
{
void LinkCoreLibrary();
void LinkCoroutines();
void LinkBaseAttributes();
}

namespace
{
constexpr int32_t kMaxGenericParams = 8;

// Zero-initialised before any constructor runs, so registrars may start in any order.
constinit ClassRegistrar* s_Registered = nullptr;
// Stored with release order after the tables are complete, so a thread that loads true with
// acquire order sees them finished without taking the mutex.
std::atomic<bool> s_Resolved{false};

// Built on first use, so a lookup made during static initialisation still finds a constructed
// mutex.
Mutex& MetadataMutex()
{
    static Mutex mutex;
    return mutex;
}

// The keys are views into each class's own `fullName`, so that string must not change once the
// class is in the map. A multimap, since classes of different assemblies may share a full name.
typedef std::unordered_multimap<std::string_view, Class*, std::hash<std::string_view>, std::equal_to<std::string_view>,
    stl_allocator<std::pair<const std::string_view, Class*>, kMemMono>>
    ClassMap;

struct MetadataState
{
    MetaVector<Assembly*> assemblies;
    MetaVector<Class*> classes;
    ClassMap byFullName;
    Image* corlib = nullptr;
    Class* valueTypeClass = nullptr;
    Class* enumClass = nullptr;
    Class* arrayClass = nullptr;
    Class* objectClass = nullptr;
    // Shared types for generic parameters that nothing binds yet. Their `klass` is null and
    // `genericParam` holds the index, so code that follows a type's class must check for null
    // first.
    Type varTypes[kMaxGenericParams];
    Type varArrayTypes[kMaxGenericParams];
    Type varByRefTypes[kMaxGenericParams];
};

// The state is never deleted, so the tables remain usable while static destructors run.
MetadataState& State()
{
    static MetadataState* state = KEMRA_NEW(MetadataState, kMemMono)();
    return *state;
}

const char* const kVarNames[kMaxGenericParams] = {"!0", "!1", "!2", "!3", "!4", "!5", "!6", "!7"};
const char* const kVarByRefNames[kMaxGenericParams] = {"!0&", "!1&", "!2&", "!3&", "!4&", "!5&", "!6&", "!7&"};
const char* const kVarArrayNames[kMaxGenericParams] = {"!0[]", "!1[]", "!2[]", "!3[]", "!4[]", "!5[]", "!6[]", "!7[]"};

// The classes that replace !0, !1 and so on while an instance's type names are resolved. It
// borrows the caller's array and is used only for the duration of the call. A null context leaves
// the parameters open.
struct GenericContext
{
    const Class* const* args;
    int32_t count;
};

Assembly* FindOrAddAssembly(const char* fileName)
{
    MetadataState& state = State();
    for (Assembly* assembly : state.assemblies)
        if (std::strcmp(assembly->image.name, fileName) == 0)
            return assembly;
    Assembly* assembly = KEMRA_NEW(Assembly, kMemMono)();
    assembly->image.assembly = assembly;
    assembly->image.name = fileName;
    state.assemblies.push_back(assembly);
    if (std::strcmp(fileName, "mscorlib.dll") == 0)
        state.corlib = &assembly->image;
    return assembly;
}

Class* NewClassRecord()
{
    Class* klass = KEMRA_NEW(Class, kMemMono)();
    // A class is its own element class unless its row names another or it is an array class.
    klass->elementClass = klass;
    return klass;
}

// Copies `kind` and `fullName`, so it has to run again after either changes. The types are
// overwritten in place: pointers to them taken earlier stay good and see the new kind.
void SetTypes(Class* klass)
{
    klass->type = Type{klass->kind, false, klass, -1};
    klass->byRefType = Type{klass->kind, true, klass, -1};
    klass->byRefName = klass->fullName;
    klass->byRefName += "&";
}

void AddClass(Class* klass)
{
    MetadataState& state = State();
    state.classes.push_back(klass);
    state.byFullName.emplace(std::string_view(klass->fullName.data(), klass->fullName.size()), klass);
}

Class* FindLocked(std::string_view fullName)
{
    MetadataState& state = State();
    auto range = state.byFullName.equal_range(fullName);
    Class* found = nullptr;
    for (auto it = range.first; it != range.second; ++it)
    {
        // Several assemblies may use a name; the core library wins.
        if (found == nullptr || it->second->image == state.corlib)
            found = it->second;
    }
    return found;
}

const Type* ResolveTypeLocked(std::string_view name, const GenericContext* context);
Class* InflateLocked(Class* definition, const Class* const* args, int32_t count);
Class* ArrayClassLocked(Class* element);

// Splits "A,B<C,D>,E" at the commas outside angle brackets.
template<class Visit>
void SplitTopLevel(std::string_view list, Visit&& visit)
{
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= list.size(); ++i)
    {
        // The loop goes one step past the end so that the last part is visited too. In
        // "A,B<C,D>,E" the comma between C and D is met at depth 1 and skipped, giving "A",
        // "B<C,D>" and "E". Leading spaces are cut and empty parts dropped.
        if (i == list.size() || (list[i] == ',' && depth == 0))
        {
            std::string_view part = list.substr(start, i - start);
            while (!part.empty() && part.front() == ' ')
                part.remove_prefix(1);
            if (!part.empty())
                visit(part);
            start = i + 1;
        }
        else if (list[i] == '<')
            ++depth;
        else if (list[i] == '>')
            --depth;
    }
}

// Peels the name from the outside in: a trailing "&", then "[]", then a parameter such as "!0",
// then generic arguments, and last a plain name from the table. "N.A[]&" therefore resolves N.A,
// its array class, and that class's by-reference type. An unknown piece makes the whole result
// null. Even a lookup can create array classes and instances, which is why it needs the mutex.
const Type* ResolveTypeLocked(std::string_view name, const GenericContext* context)
{
    MetadataState& state = State();
    if (name.empty())
        return nullptr;
    if (name.back() == '&')
    {
        const Type* type = ResolveTypeLocked(name.substr(0, name.size() - 1), context);
        if (type != nullptr && type->klass == nullptr && type->kind == kTypeVar)
            return &state.varByRefTypes[type->genericParam];
        return type != nullptr && type->klass != nullptr ? &type->klass->byRefType : nullptr;
    }
    if (name.size() > 2 && name.substr(name.size() - 2) == "[]")
    {
        const Type* element = ResolveTypeLocked(name.substr(0, name.size() - 2), context);
        if (element == nullptr)
            return nullptr;
        // An open parameter has no class to hang an array class on, so "!0[]" without a context
        // gives the shared type for index 0. With !0 bound to N.A the element has a class, and the
        // result is the type of N.A[].
        if (element->klass == nullptr)
            return &state.varArrayTypes[element->genericParam];
        return &ArrayClassLocked(element->klass)->type;
    }
    if (name.front() == '!')
    {
        // Accepts exactly one digit: "!3" gives 3, while "!10" has three characters and is
        // refused. An index the context does not cover falls through to the open type.
        int32_t index = name.size() == 2 ? name[1] - '0' : -1;
        if (index < 0 || index >= kMaxGenericParams)
            return nullptr;
        if (context != nullptr && index < context->count)
            return &context->args[index]->type;
        return &state.varTypes[index];
    }
    size_t open = name.find('<');
    if (open != std::string_view::npos && name.back() == '>')
    {
        Class* definition = FindLocked(name.substr(0, open));
        if (definition == nullptr)
            return nullptr;
        const Class* args[kMaxGenericParams];
        int32_t count = 0;
        bool ok = true;
        // The length drops both the opening bracket and the final one: "P<A,B>" has size 6 and
        // `open` 1, so three characters from position 2 are split, "A,B".
        SplitTopLevel(name.substr(open + 1, name.size() - open - 2), [&](std::string_view part) {
            const Type* arg = ResolveTypeLocked(part, context);
            // Arguments must be real classes, so "X<!0>" resolves only under a context that binds
            // !0. The count check keeps `args` within its bounds.
            if (arg == nullptr || arg->klass == nullptr || count == kMaxGenericParams)
                ok = false;
            else
                args[count++] = arg->klass;
        });
        Class* instance = ok ? InflateLocked(definition, args, count) : nullptr;
        return instance != nullptr ? &instance->type : nullptr;
    }
    Class* klass = FindLocked(name);
    return klass != nullptr ? &klass->type : nullptr;
}

// Never answers null: an unknown name is logged and replaced by System.Object, or by an open
// parameter if even that class is absent. Later passes depend on this, as they dereference field
// and parameter types without a check. A null name means void.
const Type* ResolveOrObject(const char* name, const Class* owner, const GenericContext* context)
{
    if (name == nullptr)
        name = "System.Void";
    const Type* type = ResolveTypeLocked(name, context);
    if (type != nullptr)
        return type;
    LogError(FormatString("Script class %s: unknown type '%s'", owner->fullName.c_str(), name));
    return State().objectClass != nullptr ? &State().objectClass->type : &State().varTypes[0];
}

void ResolveAttributes(const char* list, const Class* owner, MetaVector<Class*>& out)
{
    if (list == nullptr)
        return;
    SplitTopLevel(list, [&](std::string_view part) {
        const Type* type = ResolveTypeLocked(part, nullptr);
        // One unknown attribute is logged and left out; the rest of the list is still kept.
        if (type != nullptr && type->klass != nullptr)
            out.push_back(type->klass);
        else
            LogError(FormatString("Script class %s: unknown attribute '%.*s'", owner->fullName.c_str(),
                static_cast<int>(part.size()), part.data()));
    });
}

// A null name means the row has no such class and passes silently; a name that does not resolve is
// logged. Both answer null.
Class* ResolveClassOrNull(const char* name, const Class* owner, const GenericContext* context)
{
    if (name == nullptr)
        return nullptr;
    const Type* type = ResolveTypeLocked(name, context);
    if (type == nullptr || type->klass == nullptr)
    {
        LogError(FormatString("Script class %s: unknown type '%s'", owner->fullName.c_str(), name));
        return nullptr;
    }
    return type->klass;
}

// Parent, interfaces, value-type place: everything but the members.
void ResolveLinks(Class* klass, const GenericContext* context)
{
    MetadataState& state = State();
    const ClassDef* def = klass->def;
    klass->parent = ResolveClassOrNull(def->parent, klass, context);
    if (def->interfaces != nullptr)
    {
        SplitTopLevel(def->interfaces, [&](std::string_view part) {
            const Type* type = ResolveTypeLocked(part, context);
            if (type != nullptr && type->klass != nullptr)
                klass->interfaces.push_back(type->klass);
        });
    }
    klass->declaringType = ResolveClassOrNull(def->declaringType, klass, nullptr);
    if (def->elementType != nullptr)
        klass->elementClass = ResolveClassOrNull(def->elementType, klass, nullptr);
    ResolveAttributes(def->attributes, klass, klass->attributes);
    // Only the direct parent is compared, so the answer does not depend on whether the parent's
    // own links are resolved yet. It does need `enumClass` and `valueTypeClass` to have been
    // looked up beforehand.
    klass->isEnum = klass->parent != nullptr && klass->parent == state.enumClass;
    klass->isValueType = klass->isEnum || (klass->parent != nullptr && klass->parent == state.valueTypeClass);
    // A kind given in the row wins over the computed one.
    if (def->kind != 0)
        klass->kind = def->kind;
    else if (klass->isInflated)
        klass->kind = kTypeGenericInst;
    else
        klass->kind = klass->isValueType ? kTypeValueType : kTypeClass;
    klass->finalizer = def->finalizer;
    if (klass->finalizer == nullptr && klass->parent != nullptr)
        klass->finalizer = klass->parent->finalizer;
    // The kind is settled only here, so the types made from the earlier one are refreshed.
    SetTypes(klass);
}

void ResolveMembers(Class* klass, const GenericContext* context)
{
    const ClassDef* def = klass->def;
    for (int32_t i = 0; i < def->fieldCount; ++i)
    {
        const FieldDef& row = def->fields[i];
        Field field;
        field.name = row.name;
        field.type = ResolveOrObject(row.typeName, klass, context);
        field.offset = row.offset;
        field.flags = row.flags;
        field.staticAddress = row.staticAddress;
        field.parent = klass;
        ResolveAttributes(row.attributes, klass, field.attributes);
        // Lookups by name hand out pointers into this vector, so it must not grow once the class
        // is in use.
        klass->fields.push_back(std::move(field));
    }
    for (int32_t i = 0; i < def->methodCount; ++i)
    {
        const MethodDef& row = def->methods[i];
        Method method;
        method.name = row.name;
        method.returnType = ResolveOrObject(row.returnType, klass, context);
        for (int32_t p = 0; p < row.paramCount; ++p)
            method.params.push_back(ResolveOrObject(row.paramTypes[p], klass, context));
        // Lookups skip methods flagged generic unless they are also flagged instantiated. The same
        // row is therefore hidden on the definition and found on an instance.
        method.flags = row.flags | (klass->isInflated && (row.flags & kMethodGeneric) ? kMethodInstantiated : 0u);
        method.invoker = row.invoker;
        method.valueInvoker = row.valueInvoker;
        method.klass = klass;
        ResolveAttributes(row.attributes, klass, method.attributes);
        klass->methods.push_back(std::move(method));
    }
}

// By-reference types and open parameters do not count. A field of type !0 adds no offset on the
// definition; on an instance its type is the argument's, which is judged like any other.
bool IsReferenceType(const Type* type)
{
    if (type->byRef || type->klass == nullptr)
        return false;
    return !type->klass->isValueType;
}

// Collects where an instance holds references: the parent's offsets, then those of its own
// instance fields. The parent and the value types of the fields must have their layouts already,
// because their results are copied and not looked up later.
void ComputeLayout(Class* klass)
{
    bool pointerSized = false;
    if (klass->parent != nullptr)
    {
        klass->referenceOffsets = klass->parent->referenceOffsets;
        pointerSized = klass->parent->needsScan;
    }
    for (const Field& field : klass->fields)
    {
        if (field.IsStatic())
            continue;
        // Native integers are pointer sized and mark the class for scanning, but add no reference
        // offset. So `needsScan` can be true while `hasReferences` is false, and the mark passes
        // on to derived classes and to classes containing such a struct.
        if (field.type->kind == kTypeI || field.type->kind == kTypeU ||
            (field.type->klass != nullptr && field.type->klass->isValueType && field.type->klass->needsScan))
            pointerSized = true;
        // A field of the class's own value type is excluded from the second branch; the loop there
        // would otherwise append to the very vector it is reading.
        if (IsReferenceType(field.type))
            klass->referenceOffsets.push_back(field.offset);
        else if (field.type->klass != nullptr && field.type->klass->isValueType && field.type->klass != klass)
        {
            // Inner offsets include the header of a boxed struct, which an embedded one lacks. If
            // the header took 16 bytes, a struct at offset 24 whose reference has offset 16 would
            // give 24 + 16 - 16 = 24.
            for (size_t inner : field.type->klass->referenceOffsets)
                klass->referenceOffsets.push_back(field.offset + inner - kObjectHeaderSize);
        }
    }
    klass->hasReferences = !klass->referenceOffsets.empty();
    klass->needsScan = klass->hasReferences || pointerSized;
}

// A nested class takes its declaring class's full name as the prefix and ignores its own
// namespace: "N.Outer" and "Inner" give "N.Outer/Inner". These strings are the lookup keys, so
// callers have to use the same form.
MetaString MakeFullName(const ClassDef* def)
{
    MetaString name;
    if (def->declaringType != nullptr)
    {
        name = def->declaringType;
        name += "/";
    }
    else if (def->nameSpace != nullptr && def->nameSpace[0] != '\0')
    {
        name = def->nameSpace;
        name += ".";
    }
    name += def->name;
    return name;
}

// The result is cached on the element class, so each element has one array class and array types
// can be compared by pointer. An array of arrays works the same way, with the inner array class as
// the element.
Class* ArrayClassLocked(Class* element)
{
    if (element->arrayClass != nullptr)
        return element->arrayClass;
    MetadataState& state = State();
    // One row shared by all array classes; it declares no fields or methods, and what differs per
    // element is filled in below.
    static const ClassDef kArrayDef = {nullptr, nullptr, nullptr, "System.Array", nullptr, nullptr,
        kTypePublic | kTypeSealed | kTypeSerializable, kArrayHeaderSize, nullptr, 0, nullptr, 0, nullptr, 0, kTypeSZArray,
        nullptr, nullptr};
    Class* klass = NewClassRecord();
    klass->def = &kArrayDef;
    MetaString name(element->name);
    name += "[]";
    // The class keeps only a raw pointer to its name, so the text is copied to memory that
    // outlives the local string.
    char* stored = static_cast<char*>(KEMRA_MALLOC(kMemMono, name.size() + 1));
    std::memcpy(stored, name.c_str(), name.size() + 1);
    klass->name = stored;
    klass->nameSpace = element->nameSpace;
    klass->fullName = element->fullName;
    klass->fullName += "[]";
    klass->image = element->image;
    klass->parent = state.arrayClass;
    klass->elementClass = element;
    klass->typeFlags = kArrayDef.typeFlags;
    klass->instanceSize = kArrayHeaderSize;
    klass->kind = kTypeSZArray;
    // Provisional if the element's layout is not computed yet; the end of the resolution sets both
    // flags again.
    klass->hasReferences = !element->isValueType || element->hasReferences;
    klass->needsScan = !element->isValueType || element->needsScan;
    SetTypes(klass);
    klass->methodIndex.Build(klass);
    element->arrayClass = klass;
    AddClass(klass);
    return klass;
}

// Answers null if `definition` is not generic, the number of arguments differs from its parameter
// count, or an argument does not fit a field. The name is built from the arguments' full names, so
// N.Pair with N.A and N.B becomes "N.Pair<N.A,N.B>".
Class* InflateLocked(Class* definition, const Class* const* args, int32_t count)
{
    if (!definition->isGenericDefinition || count != definition->def->genericParamCount)
        return nullptr;
    MetaString fullName = definition->fullName;
    fullName += "<";
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            fullName += ",";
        fullName += args[i]->fullName;
    }
    fullName += ">";
    // One C++ layout serves every instance, so a field of a bare parameter
    // holds a reference or a value of at most pointer size.
    for (int32_t i = 0; i < definition->def->fieldCount; ++i)
    {
        const char* typeName = definition->def->fields[i].typeName;
        // Matches only a bare parameter such as "!0"; "!0[]" has a bracket at position 2 and
        // passes, being a reference whatever the argument. With 8-byte pointers, an 8-byte struct
        // is accepted for a bare field and a 12-byte one refused.
        if (typeName[0] == '!' && typeName[2] == '\0' && typeName[1] - '0' < count)
        {
            const Class* arg = args[typeName[1] - '0'];
            if (arg->isValueType && ClassGetValueSize(arg) > sizeof(void*))
            {
                LogError(FormatString("Script class %s cannot be made: %s is too large for field %s",
                    fullName.c_str(), arg->fullName.c_str(), definition->def->fields[i].name));
                return nullptr;
            }
        }
    }
    // An instance made before is returned, so the same arguments lead to the same class pointer.
    for (auto range = State().byFullName.equal_range(std::string_view(fullName.data(), fullName.size()));
         range.first != range.second; ++range.first)
        return range.first->second;

    Class* klass = NewClassRecord();
    klass->def = definition->def;
    klass->name = definition->name;
    klass->nameSpace = definition->nameSpace;
    klass->fullName = fullName;
    klass->image = definition->image;
    klass->typeFlags = definition->typeFlags;
    klass->instanceSize = definition->instanceSize;
    klass->isInflated = true;
    klass->genericDefinition = definition;
    for (int32_t i = 0; i < count; ++i)
        klass->genericArgs.push_back(const_cast<Class*>(args[i]));
    AddClass(klass);  // before the members, which may name the instance itself
    GenericContext context{args, count};
    ResolveLinks(klass, &context);
    ResolveMembers(klass, &context);
    ComputeLayout(klass);
    // Made while resolving, its bases may not have their members yet: the
    // end of the resolution builds every class's index again.
    klass->methodIndex.Build(klass);
    return klass;
}

// Every class is entered in the name table before any reference is resolved, so a row may name a
// class registered after it. Runs once, called with the mutex held.
void ResolveAll()
{
    // The core library's registrars live in files nothing else may reference;
    // calling into them keeps the linker from dropping them from a static library.
    detail::LinkCoreLibrary();
    detail::LinkCoroutines();
    detail::LinkBaseAttributes();
    MetadataState& state = State();
    // Holds the registered classes only. The passes below loop over it because `state.classes`
    // grows while they run, as member types create array classes and instances.
    MetaVector<Class*> created;
    // The list is newest first; registration order gives declaration order.
    MetaVector<const ClassDef*> defs;
    for (ClassRegistrar* r = s_Registered; r != nullptr; r = r->m_Next)
        defs.push_back(r->m_Def);
    for (auto it = defs.rbegin(); it != defs.rend(); ++it)
    {
        const ClassDef* def = *it;
        Class* klass = NewClassRecord();
        klass->def = def;
        klass->name = def->name;
        klass->nameSpace = def->declaringType != nullptr ? "" : (def->nameSpace != nullptr ? def->nameSpace : "");
        klass->fullName = MakeFullName(def);
        klass->image = &FindOrAddAssembly(def->assembly)->image;
        klass->typeFlags = def->typeFlags;
        klass->instanceSize = def->instanceSize;
        klass->isGenericDefinition = def->genericParamCount > 0;
        klass->kind = def->kind != 0 ? def->kind : kTypeClass;
        SetTypes(klass);
        AddClass(klass);
        created.push_back(klass);
    }
    // Looked up once all names are in the table and before the links, which compare parents with
    // these pointers.
    state.valueTypeClass = FindLocked("System.ValueType");
    state.enumClass = FindLocked("System.Enum");
    state.arrayClass = FindLocked("System.Array");
    state.objectClass = FindLocked("System.Object");
    // Filled before any type name is resolved, since the resolver hands out pointers to these
    // entries. An open array differs from an open parameter only by its kind.
    for (int32_t i = 0; i < kMaxGenericParams; ++i)
    {
        state.varTypes[i] = Type{kTypeVar, false, nullptr, i};
        state.varArrayTypes[i] = Type{kTypeSZArray, false, nullptr, i};
        state.varByRefTypes[i] = Type{kTypeVar, true, nullptr, i};
    }
    // Parents first, so the value-type place of every class is known before
    // any member type makes an array class or a generic instance.
    for (Class* klass : created)
        ResolveLinks(klass, nullptr);
    for (Class* klass : created)
        if (klass->isValueType || klass->kind == kTypeValueType)
            SetTypes(klass);
    for (Class* klass : created)
        ResolveMembers(klass, nullptr);
    // Value structs nest without cycles; parents come before children in a
    // pass over the registration order repeated until nothing changes.
    MetaVector<uint8_t> done(created.size(), 0);
    // If struct A holds struct B and B was registered later, the first pass skips A and lays out
    // B, the second lays out A, and the third changes nothing and ends the loop.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (size_t i = 0; i < created.size(); ++i)
        {
            Class* klass = created[i];
            if (done[i])
                continue;
            bool ready = true;
            if (klass->parent != nullptr)
                for (size_t j = 0; j < created.size(); ++j)
                    if (created[j] == klass->parent && !done[j])
                        ready = false;
            // Only embedded value types are waited for, as a reference field needs no more than
            // its own offset. A field of the class's own type is exempt, or the class would wait
            // for itself forever.
            for (const Field& field : klass->fields)
                for (size_t j = 0; j < created.size(); ++j)
                    if (!field.IsStatic() && created[j] == field.type->klass && created[j] != klass && created[j]->isValueType && !done[j])
                        ready = false;
            if (ready)
            {
                ComputeLayout(klass);
                done[i] = 1;
                changed = true;
            }
        }
    }
    // Generic instances and array classes made while resolving fields took
    // their arguments' layouts too early; in creation order, so an instance
    // comes after the instances it contains.
    for (Class* klass : state.classes)
        if (klass->isInflated)
        {
            // Without a parent to copy from, the layout code appends to what is there, so the old
            // offsets must go first.
            klass->referenceOffsets.clear();
            ComputeLayout(klass);
        }
    // After the instances, because an array's element may be one of them.
    for (Class* klass : state.classes)
        if (klass->kind == kTypeSZArray && klass->elementClass != nullptr)
        {
            klass->hasReferences = !klass->elementClass->isValueType || klass->elementClass->hasReferences;
            klass->needsScan = !klass->elementClass->isValueType || klass->elementClass->needsScan;
        }
    for (Class* klass : state.classes)
        klass->methodIndex.Build(klass);
}
}

// Puts itself at the front of a list that has no lock, so two registrars must not be constructed
// at the same time. The list keeps pointers to the registrar and its row, and both must still
// exist when resolution reads them.
ClassRegistrar::ClassRegistrar(const ClassDef* def) : m_Def(def), m_Next(s_Registered)
{
    s_Registered = this;
    // Only a lookup during static initialisation gets here after resolution.
    if (s_Resolved.load(std::memory_order_acquire))
        LogError(FormatString("Script class %s registered after the metadata was resolved; it is not visible",
            def->name != nullptr ? def->name : ""));
}

// Checks the flag again under the mutex, as another thread may have finished resolving while this
// one waited. Public functions call it before they lock; calling it with the mutex held could try
// to take the mutex twice.
void EnsureMetadata()
{
    if (s_Resolved.load(std::memory_order_acquire))
        return;
    MutexAutoLock lock(MetadataMutex());
    if (s_Resolved.load(std::memory_order_relaxed))
        return;
    ResolveAll();
    s_Resolved.store(true, std::memory_order_release);
}

// Loads nothing: it finds an assembly that some registered class named. The comparison is exact
// and includes the extension, as in "mscorlib.dll".
Assembly* AssemblyOpen(const char* fileName)
{
    EnsureMetadata();
    if (fileName == nullptr)
        return nullptr;
    MutexAutoLock lock(MetadataMutex());
    for (Assembly* assembly : State().assemblies)
        if (std::strcmp(assembly->image.name, fileName) == 0)
            return assembly;
    return nullptr;
}

Image* AssemblyGetImage(Assembly* assembly)
{
    return assembly != nullptr ? &assembly->image : nullptr;
}

Image* GetCorlib()
{
    EnsureMetadata();
    // Read without the mutex, since `corlib` is written only during the resolution.
    return State().corlib;
}

const char* ImageGetName(Image* image)
{
    return image != nullptr ? image->name : "";
}

// Finds only classes already in the table and never creates array classes or instances. A null
// image accepts the first match from whichever assembly, without the core library's precedence.
Class* ClassFromName(Image* image, const char* nameSpace, const char* name)
{
    EnsureMetadata();
    if (name == nullptr)
        return nullptr;
    // The full name built on the stack: a lookup allocates nothing.
    char buffer[512];
    size_t nsLength = nameSpace != nullptr ? std::strlen(nameSpace) : 0;
    size_t nameLength = std::strlen(name);
    // Room for the dot and one spare byte: namespace and name may have 510 characters together,
    // and anything longer is simply not found.
    if (nsLength + nameLength + 2 > sizeof(buffer))
        return nullptr;
    size_t length = 0;
    if (nsLength > 0)
    {
        std::memcpy(buffer, nameSpace, nsLength);
        buffer[nsLength] = '.';
        length = nsLength + 1;
    }
    std::memcpy(buffer + length, name, nameLength);
    length += nameLength;
    MutexAutoLock lock(MetadataMutex());
    auto range = State().byFullName.equal_range(std::string_view(buffer, length));
    for (auto it = range.first; it != range.second; ++it)
        if (image == nullptr || it->second->image == image)
            return it->second;
    return nullptr;
}

// Takes the full type syntax, so it may create the array class or instance it names. By-reference
// names and open parameters answer null, as neither is a class.
Class* ClassFromFullName(std::string_view fullName)
{
    const Type* type = TypeFromName(fullName);
    return type != nullptr && !type->byRef ? type->klass : nullptr;
}

const Type* TypeFromName(std::string_view typeName)
{
    EnsureMetadata();
    MutexAutoLock lock(MetadataMutex());
    return ResolveTypeLocked(typeName, nullptr);
}

// A class counts as a subclass of itself, and a null on either side answers false. Each class
// lists only the interfaces its own row declares, so the search repeats for every ancestor and
// goes into the interfaces' own bases.
bool ClassIsSubclassOf(const Class* klass, const Class* base, bool checkInterfaces)
{
    if (klass == nullptr || base == nullptr)
        return false;
    for (const Class* c = klass; c != nullptr; c = c->parent)
    {
        if (c == base)
            return true;
        if (checkInterfaces)
            for (const Class* i : c->interfaces)
                if (ClassIsSubclassOf(i, base, true))
                    return true;
    }
    return false;
}

// An attribute derived from the one asked for counts as a match; a null `attributeClass` matches
// nothing.
static bool AnyDerives(const MetaVector<Class*>& attributes, const Class* attributeClass)
{
    for (const Class* a : attributes)
        if (ClassIsSubclassOf(a, attributeClass, false))
            return true;
    return false;
}

bool ClassHasAttribute(const Class* klass, const Class* attributeClass)
{
    detail::EnsureAttributeRecords();
    return klass != nullptr && AnyDerives(klass->attributes, attributeClass);
}

bool FieldHasAttribute(const Field* field, const Class* attributeClass)
{
    detail::EnsureAttributeRecords();
    return field != nullptr && AnyDerives(field->attributes, attributeClass);
}

bool MethodHasAttribute(const Method* method, const Class* attributeClass)
{
    detail::EnsureAttributeRecords();
    return method != nullptr && AnyDerives(method->attributes, attributeClass);
}

// Size of the value without its object header: an instance size of 20 with a 16-byte header would
// leave 4. The class must not be null, and an instance size below the header's would wrap around,
// the result being unsigned.
size_t ClassGetValueSize(const Class* klass)
{
    return klass->instanceSize - kObjectHeaderSize;
}

size_t ClassGetElementSize(const Class* klass)
{
    if (klass == nullptr)
        return 0;
    // An array is a reference like any other: a list or array of arrays
    // holds pointers.
    return klass->isValueType ? ClassGetValueSize(klass) : sizeof(void*);
}

const char* AssemblyNameOfClass(const Class* klass)
{
    return klass != nullptr && klass->image != nullptr ? klass->image->name : "";
}

// Only one-dimensional arrays exist here; any other rank answers null.
Class* ArrayClassGet(Class* elementClass, int32_t rank)
{
    if (elementClass == nullptr || rank != 1)
        return nullptr;
    EnsureMetadata();
    MutexAutoLock lock(MetadataMutex());
    return ArrayClassLocked(elementClass);
}

// `args` must hold `argCount` non-null classes, because their names and sizes are read without a
// check.
Class* ClassInflate(Class* genericDefinition, const Class* const* args, int32_t argCount)
{
    if (genericDefinition == nullptr)
        return nullptr;
    EnsureMetadata();
    MutexAutoLock lock(MetadataMutex());
    return InflateLocked(genericDefinition, args, argCount);
}

Class* TypeGetClassOrElementClass(const Type* type)
{
    if (type == nullptr || type->klass == nullptr)
        return nullptr;
    // Goes down one level only: the type of N.A[][] gives the class N.A[].
    return type->kind == kTypeSZArray ? type->klass->elementClass : type->klass;
}

// The view points into the class record or a constant table, so nothing is copied and nothing
// needs freeing.
std::string_view TypeGetName(const Type* type)
{
    if (type == nullptr)
        return {};
    if (type->klass == nullptr)
    {
        if (type->kind == kTypeVar)
            return type->byRef ? kVarByRefNames[type->genericParam] : kVarNames[type->genericParam];
        return kVarArrayNames[type->genericParam];
    }
    const MetaString& name = type->byRef ? type->klass->byRefName : type->klass->fullName;
    return std::string_view(name.data(), name.size());
}

// The caller owns the copy and releases it with TypeNameFree, which uses the matching allocator
// label.
char* TypeNameNew(const Type* type)
{
    if (type == nullptr)
        return nullptr;
    std::string_view name = TypeGetName(type);
    char* copy = static_cast<char*>(KEMRA_MALLOC(kMemMono, name.size() + 1));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    return copy;
}

void TypeNameFree(char* name)
{
    if (name != nullptr)
        KEMRA_FREE(kMemMono, name);
}

// Searches only the fields the class itself declares, not those of its bases.
Field* ClassGetFieldByName(Class* klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    for (Field& field : klass->fields)
        if (std::strcmp(field.name, name) == 0)
            return &field;
    return nullptr;
}

// The filters of a lookup past the name, which the index has matched.
static bool PassesLookup(const Method& method, int32_t paramCount, int32_t flags)
{
    // -1 accepts any number of parameters.
    if (paramCount != -1 && method.ParamCount() != paramCount)
        return false;
    if ((method.flags & kMethodGeneric) && !(method.flags & kMethodInstantiated))
        return false;
    if ((flags & kLookupInstanceOnly) && method.IsStatic())
        return false;
    if ((flags & kLookupStaticOnly) && !method.IsStatic())
        return false;
    if ((flags & kLookupNoParameters) && method.ParamCount() != 0)
        return false;
    return true;
}

uint32_t MethodNameHash(const char* name)
{
    return MethodNameIndex::NameHash(name);
}

const Method* ClassGetMethod(const Class* klass, const char* name, int32_t paramCount, int32_t flags)
{
    if (name == nullptr || klass == nullptr)
        return nullptr;
    return ClassGetMethodHashed(klass, name, MethodNameIndex::NameHash(name), paramCount, flags);
}

// `hash` must be the MethodNameHash of the same `name`, since the index is searched with both; a
// caller that repeats a lookup can compute it once. The first candidate to pass the filters wins,
// so a class's own method is preferred to one of its bases.
const Method* ClassGetMethodHashed(const Class* klass, const char* name, uint32_t hash, int32_t paramCount,
    int32_t flags)
{
    if (name == nullptr || klass == nullptr)
        return nullptr;
    int32_t count = 0;
    const Method* const* candidates = klass->methodIndex.Find(name, hash, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const Method& method = *candidates[i];
        // The class's own methods come first; the rest belong to its bases.
        if ((flags & kLookupDeclaredOnly) && method.klass != klass)
            break;
        if (PassesLookup(method, paramCount, flags))
            return &method;
    }
    return nullptr;
}

const Method* MethodGetVirtual(Object* object, const Method* method)
{
    if (object == nullptr || method == nullptr || !(method->flags & kMethodVirtual))
        return method;
    // Starts at the object's own class, so the most derived override is found first, and stops at
    // the class that declares `method`. When that class is not among the ancestors, the whole
    // chain is searched.
    for (const Class* c = object->m_Class; c != nullptr && c != method->klass; c = c->parent)
        for (const Method& candidate : c->methods)
            if ((candidate.flags & kMethodVirtual) && std::strcmp(candidate.name, method->name) == 0 &&
                candidate.params == method->params)
                return &candidate;
    return method;
}

std::string ClassGetAssemblyQualifiedName(const Class* klass)
{
    if (klass == nullptr)
        return std::string();
    std::string assembly = klass->image != nullptr && klass->image->name != nullptr ? klass->image->name : "";
    const std::string suffix = ".dll";
    // The length test comes first so that the subtraction cannot go below zero for names shorter
    // than the suffix. "Game.dll" becomes "Game"; other names stay whole.
    if (assembly.size() >= suffix.size() && assembly.compare(assembly.size() - suffix.size(), suffix.size(), suffix) == 0)
        assembly.resize(assembly.size() - suffix.size());
    return std::string(klass->fullName.c_str()) + ", " + assembly + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

// Gives text such as "N.A:Run(System.Int32,System.String)"; the parameter types tell overloads
// apart.
std::string MethodGetFullName(const Method* method)
{
    if (method == nullptr)
        return std::string();
    std::string text(method->klass->fullName.c_str());
    text += ":";
    text += method->name;
    text += "(";
    for (size_t i = 0; i < method->params.size(); ++i)
    {
        if (i > 0)
            text += ",";
        text += TypeGetName(method->params[i]);
    }
    text += ")";
    return text;
}

// Visits a copy of the list with the mutex released, so `visit` may call lookups or create classes
// without locking twice or disturbing the loop. Classes added after the copy are not visited in
// this call.
void ForEachClass(void (*visit)(Class* klass, void* user), void* user)
{
    EnsureMetadata();
    MetaVector<Class*> classes;
    {
        MutexAutoLock lock(MetadataMutex());
        classes = State().classes;
    }
    for (Class* klass : classes)
        visit(klass, user);
}
}
