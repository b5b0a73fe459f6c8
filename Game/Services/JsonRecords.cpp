/*
 * Builds typed record objects from the tables of a parsed JSON list and registers both record
 * classes with the script runtime. FromList has ForEach walk the list; CastToTable checks each
 * element, and New allocates a record whose Construct copies the values out as text through
 * TextAt. An exception at one element leaves the walk at once, so a caller gets a list for the
 * whole input or none.
 */
#include "Game/Services/JsonRecords.h"

#include <functional>

#include "Game/ScriptCalls.h"
#include "Platform/ScriptRuntime/StringFormat.h"

namespace
{
constexpr const char* kListPrefix = "List`1";

// Resolved by name on first use and then kept, so CastToTable can compare class pointers cheaply.
covane::Class* TableClass()
{
    static covane::Class* klass = covane::ClassFromFullName(JsonTable::kScriptTypeName);
    return klass;
}

// The value under `key`, null when the table has none.
covane::Object* ValueAt(covane::DictionaryObject* table, const char* key)
{
    if (table == nullptr)
        Game::RaiseNullReference();
    // The lookup takes the key's address, and the key is itself a reference, so the string needs a
    // local variable to point at.
    covane::String* name = covane::StringNew(key);
    const int32_t index = covane::DictionaryFind(table, &name);
    // A negative index means the key is absent. A key stored with a null value also gives null, so
    // callers cannot tell the two apart here; Has can.
    return index < 0 ? nullptr : covane::ArrayGetObject(table->_values, static_cast<size_t>(index));
}

// True also for a key whose value is null. It has no null check of its own: Construct calls it
// after TextAt has already raised for a null table.
bool Has(covane::DictionaryObject* table, const char* key)
{
    covane::String* name = covane::StringNew(key);
    return covane::DictionaryFind(table, &name) >= 0;
}

// The value's ToString: a missing value is the script's null reference.
covane::String* TextAt(covane::DictionaryObject* table, const char* key)
{
    covane::Object* value = ValueAt(table, key);
    if (value == nullptr)
        Game::RaiseNullReference();
    // Numbers and booleans turn into text here, so an integer 12 is stored as "12".
    return covane::StringNew(covane::ObjectToDisplayText(value).c_str());
}

// The position in `values` is the placeholder number: the first value fills {0}, the second {1}.
covane::String* Format(const char* format, std::initializer_list<covane::String*> values)
{
    covane::Array* args = covane::ArrayNew(covane::ClassFromFullName("System.Object"), static_cast<int64_t>(values.size()));
    size_t i = 0;
    for (covane::String* value : values)
        covane::ArraySetObject(args, i++, value);
    return covane::StringFormat(covane::StringNew(format), args);
}

// The class must match exactly. A null element raises too, although an ordinary script cast would
// let null through.
JsonTable* CastToTable(covane::Object* element)
{
    if (element == nullptr || covane::ObjectGetClass(element) != TableClass())
        covane::RaiseNew("System", "InvalidCastException", "Specified cast is not valid.");
    return static_cast<JsonTable*>(element);
}

// Looks only at the start of the class name, so a List of any element type takes the indexed path
// in ForEach.
bool IsScriptList(covane::Object* list)
{
    const char* name = covane::ObjectGetClass(list)->name;
    return std::string_view(name).starts_with(kListPrefix);
}

// Finds a method without parameters on the target's runtime class, which lets ForEach drive an
// enumerator whose type is not known here.
covane::Object* Call(covane::Object* target, const char* name)
{
    const covane::Method* method = covane::ClassGetMethod(covane::ObjectGetClass(target), name, 0);
    if (method == nullptr)
        covane::RaiseNew("System", "MissingMethodException", name);
    return Game::CallVirtual(target, method, nullptr);
}

// foreach over the list: each element in order; an enumerator that can be
// disposed is disposed however the loop ends.
void ForEach(covane::Object* list, const std::function<void(covane::Object*)>& body)
{
    if (list == nullptr)
        Game::RaiseNullReference();
    // Lists are read by index without an enumerator. The size is read again each round, so an
    // element the body appends is visited as well.
    if (IsScriptList(list))
    {
        auto* items = static_cast<covane::ListObject*>(list);
        for (int32_t i = 0; i < items->_size; ++i)
            body(*static_cast<covane::Object**>(covane::ListElementAddress(items, i)));
        return;
    }
    covane::Object* enumerator = Call(list, "GetEnumerator");
    if (enumerator == nullptr)
        Game::RaiseNullReference();
    const auto dispose = [enumerator] {
        if (covane::ClassGetMethod(covane::ObjectGetClass(enumerator), "Dispose", 0) != nullptr)
            Call(enumerator, "Dispose");
    };
    try
    {
        for (;;)
        {
            covane::Object* moved = Call(enumerator, "MoveNext");
            // MoveNext answers with a boxed bool that must be unboxed; a null answer ends the loop
            // like false.
            if (moved == nullptr || !*static_cast<bool*>(covane::UnboxValue(moved)))
                break;
            body(Call(enumerator, "get_Current"));
        }
    }
    catch (...)
    {
        // Stands in for a finally block: dispose first, then pass the same exception on.
        dispose();
        throw;
    }
    // Kept outside the try block, so a Dispose that raises is not called a second time by the
    // handler above.
    dispose();
}

// Each instantiation has its own static listClass, so the two record types do not share a cached
// class. ListAdd takes the element's address, hence `&record`.
template<class Record, class RecordList>
covane::ListObject* RecordsFrom(covane::Object* list)
{
    static covane::Class* listClass = covane::ClassFromFullName(RecordList::kScriptTypeName);
    covane::ListObject* records = covane::ListNew(listClass);
    ForEach(list, [records](covane::Object* element) {
        Record* record = Record::New(CastToTable(element));
        covane::ListAdd(records, &record);
    });
    return records;
}
}

// All six keys are required, including the one for aText5, which ToString does not print. The
// first missing or null value raises, and New then returns no record.
void JsonRecordA::Construct(JsonTable* table)
{
    aText1 = TextAt(table, kKeyText1);
    aText2 = TextAt(table, kKeyText2);
    aText3 = TextAt(table, kKeyText3);
    aText4 = TextAt(table, kKeyText4);
    aText5 = TextAt(table, kKeyText5);
    aText6 = TextAt(table, kKeyText6);
}

JsonRecordA* JsonRecordA::New(JsonTable* table)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* record = static_cast<JsonRecordA*>(covane::NewObject(klass));
    record->Construct(table);
    return record;
}

JsonRecordAList* JsonRecordA::FromList(covane::Object* list)
{
    return static_cast<JsonRecordAList*>(RecordsFrom<JsonRecordA, JsonRecordAList>(list));
}

// The arguments do not follow the field numbers. With id 7, name A, detail d, link k and date t
// the text is "A <k>: d (t, #7)".
covane::String* JsonRecordA::ToString()
{
    return Format(kFormat, {aText2, aText4, aText3, aText6, aText1});
}

void JsonRecordB::Construct(JsonTable* table)
{
    bText1 = TextAt(table, kKeyText1);
    bText2 = TextAt(table, kKeyText2);
    bText3 = TextAt(table, kKeyText3);
    // Has guards the optional keys because TextAt raises on an absent one; a key present with a
    // null value still raises. Both write bText4, so with both present the value of kOptionalKey2
    // wins.
    if (Has(table, kOptionalKey1))
        bText4 = TextAt(table, kOptionalKey1);
    if (Has(table, kOptionalKey2))
        bText4 = TextAt(table, kOptionalKey2);
}

JsonRecordB* JsonRecordB::New(JsonTable* table)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* record = static_cast<JsonRecordB*>(covane::NewObject(klass));
    record->Construct(table);
    return record;
}

JsonRecordBList* JsonRecordB::FromList(covane::Object* list)
{
    return static_cast<JsonRecordBList*>(RecordsFrom<JsonRecordB, JsonRecordBList>(list));
}

covane::String* JsonRecordB::ToString()
{
    return Format(kFormat, {bText1, bText2, bText3});
}

namespace
{
using namespace covane;

constexpr FieldDef kRecordAFields[] = {
    COVANE_FIELD(JsonRecordA, aText1, kFieldPublic),
    COVANE_FIELD(JsonRecordA, aText2, kFieldPublic),
    COVANE_FIELD(JsonRecordA, aText3, kFieldPublic),
    COVANE_FIELD(JsonRecordA, aText4, kFieldPublic),
    COVANE_FIELD(JsonRecordA, aText5, kFieldPublic),
    COVANE_FIELD(JsonRecordA, aText6, kFieldPublic),
};
// Construct is registered as ".ctor", the runtime's name for an instance constructor. New is not
// listed and serves C++ callers.
constexpr MethodDef kRecordAMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &JsonRecordA::Construct, kMethodPublic),
    COVANE_METHOD(JsonRecordA, FromList, kMethodPublic | kMethodStatic),
    COVANE_METHOD(JsonRecordA, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(JsonRecordAClass, With(Game::DeclareGameClass("JsonRecordA", "System.Object", kTypePublic,
    sizeof(JsonRecordA)), kRecordAFields, kRecordAMethods))

constexpr FieldDef kRecordBFields[] = {
    COVANE_FIELD(JsonRecordB, bText1, kFieldPublic),
    COVANE_FIELD(JsonRecordB, bText2, kFieldPublic),
    COVANE_FIELD(JsonRecordB, bText3, kFieldPublic),
    COVANE_FIELD(JsonRecordB, bText4, kFieldPublic),
};
constexpr MethodDef kRecordBMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &JsonRecordB::Construct, kMethodPublic),
    COVANE_METHOD(JsonRecordB, FromList, kMethodPublic | kMethodStatic),
    COVANE_METHOD(JsonRecordB, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(JsonRecordBClass, With(Game::DeclareGameClass("JsonRecordB", "System.Object", kTypePublic,
    sizeof(JsonRecordB)), kRecordBFields, kRecordBMethods))
}
