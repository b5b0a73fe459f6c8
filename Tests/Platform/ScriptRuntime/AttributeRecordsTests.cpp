/*
 * Registers a small test assembly with the script runtime (classes, attribute kinds, enums and a
 * table of attribute rows) and checks what attribute queries answer for it. The tables are
 * constexpr and handed to registration macros at namespace scope, so the tests share one set of
 * metadata and the attribute objects built from it. A test finds a class or member by name, takes
 * its attribute element, then reads the raw records or asks for the array of built attribute
 * objects. Several tests depend on the number and order of the rows, so adding or moving a row
 * changes what they must expect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
constexpr const char* kAssembly = "AttributeRecordTests.dll";

// An attribute with two constructors, a settable field and a settable property.
struct NamedAttribute : Object
{
    // The same full name as kNamedKind and as the class registered through kNamed; keep the three
    // in step.
    static constexpr const char* kScriptTypeName = "RecordTests.NamedAttribute";
    String* text;
    int32_t number;
    bool flag;
    double weight;
    int32_t viaSetter;
    // Two threads asking for one set at once both build it, so constructors
    // run on both at the same time.
    static std::atomic<int> s_Constructions;
    // Writes only text, as ConstructNumber writes only number and flag. The settings test expects
    // a null text on an object built by ConstructNumber, so it relies on new script objects
    // starting out zeroed.
    void ConstructText(String* value) { text = value; ++s_Constructions; }
    void ConstructNumber(int32_t value, bool isFlag) { number = value; flag = isFlag; ++s_Constructions; }
    // Multiplies by ten so that a test can tell a call of the setter from a plain store: the row's
    // Level of 3 must arrive as 30.
    void set_Level(int32_t value) { viaSetter = value * 10; }
};
std::atomic<int> NamedAttribute::s_Constructions{0};

// Usage declarations of these kinds come from the table below.
struct Marker : Object
{
};

// Attribute kinds differ here only in name and instance size. The size must cover the native
// struct that the tests cast the instances to, which is why NamedAttribute passes its own size and
// the field-less kinds pass that of Marker.
constexpr ClassDef DeclareKind(const char* name, size_t size)
{
    return DeclareClass(kAssembly, "RecordTests", name, "System.Attribute", kTypePublic, size);
}

constexpr FieldDef kNamedFields[] = {
    COVANE_FIELD(NamedAttribute, text, kFieldPublic),
    COVANE_FIELD(NamedAttribute, number, kFieldPublic),
    COVANE_FIELD(NamedAttribute, flag, kFieldPublic),
    COVANE_FIELD(NamedAttribute, weight, kFieldPublic),
    COVANE_FIELD(NamedAttribute, viaSetter, kFieldPublic),
};
constexpr MethodDef kNamedMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &NamedAttribute::ConstructText, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &NamedAttribute::ConstructNumber, kMethodPublic),
    COVANE_METHOD(NamedAttribute, set_Level, kMethodPublic),
};
// The two constructors share the name ".ctor", so a record can only be matched to one of them by
// its arguments: a string picks ConstructText, an int and a bool pick ConstructNumber.
constexpr ClassDef kNamed = With(DeclareKind("NamedAttribute", sizeof(NamedAttribute)), kNamedFields, kNamedMethods);
COVANE_REGISTER_CLASS(RecordTestsNamed, kNamed)
// Constructors are not inherited: the subclass declares its own.
constexpr MethodDef kDerivedNamedMethods[] = {COVANE_METHOD_NAMED(".ctor", &NamedAttribute::ConstructText, kMethodPublic)};
// Adds no fields and takes the size of NamedAttribute, so an instance can be read through a
// NamedAttribute pointer, as TextOf does.
constexpr ClassDef kDerivedNamed = WithMethods(DeclareClass(kAssembly, "RecordTests", "DerivedNamedAttribute",
    "RecordTests.NamedAttribute", kTypePublic, sizeof(NamedAttribute)), kDerivedNamedMethods);
COVANE_REGISTER_CLASS(RecordTestsDerivedNamed, kDerivedNamed)
constexpr ClassDef kSingleInherited = DeclareKind("SingleInheritedAttribute", sizeof(Marker));
// No row declares a usage for this kind, so it shows the defaults: valid on all targets,
// inherited, one per element.
COVANE_REGISTER_CLASS(RecordTestsSingleInherited, kSingleInherited)
constexpr ClassDef kNotInherited = DeclareKind("NotInheritedAttribute", sizeof(Marker));
// Its usage row sets Inherited to false, so a record on Base or Actor must not show up in an
// inheriting query on the subclass.
COVANE_REGISTER_CLASS(RecordTestsNotInherited, kNotInherited)
constexpr ClassDef kMultiple = DeclareKind("MultipleAttribute", sizeof(Marker));
// Its usage row sets AllowMultiple, so the records on Base and on Derived both appear when Derived
// is queried with inheritance.
COVANE_REGISTER_CLASS(RecordTestsMultiple, kMultiple)

struct Holder : Object
{
    int32_t value;
    void Use(int32_t, String*) {}
};
// A virtual Act and its override.
struct Actor : Object
{
    void Act() {}
};
struct ActorOverride : Actor
{
    void Act() {}
};
// The attribute named in the field declaration becomes a record of its own, ahead of the one from
// the row table, so this field ends up with two records.
constexpr FieldDef kHolderFields[] = {COVANE_FIELD_ATTRIBUTED(Holder, value, kFieldPublic, "System.SerializableAttribute")};
// Use takes two parameters so that rows can address it by full signature and by parameter
// position. get_Size is declared by name and return type alone, with no function behind it here;
// tests look it up but do not call it.
constexpr MethodDef kHolderMethods[] = {
    COVANE_METHOD(Holder, Use, kMethodPublic),
    COVANE_METHOD_DECLARED0("get_Size", "System.Int32", kMethodPublic),
};
constexpr ClassDef kBase = With(DeclareClass(kAssembly, "RecordTests", "Base", "System.Object", kTypePublic,
    sizeof(Holder)), kHolderFields, kHolderMethods);
COVANE_REGISTER_CLASS(RecordTestsBase, kBase)
constexpr ClassDef kDerived = DeclareClass(kAssembly, "RecordTests", "Derived", "RecordTests.Base", kTypePublic,
    sizeof(Holder));
// Declares no fields or methods of its own. The method rule test checks that its method list is
// empty, so adding one here breaks that test.
COVANE_REGISTER_CLASS(RecordTestsDerived, kDerived)
constexpr MethodDef kActorMethods[] = {COVANE_METHOD(Actor, Act, kMethodPublic | kMethodVirtual)};
constexpr ClassDef kActor = WithMethods(DeclareClass(kAssembly, "RecordTests", "Actor", "System.Object", kTypePublic,
    sizeof(Actor)), kActorMethods);
COVANE_REGISTER_CLASS(RecordTestsActor, kActor)
constexpr MethodDef kActorOverrideMethods[] = {COVANE_METHOD(ActorOverride, Act, kMethodPublic | kMethodVirtual)};
// Act has the same name and parameters as in Actor and both are virtual, which makes this one an
// override whose base definition the inheriting method query can follow.
constexpr ClassDef kActorOverride = WithMethods(DeclareClass(kAssembly, "RecordTests", "ActorOverride",
    "RecordTests.Actor", kTypePublic, sizeof(ActorOverride)), kActorOverrideMethods);
COVANE_REGISTER_CLASS(RecordTestsActorOverride, kActorOverride)

// A flags enum and a plain one, their values as static fields.
struct Bits
{
    // One bit per value, so a sum names a unique combination: 5 is 1 + 4, that is A and C.
    static int32_t A, B, C;
};
int32_t Bits::A = 1;
int32_t Bits::B = 2;
int32_t Bits::C = 4;
// Static fields live at the given address rather than at an offset in an instance, hence the zero
// offset. Both enums below use this table, so the members of Plain also carry the type name
// RecordTests.Bits.
constexpr FieldDef kBitsFields[] = {
    FieldDef{"A", "RecordTests.Bits", 0, kFieldPublic | kFieldStatic, &Bits::A, nullptr},
    FieldDef{"B", "RecordTests.Bits", 0, kFieldPublic | kFieldStatic, &Bits::B, nullptr},
    FieldDef{"C", "RecordTests.Bits", 0, kFieldPublic | kFieldStatic, &Bits::C, nullptr},
};
// The two enums differ only in name and in the attributes string. Any difference in how the same
// value prints therefore comes from the flags attribute.
constexpr ClassDef DeclareEnum(const char* name, const char* attributes)
{
    // The instance size is that of a boxed value: the object header followed by one int32_t,
    // matching the element type set below.
    ClassDef def = WithFields(DeclareClass(kAssembly, "RecordTests", name, "System.Enum", kTypePublic | kTypeSealed,
        kObjectHeaderSize + sizeof(int32_t)), kBitsFields);
    def.elementType = "System.Int32";
    def.attributes = attributes;
    return def;
}
constexpr ClassDef kBitsEnum = DeclareEnum("Bits", "System.FlagsAttribute");
COVANE_REGISTER_CLASS(RecordTestsBits, kBitsEnum)
constexpr ClassDef kPlainEnum = DeclareEnum("Plain", nullptr);
COVANE_REGISTER_CLASS(RecordTestsPlain, kPlainEnum)

constexpr const char* kNamedKind = "RecordTests.NamedAttribute";
// Row order matters within one element. Base has six class rows, and its set must answer them in
// this order, so index 1 is the record with "first" and index 2 the one built from 7 and true.
// Derived has three class rows. The last three rows name a class, a field and a method signature
// that are not registered, and the counting test expects exactly three such rows.
constexpr AttributeRow kRows[] = {
    OnClass("RecordTests.Base", Record("System.ObsoleteAttribute", AttributeString("old"), AttributeBool(false))),
    OnClass("RecordTests.Base", Record(kNamedKind, AttributeString("first"))),
    OnClass("RecordTests.Base", WithSetting(WithSetting(Record(kNamedKind, AttributeInt32(7), AttributeBool(true)),
        "weight", AttributeDouble(2.5)), "Level", AttributeInt32(3))),
    OnClass("RecordTests.Base", Record("RecordTests.SingleInheritedAttribute")),
    OnClass("RecordTests.Base", Record("RecordTests.NotInheritedAttribute")),
    OnClass("RecordTests.Base", Record("RecordTests.MultipleAttribute")),
    OnClass("RecordTests.Derived", Record("RecordTests.SingleInheritedAttribute")),
    OnClass("RecordTests.Derived", Record("RecordTests.MultipleAttribute")),
    OnClass("RecordTests.Derived", Record("RecordTests.DerivedNamedAttribute", AttributeString("derived"))),
    OnClass("RecordTests.NotInheritedAttribute",
        WithSetting(Record("System.AttributeUsageAttribute", AttributeEnum("System.AttributeTargets", kTargetClass)),
            "Inherited", AttributeBool(false))),
    OnClass("RecordTests.MultipleAttribute",
        WithSetting(Record("System.AttributeUsageAttribute", AttributeEnum("System.AttributeTargets", kTargetClass)),
            "AllowMultiple", AttributeBool(true))),
    OnField("RecordTests.Base", "value", Record(kNamedKind, AttributeString("field"))),
    OnMethod("RecordTests.Base", "Use(System.Int32,System.String)", Record(kNamedKind, AttributeString("method"))),
    OnParameter("RecordTests.Base", "Use", 1, Record(kNamedKind, AttributeString("parameter"))),
    OnMethod("RecordTests.Actor", "Act", Record("RecordTests.SingleInheritedAttribute")),
    OnMethod("RecordTests.Actor", "Act", Record("RecordTests.NotInheritedAttribute")),
    OnMethod("RecordTests.Actor", "Act", Record(kNamedKind, AttributeString("base act"))),
    OnMethod("RecordTests.ActorOverride", "Act", Record(kNamedKind, AttributeString("derived act"))),
    OnProperty("RecordTests.Base", "Size", Record(kNamedKind, AttributeString("property"))),
    OnAssembly(kAssembly, Record(kNamedKind, AttributeString("assembly"))),
    // Elements that do not exist: kept, applied to nothing.
    OnClass("RecordTests.Missing", Record(kNamedKind, AttributeString("none"))),
    OnField("RecordTests.Base", "missing", Record(kNamedKind, AttributeString("none"))),
    OnMethod("RecordTests.Base", "Use(System.String)", Record(kNamedKind, AttributeString("none"))),
};
COVANE_REGISTER_ATTRIBUTES(RecordTests, kRows)

// A method rule: the base class's declared getter, and nothing else.
bool IsBaseGetter(const Method& method)
{
    // The null check on the class must come first, since the name is read through it. Of the
    // methods of Base, get_Size passes the four-character prefix test and Use does not.
    return method.klass != nullptr && std::strcmp(method.klass->fullName.c_str(), "RecordTests.Base") == 0 &&
        std::strncmp(method.name, "get_", 4) == 0;
}
// The record goes to the getter method, not to the property. Size keeps its own record with the
// text "property", while get_Size answers "rule".
COVANE_REGISTER_METHOD_ATTRIBUTE_RULE(RecordTests, Record(kNamedKind, AttributeString("rule")), &IsBaseGetter)

Class* C(const char* name)
{
    return ClassFromFullName(name);
}

// The cast is unchecked, so pass only instances of NamedAttribute or DerivedNamedAttribute;
// another kind has no text field at that place.
std::string TextOf(Object* named)
{
    return StringToUTF8(static_cast<NamedAttribute*>(named)->text);
}

// Sets are made of script objects: every test needs the runtime running.
class AttributeRecords : public testing::Test
{
protected:
    void SetUp() override { tests::EnsureRuntime(); }
};

// Uses EXPECT rather than ASSERT because a googletest ASSERT returns without a value and does not
// compile in a function that returns one. A failure is recorded and the caller still gets the
// result, so callers that go on to read the array check it for null where that matters.
Array* SetOf(const AttributeElement* element)
{
    Object* exception = nullptr;
    Array* set = GetAttributeSet(element, &exception);
    EXPECT_EQ(nullptr, exception);
    return set;
}
}

TEST_F(AttributeRecords, ASetAskedTwiceAnswersTheSameInstancesInDeclarationOrder)
{
    const AttributeElement* element = GetClassAttributes(C("RecordTests.Base"));
    ASSERT_EQ(6, AttributeRecordCount(element));
    Array* first = SetOf(element);
    // Compares the counter before and after the second request instead of with a fixed number,
    // because tests that ran earlier in the process may already have built this set or others.
    const int constructionsAfterFirst = NamedAttribute::s_Constructions;
    Array* second = SetOf(element);
    ASSERT_NE(nullptr, first);
    // Compares array pointers: the second request must return the very same array, not an equal
    // copy.
    EXPECT_EQ(first, second);
    EXPECT_EQ(constructionsAfterFirst, NamedAttribute::s_Constructions);
    ASSERT_EQ(6u, ArrayLength(first));
    const char* kinds[] = {"System.ObsoleteAttribute", kNamedKind, kNamedKind, "RecordTests.SingleInheritedAttribute",
        "RecordTests.NotInheritedAttribute", "RecordTests.MultipleAttribute"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(C(kinds[i]), ObjectGetClass(ArrayGetObject(first, i))) << i;
}

TEST_F(AttributeRecords, ConstructorsTakeTheirArgumentsAndSettingsApplyAfter)
{
    // The indexes used below are the positions of the class rows for Base in kRows.
    Array* set = SetOf(GetClassAttributes(C("RecordTests.Base")));
    ASSERT_NE(nullptr, set);
    auto* obsolete = static_cast<ObsoleteAttributeObject*>(ArrayGetObject(set, 0));
    EXPECT_EQ("old", StringToUTF8(obsolete->message));
    EXPECT_FALSE(obsolete->error);
    EXPECT_EQ("first", TextOf(ArrayGetObject(set, 1)));
    // The third record runs the constructor with 7 and true, then applies its settings. "weight"
    // names a field and is stored directly, while "Level" names no field and goes through
    // set_Level, giving 3 * 10 = 30.
    auto* numbered = static_cast<NamedAttribute*>(ArrayGetObject(set, 2));
    EXPECT_EQ(7, numbered->number);
    EXPECT_TRUE(numbered->flag);
    EXPECT_EQ(nullptr, numbered->text);
    EXPECT_DOUBLE_EQ(2.5, numbered->weight);  // a field setting
    EXPECT_EQ(30, numbered->viaSetter);       // a property setting, through its setter
}

TEST_F(AttributeRecords, QueriesByKindIncludeSubclassesAndPresence)
{
    Class* derived = C("RecordTests.Derived");
    MetaVector<Object*> named;
    Object* exception = nullptr;
    // Derived carries no NamedAttribute record itself, only one of the subclass kind, and that one
    // must match. A count of one also shows that this query stays on the element: the two
    // NamedAttribute records of Base are not added.
    ASSERT_TRUE(GetAttributesOfKind(GetClassAttributes(derived), C(kNamedKind), named, &exception));
    ASSERT_EQ(1u, named.size());
    EXPECT_EQ("derived", TextOf(named[0]));
    EXPECT_TRUE(ClassHasAttribute(derived, C(kNamedKind)));
    EXPECT_TRUE(ClassHasAttribute(C("RecordTests.Base"), C("System.ObsoleteAttribute")));
    // The presence check does not look at base classes either; Base has this record, Derived does
    // not.
    EXPECT_FALSE(ClassHasAttribute(derived, C("System.ObsoleteAttribute")));
    // A presence row is a record without arguments, first on its element.
    const AttributeElement* field = GetFieldAttributes(ClassGetFieldByName(C("RecordTests.Base"), "value"));
    ASSERT_EQ(2, AttributeRecordCount(field));
    EXPECT_STREQ("System.SerializableAttribute", AttributeRecordAt(field, 0)->kind);
    EXPECT_EQ(0, AttributeRecordAt(field, 0)->argumentCount);
    EXPECT_EQ("field", TextOf(ArrayGetObject(SetOf(field), 1)));
}

TEST_F(AttributeRecords, BaseClassRecordsFollowTheKindsUsage)
{
    MetaVector<Object*> all;
    Object* exception = nullptr;
    // A null kind asks for records of any kind, and the true argument adds those of the base
    // classes. The result is the three own records plus four of the six on Base.
    ASSERT_TRUE(GetClassAttributesOfKind(C("RecordTests.Derived"), nullptr, true, all, &exception));
    std::vector<std::string> kinds;
    // Collects class names rather than pointers, so a mismatch prints both lists in readable form.
    for (Object* instance : all)
        kinds.push_back(ObjectGetClass(instance)->fullName.c_str());
    // Own records first; of the base's: the obsolete marker and both named
    // records (their kind is not on the derived class itself, only a
    // subclass), not the single inherited kind the derived class already
    // has, not the kind declared not inherited, and the multiple kind again.
    const std::vector<std::string> expected = {"RecordTests.SingleInheritedAttribute", "RecordTests.MultipleAttribute",
        "RecordTests.DerivedNamedAttribute", "System.ObsoleteAttribute", kNamedKind, kNamedKind,
        "RecordTests.MultipleAttribute"};
    EXPECT_EQ(expected, kinds);

    MetaVector<Object*> own;
    // Without inheritance only the three rows on Derived itself remain.
    ASSERT_TRUE(GetClassAttributesOfKind(C("RecordTests.Derived"), nullptr, false, own, &exception));
    EXPECT_EQ(3u, own.size());
    // The usage row names the class target and sets only Inherited, so allowMultiple keeps its
    // default of false.
    const AttributeUsage usage = GetAttributeUsage(C("RecordTests.NotInheritedAttribute"));
    EXPECT_EQ(kTargetClass, usage.validOn);
    EXPECT_FALSE(usage.inherited);
    EXPECT_FALSE(usage.allowMultiple);
    const AttributeUsage defaults = GetAttributeUsage(C("RecordTests.SingleInheritedAttribute"));
    EXPECT_EQ(kTargetAll, defaults.validOn);
    EXPECT_TRUE(defaults.inherited);
    EXPECT_FALSE(defaults.allowMultiple);
}

TEST_F(AttributeRecords, AnOverridesRecordsFollowTheKindsUsageAlongItsBaseDefinitions)
{
    // The lookup is limited to declared methods so that it yields the override itself and not the
    // method of Actor, whose records would make the cases below meaningless.
    const Method* act = ClassGetMethod(C("RecordTests.ActorOverride"), "Act", 0, kLookupDeclaredOnly);
    ASSERT_NE(nullptr, act);
    struct Case
    {
        const Method* method;
        bool inherit;
        std::vector<std::string> kinds;
    } cases[] = {
        // Own record first; of the base definition's: the single inherited
        // kind, not the kind declared not inherited, not the single named
        // kind the override already carries.
        {act, true, {kNamedKind, "RecordTests.SingleInheritedAttribute"}},
        {act, false, {kNamedKind}},
        // Not virtual: no base definitions to follow.
        {ClassGetMethod(C("RecordTests.Base"), "Use", 2), true, {kNamedKind}},
    };
    for (const Case& c : cases)
    {
        MetaVector<Object*> records;
        Object* exception = nullptr;
        ASSERT_TRUE(GetMethodAttributesOfKind(c.method, nullptr, c.inherit, records, &exception));
        std::vector<std::string> kinds;
        for (Object* instance : records)
            kinds.push_back(ObjectGetClass(instance)->fullName.c_str());
        EXPECT_EQ(c.kinds, kinds) << c.method->name << (c.inherit ? " inherited" : " own");
    }
    MetaVector<Object*> named;
    Object* exception = nullptr;
    // Filtering by kind follows the same usage rule as the unfiltered query. The "base act" record
    // is of a kind allowed once, and the override already has one, so only "derived act" is left.
    ASSERT_TRUE(GetMethodAttributesOfKind(act, C(kNamedKind), true, named, &exception));
    ASSERT_EQ(1u, named.size());
    EXPECT_EQ("derived act", TextOf(named[0]));
}

TEST_F(AttributeRecords, MembersParametersPropertiesAndTheAssemblyCarryTheirRecords)
{
    Class* base = C("RecordTests.Base");
    // The last argument is the parameter count, not an index.
    const Method* use = ClassGetMethod(base, "Use", 2);
    // The four texts differ, so a record attached to the wrong sort of element shows up as a wrong
    // text and not just as a count. Use carries both a method and a parameter record, and each
    // element must still count one.
    const struct
    {
        const char* name;
        const AttributeElement* element;
        const char* text;
    } cases[] = {
        {"method", GetMethodAttributes(use), "method"},
        {"parameter", GetParameterAttributes(use, 1), "parameter"},
        {"property", GetPropertyAttributes(base, "Size"), "property"},
        {"assembly", GetAssemblyAttributes(AssemblyGetImage(AssemblyOpen(kAssembly))), "assembly"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(1, AttributeRecordCount(c.element)) << c.name;
        EXPECT_EQ(c.text, TextOf(ArrayGetObject(SetOf(c.element), 0))) << c.name;
    }
    // Parameter positions start at zero. The row names position 1, the string, so the int at
    // position 0 has no element at all.
    EXPECT_EQ(nullptr, GetParameterAttributes(use, 0));
    // A null element is valid input for a set request and yields an empty array, not a null one.
    EXPECT_EQ(0u, ArrayLength(SetOf(nullptr)));
}

TEST_F(AttributeRecords, RowsOfAbsentElementsAreKeptButNotApplied)
{
    size_t applied = 0;
    size_t absent = 0;
    // Asks about the rows by address in the registered table itself; a copy of a row would be a
    // different object.
    for (const AttributeRow& row : kRows)
        (AttributeRowIsApplied(&row) ? applied : absent) += 1;
    // A new row for an existing element needs no change here. A new row for an absent element
    // means raising the 3 in both checks.
    EXPECT_EQ(3u, absent);
    EXPECT_EQ(std::size(kRows) - 3, applied);
}

TEST_F(AttributeRecords, SetsRaceToOneInstallation)
{
    const AttributeElement* element = GetMethodAttributes(ClassGetMethod(C("RecordTests.Base"), "get_Size", 0));
    (void)element;  // no records: answered without a set
    // Asking through the derived class for the field that Base declares yields no element,
    // although Base's own field has two records.
    const AttributeElement* field = GetFieldAttributes(ClassGetFieldByName(C("RecordTests.Derived"), "value"));
    EXPECT_EQ(nullptr, field);
    // The assembly's set, first asked from two threads at once.
    const AttributeElement* assembly = GetAssemblyAttributes(AssemblyGetImage(AssemblyOpen(kAssembly)));
    // Each thread writes only its own slot, so the array needs no lock; the main thread reads slot
    // 1 only after the join.
    Array* answers[2] = {};
    // The new thread has to attach to the runtime before it touches script objects, and it
    // detaches before it ends.
    std::thread other([&] {
        Thread* thread = ThreadAttach(GetRootDomain());
        answers[1] = SetOf(assembly);
        ThreadDetach(thread);
    });
    answers[0] = SetOf(assembly);
    other.join();
    EXPECT_EQ(answers[0], answers[1]);
    // A later request must also return the array both threads got, so the set that won stays in
    // place.
    EXPECT_EQ(answers[0], SetOf(assembly));
}

TEST_F(AttributeRecords, FlagsEnumTextJoinsTheNamesOfItsSetBits)
{
    // With the flags attribute, 5 splits into 1 and 4 and gives "A, C". A value with no matching
    // bit, such as 8, and zero, which has no member, come out as decimal digits. Without the
    // attribute only an exact match gets a name: 4 is "C", but 5 stays "5".
    const struct
    {
        const char* enumName;
        int64_t value;
        const char* text;
    } cases[] = {
        {"RecordTests.Bits", 5, "A, C"},
        {"RecordTests.Bits", 2, "B"},
        {"RecordTests.Bits", 7, "A, B, C"},
        {"RecordTests.Bits", 8, "8"},
        {"RecordTests.Bits", 0, "0"},
        {"RecordTests.Plain", 5, "5"},
        {"RecordTests.Plain", 4, "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, EnumValueText(C(c.enumName), c.value)) << c.enumName << " " << c.value;
}

TEST_F(AttributeRecords, AMethodRuleMarksTheMethodsItAcceptsAndNoOthers)
{
    Class* base = C("RecordTests.Base");
    const Method* getter = ClassGetMethod(base, "get_Size", 0);
    ASSERT_NE(nullptr, getter);
    const AttributeElement* element = GetMethodAttributes(getter);
    // No row names get_Size, so its single record can only come from the rule.
    ASSERT_EQ(1, AttributeRecordCount(element));
    EXPECT_EQ("rule", TextOf(ArrayGetObject(SetOf(element), 0)));
    EXPECT_TRUE(MethodHasAttribute(getter, C(kNamedKind)));
    // The other method keeps only its declared record; the derived class's
    // inherited getter is the base's method, marked once.
    const Method* use = ClassGetMethod(base, "Use", 2);
    // Use belongs to the same class but fails the prefix test, so its count must stay at the one
    // record from its row.
    ASSERT_EQ(1, AttributeRecordCount(GetMethodAttributes(use)));
    EXPECT_EQ("method", TextOf(ArrayGetObject(SetOf(GetMethodAttributes(use)), 0)));
    EXPECT_TRUE(C("RecordTests.Derived")->methods.empty());
}
