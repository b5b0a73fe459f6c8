/*
 * Checks that the attribute table and the internal-call table agree with the classes registered in
 * the script runtime. The tests walk a table through a callback and look up the matching class,
 * field, property or method. They then compare its attribute records, or build the attribute
 * objects through the runtime's query and read their values. The last test goes both ways, from
 * call table rows to marked methods and from marked methods back to rows, so an entry missing on
 * either side shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/metadata/ApiAttributes.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

using namespace covane;

namespace
{
using scriptapitests::ScriptAPITest;

class ApiAttributeTableTests : public ScriptAPITest
{
};

Class* C(const char* name)
{
    // Gives null for a name that is not registered, a result that the call table test relies on to
    // skip such rows.
    return ClassFromFullName(name);
}

// Picks an overload by its exact parameter list, written as full type names joined by commas
// without spaces. An empty text selects the overload without parameters. The result is null when
// nothing matches, so a misspelt type name looks the same as a missing method.
const Method* FindOverload(Class* klass, const char* name, const char* params)
{
    for (const Method& method : klass->methods)
    {
        if (std::strcmp(method.name, name) != 0)
            continue;
        // Rebuilt for each candidate: two string parameters give "System.String,System.String",
        // with the comma added once the list is no longer empty.
        std::string list;
        for (const Type* type : method.params)
            list += (list.empty() ? "" : ",") + std::string(TypeGetName(type));
        if (list == params)
            return &method;
    }
    return nullptr;
}

// The instances of `kind` on an element, built through the runtime's query.
MetaVector<covane::Object*> Of(const AttributeElement* element, const char* kind)
{
    MetaVector<covane::Object*> out;
    covane::Object* exception = nullptr;
    // Failures here are recorded without stopping, so the caller still gets whatever was collected
    // and must check the size before indexing.
    EXPECT_TRUE(GetAttributesOfKind(element, C(kind), out, &exception));
    EXPECT_EQ(nullptr, exception);
    return out;
}

// Gives an empty text unless exactly one obsolete attribute is found, so a missing or doubled
// attribute shows up as a mismatch with the expected message.
std::string ObsoleteText(const AttributeElement* element)
{
    MetaVector<covane::Object*> found = Of(element, "System.ObsoleteAttribute");
    return found.size() == 1 ? StringToUTF8(static_cast<ObsoleteAttributeObject*>(found[0])->message) : "";
}

// Running totals for one walk over the table. They are nested: an applied row is also a counted
// row, and a missing record is also an applied row.
struct RowCheck
{
    size_t rows = 0;
    size_t applied = 0;
    size_t missingRecord = 0;
};

// Every applied row's element carries a record of the row's kind with the
// row's arguments; rows of engine classes that exist name existing members.
void CheckRow(const AttributeRow& row, void* user)
{
    // The walk takes a plain function and an untyped pointer, so the totals travel through that
    // pointer.
    RowCheck& check = *static_cast<RowCheck*>(user);
    // The null test has to come first, as strncmp needs a real string. Comparing 11 characters
    // covers the prefix, so names in nested namespaces such as KemraEngine.Events pass as well.
    if (row.owner == nullptr || std::strncmp(row.owner, "KemraEngine", 11) != 0)
        return;
    ++check.rows;
    // A row may describe an element that is not present yet. It is counted above but not checked,
    // because there is no element to carry its record.
    if (!AttributeRowIsApplied(&row))
        return;
    ++check.applied;
    Class* klass = C(row.owner);
    const AttributeElement* element = nullptr;
    switch (row.target)
    {
        case kAttributeOnClass: element = GetClassAttributes(klass); break;
        case kAttributeOnField: element = GetFieldAttributes(ClassGetFieldByName(klass, row.member)); break;
        case kAttributeOnProperty: element = GetPropertyAttributes(klass, row.member); break;
        // Such rows have been counted as applied by now, but they leave without a record check and
        // so never add to the missing total.
        default: return;  // methods and parameters: checked by the tests below
    }
    // An element can carry several records, so the search passes as soon as one of them matches
    // the row.
    for (int32_t i = 0; i < AttributeRecordCount(element); ++i)
    {
        const AttributeRecord* record = AttributeRecordAt(element, i);
        // A match needs the same kind, the same number of arguments and the same first text. The
        // count is tested before the first argument is read, so a record without arguments never
        // touches the array.
        if (std::strcmp(record->kind, row.record.kind) == 0 && record->argumentCount == row.record.argumentCount &&
            (record->argumentCount == 0 || record->arguments[0].text == row.record.arguments[0].text))
            return;
    }
    // Reached when no record matched. The failure names the row, and the walk goes on, so one run
    // lists every gap.
    ++check.missingRecord;
    ADD_FAILURE() << row.owner << " " << (row.member != nullptr ? row.member : "") << " lacks " << row.record.kind;
}
}

TEST_F(ApiAttributeTableTests, EveryRowWhoseElementExistsCarriesItsRecord)
{
    RowCheck check;
    ForEachAttributeRow(&CheckRow, &check);
    // The lower bounds keep the test from passing on an empty or barely applied table, where zero
    // missing records would mean nothing.
    EXPECT_GT(check.rows, 100u);
    EXPECT_GT(check.applied, 40u);
    EXPECT_EQ(0u, check.missingRecord);
    // Rows of elements present today, which must never silently stop applying.
    const struct
    {
        const char* owner;
        // Null stands for a row on the class itself. Methods are written with their parameter
        // types in brackets, which tells overloads apart.
        const char* member;
    } present[] = {
        {"KemraEngine.Color32", nullptr},
        {"KemraEngine.RPC", nullptr},
        {"KemraEngine.SerializePrivateVariables", nullptr},
        {"KemraEngine.Events.KemraEventBase", "m_PersistentCalls"},
        {"KemraEngine.GameObject", "SetActiveRecursively(System.Boolean)"},
        {"KemraEngine.Transform", "GetChildCount()"},
        {"KemraEngine.Object", "Instantiate(KemraEngine.Object)"},
        {"KemraEngine.PlayerPrefs", "GetString(System.String,System.String)"},
    };
    for (const auto& p : present)
    {
        bool applied = false;
        // Carries the wanted names and the result into the callback. The lambda captures nothing,
        // so that it can serve as a plain function pointer.
        struct Search
        {
            const char* owner;
            const char* member;
            bool* applied;
        } search{p.owner, p.member, &applied};
        ForEachAttributeRow(
            [](const AttributeRow& row, void* user) {
                Search& s = *static_cast<Search*>(user);
                // Null matches null alone, and a row's member is tested for null before strcmp
                // reads it. A class row is therefore not mistaken for a member row.
                const bool sameMember = s.member == nullptr ? row.member == nullptr
                                                            : row.member != nullptr && std::strcmp(row.member, s.member) == 0;
                if (std::strcmp(row.owner, s.owner) == 0 && sameMember && AttributeRowIsApplied(&row))
                    *s.applied = true;
            },
            &search);
        // Finding the row is not enough: the flag is set just when the row is also applied, so a
        // renamed element fails here.
        EXPECT_TRUE(applied) << p.owner << " " << (p.member != nullptr ? p.member : "");
    }
}

TEST_F(ApiAttributeTableTests, ObsoleteTextsAreStoredVerbatim)
{
    EXPECT_EQ("NetworkView RPC functions are deprecated. Refer to the new Multiplayer Networking system.",
        ObsoleteText(GetClassAttributes(C("KemraEngine.RPC"))));
    EXPECT_EQ("Use SerializeField on the private variables that you want to be serialized instead",
        ObsoleteText(GetClassAttributes(C("KemraEngine.SerializePrivateVariables"))));
    EXPECT_EQ("gameObject.SetActiveRecursively() is obsolete. Use GameObject.SetActive(), which is now inherited by children.",
        ObsoleteText(GetMethodAttributes(FindOverload(C("KemraEngine.GameObject"), "SetActiveRecursively", "System.Boolean"))));
    EXPECT_EQ("use Transform.childCount instead.",
        ObsoleteText(GetMethodAttributes(FindOverload(C("KemraEngine.Transform"), "GetChildCount", ""))));
    // The class's records keep their order: obsolete text, engine-called marker, usage.
    const AttributeElement* rpc = GetClassAttributes(C("KemraEngine.RPC"));
    // Stops the test on a wrong count, because the lines below index the records directly.
    ASSERT_EQ(3, AttributeRecordCount(rpc));
    EXPECT_STREQ("System.ObsoleteAttribute", AttributeRecordAt(rpc, 0)->kind);
    EXPECT_STREQ("KemraEngine.EngineCalledAttribute", AttributeRecordAt(rpc, 1)->kind);
    EXPECT_STREQ("System.AttributeUsageAttribute", AttributeRecordAt(rpc, 2)->kind);
    // Usage is asked for the attribute class itself: it may be placed on methods, and more than
    // once on the same one.
    const AttributeUsage usage = GetAttributeUsage(C("KemraEngine.RPC"));
    EXPECT_EQ(kTargetMethod, usage.validOn);
    EXPECT_TRUE(usage.allowMultiple);
}

TEST_F(ApiAttributeTableTests, AnEmptyStringDefaultIsTheTextOfTwoQuotes)
{
    const Method* getString = FindOverload(C("KemraEngine.PlayerPrefs"), "GetString", "System.String,System.String");
    ASSERT_NE(nullptr, getString);
    // Parameter positions count from zero, so 1 is the second parameter, the one with the default
    // value.
    MetaVector<covane::Object*> defaults = Of(GetParameterAttributes(getString, 1), KemraEngine::DefaultValueAttribute::kScriptTypeName);
    ASSERT_EQ(1u, defaults.size());
    auto* value = static_cast<KemraEngine::DefaultValueAttribute*>(defaults[0]);
    // The expected text is two characters long, a pair of quotation marks. It is the default as
    // written in source, not a string without characters.
    EXPECT_EQ("\"\"", StringToUTF8(static_cast<String*>(value->get_Value())));
    // The shorter overload leaves out the defaulted parameter and carries a marker attribute that
    // says so.
    const Method* overload = FindOverload(C("KemraEngine.PlayerPrefs"), "GetString", "System.String");
    EXPECT_TRUE(MethodHasAttribute(overload, C("KemraEngine.Internal.DefaultsOverloadAttribute")));
}

TEST_F(ApiAttributeTableTests, DefaultValueEqualityAndHashFollowTheValue)
{
    Class* kind = C(KemraEngine::DefaultValueAttribute::kScriptTypeName);
    // Builds an attribute in two steps, since NewObject by itself is not given the value. The
    // value may be null, which the cases below use.
    auto make = [&](covane::Object* value) {
        auto* attribute = static_cast<KemraEngine::DefaultValueAttribute*>(NewObject(kind));
        attribute->Construct(value);
        return attribute;
    };
    auto* zero = make(StringNew("0"));
    // A second string object with the same text, so that equality and hash must come from the
    // value and not from the object's identity.
    auto* otherZero = make(StringNew("0"));
    auto* one = make(StringNew("1"));
    auto* none = make(nullptr);
    auto* otherNone = make(nullptr);
    EXPECT_TRUE(zero->Equals(otherZero));
    EXPECT_EQ(zero->GetHashCode(), otherZero->GetHashCode());
    EXPECT_FALSE(zero->Equals(one));
    EXPECT_FALSE(zero->Equals(nullptr));
    EXPECT_FALSE(zero->Equals(StringNew("0")));  // not a default-value attribute
    EXPECT_TRUE(none->Equals(otherNone));
    // Null against a value is tried from both sides, because an implementation that calls into its
    // own value would go wrong on just one of them.
    EXPECT_FALSE(none->Equals(zero));
    EXPECT_FALSE(zero->Equals(none));
}

TEST_F(ApiAttributeTableTests, Color32IsAlignedToFourAndResultRulesNameTheirValue)
{
    MetaVector<covane::Object*> alignment = Of(GetClassAttributes(C("KemraEngine.Color32")),
        KemraEngine::COVANEStructAlignmentAttribute::kScriptTypeName);
    // The size is asserted before the first element is read; the same pattern guards the other
    // queries in these tests.
    ASSERT_EQ(1u, alignment.size());
    EXPECT_EQ(4, static_cast<KemraEngine::COVANEStructAlignmentAttribute*>(alignment[0])->Align);

    const struct
    {
        const char* owner;
        const char* name;
        const char* params;
        const char* rule;
    } rules[] = {
        {"KemraEngine.Object", "Instantiate", "KemraEngine.Object", "SameAsFirstArgument"},
        {"KemraEngine.Resources", "Load", "System.String,System.Type", "BySecondArgument"},
        {"KemraEngine.Object", "FindObjectsOfType", "System.Type", "ArrayByFirstArgument"},
        {"KemraEngine.Object", "FindObjectOfType", "System.Type", "ByFirstArgument"},
    };
    // Each row names one exact overload and the text its rule attribute gives. A wrong parameter
    // list would make the lookup return null instead of falling back to another overload.
    for (const auto& r : rules)
    {
        MetaVector<covane::Object*> found = Of(GetMethodAttributes(FindOverload(C(r.owner), r.name, r.params)),
            KemraEngine::ResultTypeRuleAttribute::kScriptTypeName);
        // An assertion ends the whole test, so rules after the first one without its attribute are
        // not tried; the name in the message tells which one it was.
        ASSERT_EQ(1u, found.size()) << r.name;
        EXPECT_EQ(r.rule, StringToUTF8(static_cast<KemraEngine::ResultTypeRuleAttribute*>(found[0])->ToString())) << r.name;
    }
}

TEST_F(ApiAttributeTableTests, TheEventBaseReadsItsCallsUnderTheirFormerName)
{
    const Field* calls = ClassGetFieldByName(C("KemraEngine.Events.KemraEventBase"), "m_PersistentCalls");
    // The field must be marked for serialization as well as carry its former name.
    EXPECT_TRUE(FieldHasAttribute(calls, C("KemraEngine.SerializeField")));
    MetaVector<covane::Object*> former = Of(GetFieldAttributes(calls), KemraEngine::FormerlySerializedAsAttribute::kScriptTypeName);
    ASSERT_EQ(1u, former.size());
    EXPECT_EQ("m_PersistentListeners",
        StringToUTF8(static_cast<KemraEngine::FormerlySerializedAsAttribute*>(former[0])->get_oldName()));
    // The call state's two former names are both kept, in order, for when its class is written.
    std::vector<std::string> callState;
    // Reads the rows themselves and not the records on an element, so the result does not depend
    // on whether the class exists. The texts are gathered in table order, which the comparison
    // below also checks.
    ForEachAttributeRow(
        [](const AttributeRow& row, void* user) {
            if (row.member != nullptr && std::strcmp(row.member, "m_CallState") == 0 &&
                std::strcmp(row.record.kind, KemraEngine::FormerlySerializedAsAttribute::kScriptTypeName) == 0)
                static_cast<std::vector<std::string>*>(user)->push_back(row.record.arguments[0].text);
        },
        &callState);
    EXPECT_EQ((std::vector<std::string>{"enabled", "m_Enabled"}), callState);
}

// The internal-call marks and the call table's rows are one set over the
// members the classes present declare: a row whose member is declared marks
// exactly one method of that name (the sole one, or the forwarding overload),
// and every marked method is a row.
TEST_F(ApiAttributeTableTests, InternalCallMarksAreTheCallTableRowsOfTheDeclaredMembers)
{
    Class* mark = C("KemraEngine.InternalCallAttribute");
    // Without the mark class every later lookup would be meaningless, so the test stops here.
    ASSERT_NE(nullptr, mark);
    // A set, so a row listed twice would be stored once and the size comparison with the table's
    // count at the end would fail.
    std::set<std::string> rows;
    size_t undeclared = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        Class* klass = C(row.className);
        // A row whose class is missing is passed over quietly here, but it never enters the set,
        // so the final comparison of sizes still reveals it.
        if (klass == nullptr)
            continue;
        // Counts the overloads of the name and how many of them are marked. With a funnel and a
        // forwarder of one name, the expected result is 2 named and 1 marked.
        int32_t named = 0;
        int32_t marked = 0;
        for (const Method& method : klass->methods)
        {
            if (std::strcmp(method.name, row.member) != 0)
                continue;
            ++named;
            marked += MethodHasAttribute(&method, mark) ? 1 : 0;
        }
        // Kept apart from a wrong mark count, so a member that is not declared is reported through
        // its own total.
        if (named == 0)
        {
            ++undeclared;
            continue;
        }
        rows.insert(std::string(row.className) + "::" + row.member);
        EXPECT_EQ(1, marked) << row.className << "::" << row.member << ", " << named << " method(s) of that name";
    }
    // State for the walk in the other direction, passed by pointer because the callback cannot
    // capture. It borrows the set, which outlives the walk.
    struct Walk
    {
        Class* mark;
        const std::set<std::string>* rows;
        size_t marked;
    } walk{mark, &rows, 0};
    ForEachClass(
        [](Class* klass, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            for (const Method& method : klass->methods)
            {
                if (!MethodHasAttribute(&method, w.mark))
                    continue;
                ++w.marked;
                // Built in the same form as the keys stored above, class name, two colons, member
                // name; any difference would make every lookup fail.
                const std::string key = std::string(klass->fullName.c_str()) + "::" + method.name;
                EXPECT_EQ(1u, w.rows->count(key)) << key << " is marked but is no row";
            }
        },
        &walk);
    // The key leaves out parameters, so two marked overloads of one name would both find their
    // row. Comparing the totals catches that case.
    EXPECT_EQ(rows.size(), walk.marked);
    // Every row's member is declared, with its mark.
    EXPECT_EQ(0u, undeclared);
    // Equal sizes mean that each row of the table was found on a declared member and that no two
    // rows share a key.
    EXPECT_EQ(size_t(kInternalCallCount), rows.size());

    // A mark is a record like any other: the forwarder's set holds its instance.
    const Method* forwarder = FindOverload(C("KemraEngine.Time"), "get_deltaTime", "");
    // The lookup result is used to fetch attributes next, so a missing method ends the test first.
    ASSERT_NE(nullptr, forwarder);
    MetaVector<covane::Object*> instances = Of(GetMethodAttributes(forwarder), "KemraEngine.InternalCallAttribute");
    EXPECT_EQ(1u, instances.size());
    // Script-side funnels beside their forwarders carry none.
    EXPECT_FALSE(MethodHasAttribute(FindOverload(C("KemraEngine.Object"), "Destroy", "KemraEngine.Object"), mark));
    // Of the two Destroy overloads, the one that also takes a delay is the forwarder and bears the
    // mark; the one-argument form above does not.
    EXPECT_TRUE(MethodHasAttribute(
        FindOverload(C("KemraEngine.Object"), "Destroy", "KemraEngine.Object,System.Single"), mark));
    EXPECT_FALSE(MethodHasAttribute(FindOverload(C("KemraEngine.PlayerPrefs"), "GetInt", "System.String"), mark));
}
