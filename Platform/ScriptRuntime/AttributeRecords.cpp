/*
 * Attaches attribute records to classes, members, parameters, properties and assemblies, and
 * builds the attribute objects from them on request. Registrars link their tables and rules into
 * lists during static initialisation; the first query applies them once, under a mutex, through
 * EnsureAttributeRecords. After that the elements stay fixed and are read without the lock.
 * GetAttributeSet runs the script constructors on first use and caches the resulting array in the
 * element, and the OfKind queries filter that array, walking up base classes when inheritance is
 * asked for.
 */
#include "Platform/ScriptRuntime/AttributeRecords.h"

#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
// The attributes of one target. Index i means the same attribute in records, in kinds and in the
// built set, so the lists must grow together. Records and kinds are filled while the tables are
// applied and do not change later, which keeps pointers into them valid.
struct AttributeElement
{
    MetaVector<AttributeRecord> records;
    MetaVector<Class*> kinds;  // one per record
    // A strong handle of the built set; 0 until the first request installs one.
    mutable std::atomic<GCHandle> set{kNoGCHandle};
};

namespace
{
// Zero-initialised, so registrars may run in any order of static initialisation.
AttributeTableRegistrar* s_Tables;
// Pushed at the front by each registrar's constructor, like s_Tables.
AttributeMethodRuleRegistrar* s_MethodRules;
// Set after ApplyTables has finished; a reader that sees true may use the elements without
// RecordsMutex.
std::atomic<bool> s_Applied{false};

// A local static, so the mutex is constructed on first use, whatever the order of static
// initialisation.
Mutex& RecordsMutex()
{
    static Mutex mutex;
    return mutex;
}

// Elements that metadata has no record for: the assembly, parameters, properties.
struct SideEntry
{
    // The image for an assembly, the method for a parameter, the declaring class for a property.
    const void* owner;
    // The parameter's position, or -1 for an assembly or a property.
    int32_t index;
    // The property's name; empty for an assembly or a parameter.
    MetaString name;
    AttributeElement* element;
};

struct RecordsState
{
    MetaVector<SideEntry> side;
    // Addresses of the registered rows, not copies, so the tables must outlive this list.
    MetaVector<const AttributeRow*> applied;
};

// Allocated on first use and not deleted, so it remains usable while other static objects are
// destroyed.
RecordsState& State()
{
    static RecordsState* state = KEMRA_NEW(RecordsState, kMemMono)();
    return *state;
}

AttributeElement* NewElement()
{
    return KEMRA_NEW(AttributeElement, kMemMono)();
}

// Finds an element by owner, index and name in a linear search; a null name matches an entry
// stored with an empty one. The queries pass `create` as false, because they run without the lock
// and must not grow the list.
AttributeElement* SideElement(const void* owner, int32_t index, const char* name, bool create)
{
    for (SideEntry& entry : State().side)
        if (entry.owner == owner && entry.index == index &&
            (name == nullptr ? entry.name.empty() : entry.name == name))
            return entry.element;
    if (!create)
        return nullptr;
    SideEntry entry{owner, index, MetaString(name != nullptr ? name : ""), NewElement()};
    State().side.push_back(entry);
    return entry.element;
}

// Creates the element on first need, so a class or member without attributes keeps a null pointer,
// which the queries read as no records.
AttributeElement*& ElementSlot(AttributeElement*& slot)
{
    if (slot == nullptr)
        slot = NewElement();
    return slot;
}

// The one place that appends to either list, which keeps them equally long.
void AddRecord(AttributeElement* element, const AttributeRecord& record, Class* kind)
{
    element->records.push_back(record);
    element->kinds.push_back(kind);
}

// The presence lists become records without arguments, first in their element.
void AddPresenceRecords(AttributeElement*& slot, const MetaVector<Class*>& presence)
{
    for (Class* kind : presence)
        AddRecord(ElementSlot(slot), Record(kind->fullName.c_str()), kind);
}

void VisitClassPresence(Class* klass, void*)
{
    AddPresenceRecords(klass->customAttributes, klass->attributes);
    for (Field& field : klass->fields)
        AddPresenceRecords(field.customAttributes, field.attributes);
    for (Method& method : klass->methods)
        AddPresenceRecords(method.customAttributes, method.attributes);
}

// Compares the comma-separated type names with the parameters in order, and both must end
// together. Names are compared exactly, so a space after a comma prevents a match; an empty list
// matches a method without parameters.
bool ParametersMatch(const Method& method, std::string_view list)
{
    int32_t index = 0;
    while (!list.empty())
    {
        const size_t comma = list.find(',');
        const std::string_view part = list.substr(0, comma);
        if (index >= method.ParamCount() || TypeGetName(method.params[index]) != part)
            return false;
        ++index;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return index == method.ParamCount();
}

// Accepts a bare name, which gives the first method so named, or a name with a parameter list that
// selects one overload. For "F(A,B)" the parentheses are at 1 and 5, so 5 - 1 - 1 = 3 characters,
// "A,B", go to ParametersMatch.
Method* FindMethod(Class* klass, const char* member)
{
    const std::string_view text(member);
    const size_t open = text.find('(');
    const std::string_view name = text.substr(0, open);
    for (Method& method : klass->methods)
    {
        if (name != method.name)
            continue;
        if (open == std::string_view::npos)
            return &method;
        const size_t close = text.rfind(')');
        if (close != std::string_view::npos && close > open && ParametersMatch(method, text.substr(open + 1, close - open - 1)))
            return &method;
    }
    return nullptr;
}

// Properties are recognised here by their accessor methods: either get_ or set_ before the name is
// enough.
bool HasAccessor(Class* klass, const char* property)
{
    const std::string getter = std::string("get_") + property;
    const std::string setter = std::string("set_") + property;
    for (const Method& method : klass->methods)
        if (getter == method.name || setter == method.name)
            return true;
    return false;
}

// The element a row names, created on demand; null when it does not exist.
// `presence` receives the metadata list that presence queries read.
AttributeElement* ResolveRow(const AttributeRow& row, MetaVector<Class*>*& presence)
{
    // Stays null for assemblies, parameters and properties, whose elements live in the side list
    // and have no presence list.
    presence = nullptr;
    if (row.target == kAttributeOnAssembly)
    {
        Assembly* assembly = AssemblyOpen(row.owner);
        // Keyed by the image rather than the assembly, since GetAssemblyAttributes looks it up by
        // image.
        return assembly != nullptr ? SideElement(AssemblyGetImage(assembly), -1, nullptr, true) : nullptr;
    }
    Class* klass = ClassFromFullName(row.owner != nullptr ? row.owner : "");
    if (klass == nullptr)
        return nullptr;
    switch (row.target)
    {
        case kAttributeOnClass:
            presence = &klass->attributes;
            return ElementSlot(klass->customAttributes);
        case kAttributeOnField:
        {
            Field* field = ClassGetFieldByName(klass, row.member);
            if (field == nullptr)
                return nullptr;
            presence = &field->attributes;
            return ElementSlot(field->customAttributes);
        }
        case kAttributeOnMethod:
        {
            Method* method = row.member != nullptr ? FindMethod(klass, row.member) : nullptr;
            if (method == nullptr)
                return nullptr;
            presence = &method->attributes;
            return ElementSlot(method->customAttributes);
        }
        case kAttributeOnParameter:
        {
            Method* method = row.member != nullptr ? FindMethod(klass, row.member) : nullptr;
            // The range check comes before the side element is created, so a wrong position leaves
            // no entry behind.
            if (method == nullptr || row.parameter < 0 || row.parameter >= method->ParamCount())
                return nullptr;
            return SideElement(method, row.parameter, nullptr, true);
        }
        case kAttributeOnProperty:
            if (row.member == nullptr || !HasAccessor(klass, row.member))
                return nullptr;
            return SideElement(klass, -1, row.member, true);
        default:
            return nullptr;
    }
}

// Resolves the record's attribute class and logs when the name is unknown or does not derive from
// System.Attribute. Null tells the caller to skip the record.
Class* RecordKind(const AttributeRecord& record, const char* owner)
{
    Class* kind = ClassFromFullName(record.kind != nullptr ? record.kind : "");
    Class* attributeBase = ClassFromFullName("System.Attribute");
    if (kind == nullptr || attributeBase == nullptr || !ClassIsSubclassOf(kind, attributeBase, false))
    {
        LogError(FormatString("Attribute record on %s names '%s', which is no attribute class",
            owner != nullptr ? owner : "", record.kind != nullptr ? record.kind : ""));
        return nullptr;
    }
    return kind;
}

void ApplyRow(const AttributeRow& row)
{
    // The kind is checked before the row is resolved, so a record with a bad kind does not create
    // an empty element.
    Class* kind = RecordKind(row.record, row.owner);
    if (kind == nullptr)
        return;
    MetaVector<Class*>* presence = nullptr;
    AttributeElement* element = ResolveRow(row, presence);
    // A row whose target does not exist is skipped without a log entry; AttributeRowIsApplied then
    // answers false for it.
    if (element == nullptr)
        return;
    AddRecord(element, row.record, kind);
    if (presence != nullptr)
        presence->push_back(kind);
    State().applied.push_back(&row);
}

// Adds the rule's record to each method of the class that the rule's predicate accepts.
// ForEachClass calls it once per class, with the registrar as `user`.
void ApplyMethodRule(Class* klass, void* user)
{
    const AttributeMethodRuleRegistrar& rule = *static_cast<const AttributeMethodRuleRegistrar*>(user);
    Class* kind = nullptr;
    for (Method& method : klass->methods)
    {
        if (!rule.m_Applies(method))
            continue;
        // Resolved at the first matching method, so a class without a match costs no lookup and
        // logs nothing. A bad kind ends the work for this class.
        if (kind == nullptr && (kind = RecordKind(rule.m_Record, klass->fullName.c_str())) == nullptr)
            return;
        AddRecord(ElementSlot(method.customAttributes), rule.m_Record, kind);
        method.attributes.push_back(kind);
    }
}

void ApplyTables()
{
    // Must run before the rows and rules: they append their kinds to the same presence lists, and
    // a later visit would add those kinds a second time as records without arguments.
    ForEachClass(&VisitClassPresence, nullptr);
    // The list is newest first; registration order gives declaration order.
    MetaVector<AttributeTableRegistrar*> tables;
    for (AttributeTableRegistrar* table = s_Tables; table != nullptr; table = table->m_Next)
        tables.push_back(table);
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        for (size_t i = 0; i < (*it)->m_Count; ++i)
            ApplyRow((*it)->m_Rows[i]);
    // Rules come after the tables, so their records follow the table records of a method.
    for (AttributeMethodRuleRegistrar* rule = s_MethodRules; rule != nullptr; rule = rule->m_Next)
        ForEachClass(&ApplyMethodRule, rule);
}

// ---- Building a set ----

// Storage for one argument while a constructor or setter runs.
struct ArgumentSlot
{
    // Holds one value at a time; ArgumentPointer hands out the address of this storage for a
    // value, so the slot must outlive the call that reads it.
    union
    {
        int32_t int32;
        bool boolean;
        double real;
        float single;
    };
    Object* reference;
    // Chooses between passing the object pointer itself and passing the address of the stored
    // value.
    bool isReference;
};

// Tells whether a recorded value may be passed to a parameter of this type. An integer also fits
// an enum parameter, a double also fits a float, and an enum value fits its own type, named by the
// value's text, or a plain Int32.
bool ParameterAccepts(const Type* type, const AttributeValue& value)
{
    const Class* klass = type->klass;
    const std::string_view name = TypeGetName(type);
    switch (value.kind)
    {
        case kAttributeValueString:
            return name == "System.String" || name == "System.Object";
        case kAttributeValueInt32:
            return name == "System.Int32" || (klass != nullptr && klass->isEnum);
        case kAttributeValueBool:
            return name == "System.Boolean";
        case kAttributeValueDouble:
            return name == "System.Double" || name == "System.Single";
        case kAttributeValueType:
            return name == "System.Type";
        case kAttributeValueEnum:
            return name == value.text || name == "System.Int32";
        case kAttributeValueNull:
            // Null fits reference types; a type without a class is treated as one.
            return klass == nullptr || !klass->isValueType;
    }
    return false;
}

// Converts a recorded value into the form the target type expects. `target` affects floating-point
// values only, where it decides the width.
ArgumentSlot MakeArgument(const AttributeValue& value, const Type* target)
{
    ArgumentSlot slot{};
    // Clears the widest member, so the bytes beyond a narrower value start at zero.
    slot.real = 0.0;
    switch (value.kind)
    {
        case kAttributeValueString:
            slot.reference = StringNew(value.text != nullptr ? value.text : "");
            slot.isReference = true;
            break;
        case kAttributeValueType:
            slot.reference = ClassGetReflectionType(ClassFromFullName(value.text != nullptr ? value.text : ""));
            slot.isReference = true;
            break;
        case kAttributeValueNull:
            // The reference keeps the null from the slot's initialisation.
            slot.isReference = true;
            break;
        case kAttributeValueBool:
            slot.boolean = value.integer != 0;
            break;
        case kAttributeValueDouble:
            // A float target reads four bytes, so the value is narrowed first; the leading bytes
            // of a double would read as a different number.
            if (target != nullptr && TypeGetName(target) == "System.Single")
                slot.single = static_cast<float>(value.real);
            else
                slot.real = value.real;
            break;
        default:
            slot.int32 = static_cast<int32_t>(value.integer);
            break;
    }
    return slot;
}

void* ArgumentPointer(ArgumentSlot& slot)
{
    return slot.isReference ? static_cast<void*>(slot.reference) : static_cast<void*>(&slot.int32);
}

// Takes the first constructor, in declaration order, with the same number of parameters and an
// acceptable type in each position. It does not rank overloads, so where several fit, their order
// decides.
const Method* FindConstructor(const Class* kind, const AttributeRecord& record)
{
    for (const Method& method : kind->methods)
    {
        if (std::strcmp(method.name, ".ctor") != 0 || method.ParamCount() != record.argumentCount)
            continue;
        bool accepts = true;
        for (int32_t i = 0; i < record.argumentCount && accepts; ++i)
            accepts = ParameterAccepts(method.params[i], record.arguments[i]);
        if (accepts)
            return &method;
    }
    return nullptr;
}

// Starts at the class itself and climbs, so a field in a derived class hides one of the same name
// in a base.
Field* FindFieldInHierarchy(Class* klass, const char* name)
{
    for (Class* c = klass; c != nullptr; c = c->parent)
        if (Field* field = ClassGetFieldByName(c, name))
            return field;
    return nullptr;
}

// Tries an instance field first, then a property setter. False means that the setter threw; a name
// that matches neither is logged and answers true, so the remaining settings are still applied.
bool ApplySetting(Object* instance, Class* kind, const AttributeSetting& setting, Object** exception)
{
    if (Field* field = FindFieldInHierarchy(kind, setting.name); field != nullptr && !field->IsStatic())
    {
        ArgumentSlot slot = MakeArgument(setting.value, field->type);
        char* address = reinterpret_cast<char*>(instance) + field->offset;
        if (slot.isReference)
            std::memcpy(address, &slot.reference, sizeof(Object*));
        else
            std::memcpy(address, &slot.int32, ClassGetElementSize(field->type->klass));
        return true;
    }
    const std::string setterName = std::string("set_") + setting.name;
    const Method* setter = ClassGetMethod(kind, setterName.c_str(), 1, kLookupInstanceOnly);
    if (setter == nullptr)
    {
        LogError(FormatString("Attribute %s has no field or property '%s' for a record's setting", kind->fullName.c_str(),
            setting.name));
        return true;
    }
    ArgumentSlot slot = MakeArgument(setting.value, setter->params[0]);
    void* args[1] = {ArgumentPointer(slot)};
    RuntimeInvoke(setter, instance, args, 1, nullptr, exception);
    return exception == nullptr || *exception == nullptr;
}

// Runs the record's constructor with its arguments, then its settings.
bool InitializeInstance(Object* instance, Class* kind, const AttributeRecord& record, Object** exception)
{
    // `exception` must not be null here, as it is read after the call; GetAttributeSet guarantees
    // that by substituting a local.
    if (const Method* constructor = FindConstructor(kind, record))
    {
        // The slots must stay alive until the invoke returns, because args points into them. Both
        // arrays are fixed in size, so a record may have at most kAttributeMaxArguments arguments.
        ArgumentSlot slots[kAttributeMaxArguments] = {};
        void* args[kAttributeMaxArguments] = {};
        for (int32_t i = 0; i < record.argumentCount; ++i)
        {
            slots[i] = MakeArgument(record.arguments[i], constructor->params[i]);
            args[i] = ArgumentPointer(slots[i]);
        }
        RuntimeInvoke(constructor, instance, args, record.argumentCount, nullptr, exception);
        if (*exception != nullptr)
            return false;
    }
    else if (record.argumentCount > 0)
    {
        LogError(FormatString("Attribute %s has no constructor for the %d arguments of a record", kind->fullName.c_str(),
            record.argumentCount));
    }
    for (int32_t i = 0; i < record.settingCount; ++i)
        if (!ApplySetting(instance, kind, record.settings[i], exception))
            return false;
    return true;
}

// Creates one object per record, in record order, which is what lets callers index the array
// together with kinds. An exception in a constructor or setter gives up the whole set and returns
// null.
Array* BuildSet(const AttributeElement& element, Object** exception)
{
    Array* set = ArrayNew(ClassFromFullName("System.Attribute"), (int64_t)element.records.size());
    if (set == nullptr)
        return nullptr;
    // Every instance exists before any constructor runs, as the initialiser
    // receives them all at once.
    for (size_t i = 0; i < element.records.size(); ++i)
        ArraySetObject(set, i, NewObject(element.kinds[i]));
    for (size_t i = 0; i < element.records.size(); ++i)
        if (!InitializeInstance(ArrayGetObject(set, i), element.kinds[i], element.records[i], exception))
            return nullptr;
    return set;
}

// Matches the exact class; a derived kind does not count as its base.
bool ContainsKind(const MetaVector<Class*>& kinds, const Class* kind)
{
    for (const Class* k : kinds)
        if (k == kind)
            return true;
    return false;
}
}

// Runs during static initialisation and keeps the address of the rows, so it only links itself in.
// Rows linked after the tables were applied are not picked up, hence the log entry.
AttributeTableRegistrar::AttributeTableRegistrar(const AttributeRow* rows, size_t count)
    : m_Rows(rows), m_Count(count), m_Next(s_Tables)
{
    s_Tables = this;
    if (s_Applied.load(std::memory_order_acquire))
        LogError("An attribute table was registered after the tables were applied; its records are not visible");
}

AttributeMethodRuleRegistrar::AttributeMethodRuleRegistrar(const AttributeRecord& record,
    bool (*applies)(const Method& method))
    : m_Record(record), m_Applies(applies), m_Next(s_MethodRules)
{
    s_MethodRules = this;
    if (s_Applied.load(std::memory_order_acquire))
        LogError("An attribute rule was registered after the tables were applied; its records are not visible");
}

namespace detail
{
// Double-checked: the acquire load is the fast path and pairs with the release store below, which
// publishes the finished elements. Nothing called from ApplyTables, a rule's predicate included,
// may query attributes, because the flag is still false and the mutex is held.
void EnsureAttributeRecords()
{
    if (s_Applied.load(std::memory_order_acquire))
        return;
    // ApplyTables looks up classes by name, so metadata must be loaded first; this happens before
    // RecordsMutex is taken.
    EnsureMetadata();
    MutexAutoLock lock(RecordsMutex());
    // Another thread may have applied the tables while this one waited. The mutex already orders
    // the memory, so a relaxed load is enough.
    if (s_Applied.load(std::memory_order_relaxed))
        return;
    ApplyTables();
    s_Applied.store(true, std::memory_order_release);
}
}

// Like the other element getters, applies the tables first and answers null for a null argument or
// a target without records. The functions that take an element treat null as an empty one.
const AttributeElement* GetAssemblyAttributes(const Image* image)
{
    detail::EnsureAttributeRecords();
    return image != nullptr ? SideElement(image, -1, nullptr, false) : nullptr;
}

const AttributeElement* GetClassAttributes(const Class* klass)
{
    detail::EnsureAttributeRecords();
    return klass != nullptr ? klass->customAttributes : nullptr;
}

const AttributeElement* GetFieldAttributes(const Field* field)
{
    detail::EnsureAttributeRecords();
    return field != nullptr ? field->customAttributes : nullptr;
}

const AttributeElement* GetMethodAttributes(const Method* method)
{
    detail::EnsureAttributeRecords();
    return method != nullptr ? method->customAttributes : nullptr;
}

const AttributeElement* GetParameterAttributes(const Method* method, int32_t parameter)
{
    detail::EnsureAttributeRecords();
    return method != nullptr ? SideElement(method, parameter, nullptr, false) : nullptr;
}

const AttributeElement* GetPropertyAttributes(const Class* klass, const char* property)
{
    detail::EnsureAttributeRecords();
    return klass != nullptr && property != nullptr ? SideElement(klass, -1, property, false) : nullptr;
}

int32_t AttributeRecordCount(const AttributeElement* element)
{
    return element != nullptr ? (int32_t)element->records.size() : 0;
}

// The pointer leads into the element's own list and stays valid because the records no longer
// change.
const AttributeRecord* AttributeRecordAt(const AttributeElement* element, int32_t index)
{
    if (element == nullptr || index < 0 || index >= AttributeRecordCount(element))
        return nullptr;
    return &element->records[(size_t)index];
}

Class* AttributeKindAt(const AttributeElement* element, int32_t index)
{
    if (element == nullptr || index < 0 || index >= AttributeRecordCount(element))
        return nullptr;
    return element->kinds[(size_t)index];
}

// Works from the kinds alone, so no attribute object is built and no script code runs. Asking for
// a base attribute class also finds the kinds derived from it.
bool ElementHasAttribute(const AttributeElement* element, const Class* kind)
{
    if (element == nullptr || kind == nullptr)
        return false;
    for (const Class* k : element->kinds)
        if (ClassIsSubclassOf(k, kind, false))
            return true;
    return false;
}

// Returns the same array, and so the same attribute objects, on each call once a set is installed.
// Callers share it and should not modify it. A null element gets a new empty array, and a null
// result means that building failed.
Array* GetAttributeSet(const AttributeElement* element, Object** exception)
{
    // Callers may pass no exception pointer, but InitializeInstance reads through it, so a local
    // takes its place.
    Object* ignored = nullptr;
    if (exception == nullptr)
        exception = &ignored;
    *exception = nullptr;
    if (element == nullptr)
        return ArrayNew(ClassFromFullName("System.Attribute"), 0);
    // An installed handle is not replaced or freed afterwards, so its target can be read without a
    // lock.
    if (GCHandle installed = element->set.load(std::memory_order_acquire))
        return static_cast<Array*>(GCHandleGetTarget(installed));
    // Runs script constructors with no lock held, so two threads may each build a set; the
    // exchange below settles which one is kept. A failed build installs nothing, and the next call
    // tries again.
    Array* built = BuildSet(*element, exception);
    if (built == nullptr)
        return nullptr;
    GCHandle handle = GCHandleNew(built);
    GCHandle expected = kNoGCHandle;
    // On failure `expected` receives the handle that the other thread installed.
    if (!element->set.compare_exchange_strong(expected, handle, std::memory_order_acq_rel))
    {
        // Another thread installed its set first: answer that one, drop ours.
        GCHandleFree(handle);
        return static_cast<Array*>(GCHandleGetTarget(expected));
    }
    return built;
}

// Appends the matching objects to `out` without clearing it; a null `kind` takes them all. False
// means that the set could not be built, in which case nothing is appended.
bool GetAttributesOfKind(const AttributeElement* element, const Class* kind, MetaVector<Object*>& out,
    Object** exception)
{
    if (element == nullptr)
        return true;
    Array* set = GetAttributeSet(element, exception);
    if (set == nullptr)
        return false;
    for (size_t i = 0; i < element->kinds.size(); ++i)
        if (kind == nullptr || ClassIsSubclassOf(element->kinds[i], kind, false))
            out.push_back(ArrayGetObject(set, i));
    return true;
}

namespace
{
// Appends the element's records of `kind` to `out`; for a base's element
// (`own` false) only the kinds declared inherited, and a kind that does not
// allow several records only while the nearer elements have none of it.
bool TakeRecordsOfKind(const AttributeElement* element, const Class* kind, bool own, MetaVector<Class*>& kindsTaken,
    MetaVector<Object*>& out, Object** exception)
{
    if (element == nullptr)
        return true;
    Array* set = GetAttributeSet(element, exception);
    if (set == nullptr)
        return false;
    // Collected apart from kindsTaken and merged after the loop, so that records of one kind on
    // the same element do not exclude each other; only nearer elements count.
    MetaVector<Class*> kindsHere;
    for (size_t i = 0; i < element->kinds.size(); ++i)
    {
        Class* recordKind = element->kinds[i];
        if (kind != nullptr && !ClassIsSubclassOf(recordKind, kind, false))
            continue;
        if (!own)
        {
            const AttributeUsage usage = GetAttributeUsage(recordKind);
            // If the derived class has a kind that is not AllowMultiple, the same kind on its base
            // is skipped; with AllowMultiple both are returned.
            if (!usage.inherited || (!usage.allowMultiple && ContainsKind(kindsTaken, recordKind)))
                continue;
        }
        out.push_back(ArrayGetObject(set, i));
        kindsHere.push_back(recordKind);
    }
    kindsTaken.insert(kindsTaken.end(), kindsHere.begin(), kindsHere.end());
    return true;
}

// The virtual method of `klass` itself that `method` overrides or is, or null.
const Method* DeclaredVirtual(const Class* klass, const Method* method)
{
    // Matches by name and parameter types; the return type is not compared.
    for (const Method& candidate : klass->methods)
        if ((candidate.flags & kMethodVirtual) && std::strcmp(candidate.name, method->name) == 0 &&
            candidate.params == method->params)
            return &candidate;
    return nullptr;
}
}

// Walks from the class towards the root, so nearer attributes come first in `out`; without
// `inherit` the walk ends after the class itself. When a set fails to build it returns false, and
// `out` may already hold objects from nearer classes.
bool GetClassAttributesOfKind(const Class* klass, const Class* kind, bool inherit, MetaVector<Object*>& out,
    Object** exception)
{
    MetaVector<Class*> kindsTaken;
    for (const Class* c = klass; c != nullptr; c = inherit ? c->parent : nullptr)
        if (!TakeRecordsOfKind(GetClassAttributes(c), kind, c == klass, kindsTaken, out, exception))
            return false;
    return true;
}

bool GetMethodAttributesOfKind(const Method* method, const Class* kind, bool inherit, MetaVector<Object*>& out,
    Object** exception)
{
    MetaVector<Class*> kindsTaken;
    if (!TakeRecordsOfKind(GetMethodAttributes(method), kind, true, kindsTaken, out, exception))
        return false;
    // A method that is not virtual overrides nothing, so there are no base declarations to look
    // at.
    if (!inherit || !(method->flags & kMethodVirtual))
        return true;
    // Goes on to the root past classes that do not declare the method, since an override may skip
    // levels.
    for (const Class* c = method->klass->parent; c != nullptr; c = c->parent)
        if (const Method* base = DeclaredVirtual(c, method))
            if (!TakeRecordsOfKind(GetMethodAttributes(base), kind, false, kindsTaken, out, exception))
                return false;
    return true;
}

AttributeUsage GetAttributeUsage(const Class* kind)
{
    // Valid on everything, single, inherited: the declaration's defaults.
    AttributeUsage usage{32767, false, true};
    // The nearest class with a usage record decides everything: a setting missing there keeps the
    // default above and is not taken from a class further up. A record with first argument 4 and
    // AllowMultiple true yields {4, true, true}.
    for (const Class* c = kind; c != nullptr; c = c->parent)
    {
        const AttributeElement* element = GetClassAttributes(c);
        for (int32_t i = 0; i < AttributeRecordCount(element); ++i)
        {
            const AttributeRecord& record = element->records[(size_t)i];
            if (element->kinds[(size_t)i]->fullName != "System.AttributeUsageAttribute")
                continue;
            if (record.argumentCount > 0)
                usage.validOn = (int32_t)record.arguments[0].integer;
            for (int32_t s = 0; s < record.settingCount; ++s)
            {
                if (std::strcmp(record.settings[s].name, "AllowMultiple") == 0)
                    usage.allowMultiple = record.settings[s].value.integer != 0;
                else if (std::strcmp(record.settings[s].name, "Inherited") == 0)
                    usage.inherited = record.settings[s].value.integer != 0;
            }
            return usage;
        }
    }
    return usage;
}

// Compares addresses, so the row must be the registered one and not a copy. False means that its
// attribute class or its target was not found.
bool AttributeRowIsApplied(const AttributeRow* row)
{
    detail::EnsureAttributeRecords();
    for (const AttributeRow* applied : State().applied)
        if (applied == row)
            return true;
    return false;
}

// Visits the registered rows whether or not they could be applied, and does not trigger applying
// them. Tables come newest first, the reverse of the order in which ApplyTables processes them,
// while the rows within a table keep their order.
void ForEachAttributeRow(void (*visit)(const AttributeRow& row, void* user), void* user)
{
    for (AttributeTableRegistrar* table = s_Tables; table != nullptr; table = table->m_Next)
        for (size_t i = 0; i < table->m_Count; ++i)
            visit(table->m_Rows[i], user);
}
}
