/*
 * Looks classes up by name and compares the records the runtime keeps for them with what was
 * declared: kinds, parents, sizes, field offsets, method signatures and attributes. The tests go
 * from a name to its Class, from there to its fields, methods and types, and often back to a name.
 * A class has one record, so Class pointers are compared directly, also for generic instances and
 * arrays made on demand. The test that creates objects starts the runtime first; the metadata
 * queries do without that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/AssemblyQualifiedName.h"
#include "Platform/ScriptRuntime/MethodIndexEpoch.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Support/LogCapture.h"

using namespace covane;

namespace
{
// Finds classes of the test assembly as well as those of the core library.
Class* Core(const char* fullName)
{
    return ClassFromFullName(fullName);
}
}

TEST(ScriptRuntimeMetadata, ClassQueriesOverTheTestAssembly)
{
    const struct
    {
        const char* typeName;
        TypeKind kind;
        bool valueType, isEnum, interface, abstract, genericDefinition, inflated;
        // Null where the class has no parent: System.Object and the interfaces.
        const char* parent;
        // The short name keeps the arity suffix of a generic class but drops its type arguments. A
        // nested class has just its own name here and an empty namespace, while its full name is
        // Tests.Outer/Inner.
        const char* name;
        const char* nameSpace;
    } rows[] = {
        {"Tests.Point", kTypeValueType, true, false, false, false, false, false, "System.ValueType", "Point", "Tests"},
        {"Tests.SmallEnum", kTypeValueType, true, true, false, false, false, false, "System.Enum", "SmallEnum", "Tests"},
        {"Tests.IShape", kTypeClass, false, false, true, true, false, false, nullptr, "IShape", "Tests"},
        {"Tests.Shape", kTypeClass, false, false, false, true, false, false, "System.Object", "Shape", "Tests"},
        {"Tests.Circle", kTypeClass, false, false, false, false, false, false, "Tests.Shape", "Circle", "Tests"},
        {"Tests.Box`1", kTypeClass, false, false, false, false, true, false, "System.Object", "Box`1", "Tests"},
        {"System.Collections.Generic.List`1<System.Int32>", kTypeGenericInst, false, false, false, false, false, true,
            "System.Object", "List`1", "System.Collections.Generic"},
        {"Tests.Outer/Inner", kTypeClass, false, false, false, false, false, false, "System.Object", "Inner", ""},
        {"System.Int32", kTypeI4, true, false, false, false, false, false, "System.ValueType", "Int32", "System"},
        {"System.Int16", kTypeI2, true, false, false, false, false, false, "System.ValueType", "Int16", "System"},
        {"System.Boolean", kTypeBoolean, true, false, false, false, false, false, "System.ValueType", "Boolean", "System"},
        {"System.Single", kTypeR4, true, false, false, false, false, false, "System.ValueType", "Single", "System"},
        {"System.Double", kTypeR8, true, false, false, false, false, false, "System.ValueType", "Double", "System"},
        {"System.String", kTypeString, false, false, false, false, false, false, "System.Object", "String", "System"},
        {"System.Object", kTypeObject, false, false, false, false, false, false, nullptr, "Object", "System"},
        {"System.Int32[]", kTypeSZArray, false, false, false, false, false, false, "System.Array", "Int32[]", "System"},
        {"System.Collections.IEnumerator", kTypeClass, false, false, true, true, false, false, nullptr, "IEnumerator",
            "System.Collections"},
    };
    for (const auto& row : rows)
    {
        Class* klass = Core(row.typeName);
        ASSERT_NE(klass, nullptr) << row.typeName;
        // Built-in types have kinds of their own, such as kTypeI4 for Int32, while a struct or
        // enum of the test assembly is kTypeValueType.
        EXPECT_EQ(klass->kind, row.kind) << row.typeName;
        EXPECT_EQ(klass->isValueType, row.valueType) << row.typeName;
        EXPECT_EQ(klass->isEnum, row.isEnum) << row.typeName;
        EXPECT_EQ((klass->typeFlags & kTypeInterface) != 0, row.interface) << row.typeName;
        // An interface carries the abstract flag too, so both interface rows expect the two
        // together.
        EXPECT_EQ((klass->typeFlags & kTypeAbstract) != 0, row.abstract) << row.typeName;
        EXPECT_EQ(klass->isGenericDefinition, row.genericDefinition) << row.typeName;
        EXPECT_EQ(klass->isInflated, row.inflated) << row.typeName;
        EXPECT_STREQ(klass->name, row.name) << row.typeName;
        EXPECT_STREQ(klass->nameSpace, row.nameSpace) << row.typeName;
        EXPECT_EQ(klass->parent, row.parent != nullptr ? Core(row.parent) : nullptr) << row.typeName;
        // The way back: the name built from the type has to be the one it was found by, including
        // brackets, type arguments and the slash of a nested class.
        EXPECT_EQ(TypeGetName(&klass->type), row.typeName);
    }
}

TEST(ScriptRuntimeMetadata, AssembliesOpenByExactFileNameOnly)
{
    Assembly* tests = AssemblyOpen("CovaneTests.dll");
    ASSERT_NE(tests, nullptr);
    EXPECT_STREQ(ImageGetName(AssemblyGetImage(tests)), "CovaneTests.dll");
    EXPECT_EQ(AssemblyGetImage(AssemblyOpen("mscorlib.dll")), GetCorlib());
    // The name has to match as a whole and in its letter case, so a folder in front or lower-case
    // letters find nothing.
    EXPECT_EQ(AssemblyOpen("Managed/CovaneTests.dll"), nullptr);
    EXPECT_EQ(AssemblyOpen("covanetests.dll"), nullptr);
    EXPECT_EQ(AssemblyOpen(nullptr), nullptr);

    Class* node = ClassFromName(AssemblyGetImage(tests), "Tests", "Node");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(AssemblyNameOfClass(node), "CovaneTests.dll");
    // A lookup stays inside the image it is given: the class exists, but not in the core library.
    EXPECT_EQ(ClassFromName(GetCorlib(), "Tests", "Node"), nullptr);
    EXPECT_EQ(ClassFromName(GetCorlib(), "System", "Int32"), Core("System.Int32"));
    // The nested class is asked for under the namespace of its outer class, with the slash in the
    // name, although its own namespace field is empty.
    EXPECT_EQ(ClassFromName(AssemblyGetImage(tests), "Tests", "Outer/Inner"), Core("Tests.Outer/Inner"));
    EXPECT_EQ(ClassFromName(AssemblyGetImage(tests), "Tests", "Nothing"), nullptr);
}

TEST(ScriptRuntimeMetadata, NestedEnumAndElementClasses)
{
    Class* inner = Core("Tests.Outer/Inner");
    EXPECT_EQ(inner->declaringType, Core("Tests.Outer"));
    EXPECT_EQ(Core("Tests.Outer")->declaringType, nullptr);
    // For an enum the element class is the integer type underneath, for an array the class of its
    // elements, and for an ordinary class the class itself.
    EXPECT_EQ(Core("Tests.SmallEnum")->elementClass, Core("System.Int16"));
    EXPECT_EQ(Core("Tests.Node")->elementClass, Core("Tests.Node"));
    EXPECT_EQ(Core("System.Int32[]")->elementClass, Core("System.Int32"));
    EXPECT_EQ(ArrayClassGet(Core("System.Int32"), 1), Core("System.Int32[]"));
    EXPECT_EQ(ArrayClassGet(Core("System.Int32"), 2), nullptr);

    // The element size is what one array slot takes; the instance size also counts the 16-byte
    // object header. Int32 gives 4 and 16 + 4 = 20, Point gives 8 and 16 + 8 = 24. A reference
    // class such as Node takes 8 in an array, the size of a pointer, however large the object is.
    const struct { const char* typeName; size_t elementSize; size_t instanceSize; } sizes[] = {
        {"System.Int32", 4, 20}, {"System.Double", 8, 24}, {"Tests.Point", 8, 24}, {"Tests.SmallEnum", 2, 18},
        {"Tests.Node", 8, sizeof(tests::Node)}, {"System.String", 8, 22},
    };
    for (const auto& row : sizes)
    {
        EXPECT_EQ(ClassGetElementSize(Core(row.typeName)), row.elementSize) << row.typeName;
        EXPECT_EQ(Core(row.typeName)->instanceSize, row.instanceSize) << row.typeName;
    }
    // Arrays of arrays and lists of arrays hold references.
    EXPECT_EQ(sizeof(void*), ClassGetElementSize(Core("System.Int32[]")));
}

TEST(ScriptRuntimeMetadata, FieldsInDeclarationOrderWithOffsetsAndFlags)
{
    Class* node = Core("Tests.Node");
    ASSERT_EQ(node->fields.size(), 4u);
    // Static fields take their place in the declaration order. s_Root has offset 0 because it lies
    // outside the object and is reached through staticAddress.
    const struct { const char* name; const char* type; size_t offset; uint16_t flags; } rows[] = {
        {"value", "System.Int32", 16, kFieldPublic},
        {"next", "Tests.Node", 24, kFieldPublic},
        {"pair", "Tests.Pair", 32, kFieldPrivate},
        {"s_Root", "Tests.Node", 0, kFieldPublic | kFieldStatic},
    };
    for (size_t i = 0; i < 4; ++i)
    {
        const Field& field = node->fields[i];
        EXPECT_STREQ(field.name, rows[i].name);
        EXPECT_EQ(TypeGetName(field.type), rows[i].type) << rows[i].name;
        EXPECT_EQ(field.offset, rows[i].offset) << rows[i].name;
        EXPECT_EQ(field.flags, rows[i].flags) << rows[i].name;
        EXPECT_EQ(field.parent, node);
    }
    // The metadata points at the C++ variable itself, so a write through either one is seen by the
    // other.
    EXPECT_EQ(node->fields[3].staticAddress, static_cast<void*>(&tests::Node::s_Root));
    // Value-struct offsets count the boxed header, as object offsets do.
    EXPECT_EQ(Core("Tests.Point")->fields[1].offset, 20u);
    // References: next, and the reference inside the struct field.
    EXPECT_EQ(node->referenceOffsets, (MetaVector<size_t>{24, 32}));
    EXPECT_TRUE(node->hasReferences);
    EXPECT_FALSE(Core("Tests.Point")->hasReferences);
    // The result is the address of the entry in the class's own field list, not of a copy.
    EXPECT_EQ(ClassGetFieldByName(node, "next"), &node->fields[1]);
    EXPECT_EQ(ClassGetFieldByName(node, "nothing"), nullptr);
    // Inherited fields stay with their declaring class.
    EXPECT_EQ(Core("Tests.Circle")->fields.size(), 1u);
    // The offset counts from the start of the whole object, inherited part included, so the first
    // field Circle adds does not sit at 16, right behind the header.
    EXPECT_EQ(Core("Tests.Circle")->fields[0].offset, 20u);
}

TEST(ScriptRuntimeMetadata, GenericListInstanceHasItemsAsSecondField)
{
    Class* list = Core("System.Collections.Generic.List`1<System.Int32>");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->fields.size(), 4u);
    // The static comes first, which puts _items at index 1 of the list although it lies directly
    // behind the header, at offset 16.
    EXPECT_TRUE(list->fields[0].IsStatic());
    EXPECT_STREQ(list->fields[1].name, "_items");
    EXPECT_EQ(list->fields[1].offset, 16u);
    EXPECT_EQ(TypeGetName(list->fields[1].type), "System.Int32[]");
    EXPECT_EQ(list->fields[1].type->kind, kTypeSZArray);
    // For an array type this gives the class of the elements and not the array class.
    EXPECT_EQ(TypeGetClassOrElementClass(list->fields[1].type), Core("System.Int32"));
    EXPECT_STREQ(list->fields[2].name, "_size");
    EXPECT_STREQ(list->fields[3].name, "_version");
    EXPECT_EQ(list->genericDefinition, Core("System.Collections.Generic.List`1"));
    EXPECT_EQ(list->image, GetCorlib());
    // The definition keeps its parameter.
    EXPECT_EQ(TypeGetName(Core("System.Collections.Generic.List`1")->fields[1].type), "!0[]");
    // Same name, same class; a field naming the instance finds it too.
    EXPECT_EQ(Core("Tests.Holder")->fields[0].type->klass, list);
    Class* nodeList = Core("Tests.Holder")->fields[1].type->klass;
    ASSERT_NE(nodeList, nullptr);
    EXPECT_EQ(TypeGetName(nodeList->fields[1].type), "Tests.Node[]");
    // Method parameters are replaced as well as field types: the first method of the list of nodes
    // takes a Tests.Node.
    EXPECT_EQ(nodeList->methods[0].params[0]->klass, Core("Tests.Node"));
}

TEST(ScriptRuntimeMetadata, InflatingTheTestDefinition)
{
    Class* box = Core("Tests.Box`1");
    const Class* args[] = {Core("Tests.Node")};
    Class* boxOfNode = ClassInflate(box, args, 1);
    ASSERT_NE(boxOfNode, nullptr);
    // Asking again with the same arguments returns the class already made, which is what keeps
    // pointer comparison valid for instances.
    EXPECT_EQ(ClassInflate(box, args, 1), boxOfNode);
    // Two requests that give null: a count that does not match the definition's one parameter, and
    // a class that is no generic definition.
    EXPECT_EQ(ClassInflate(box, args, 0), nullptr);
    EXPECT_EQ(ClassInflate(Core("Tests.Node"), args, 1), nullptr);
    EXPECT_EQ(boxOfNode->fullName, "Tests.Box`1<Tests.Node>");
    EXPECT_EQ(TypeGetName(boxOfNode->fields[0].type), "Tests.Node");
    EXPECT_EQ(TypeGetName(boxOfNode->fields[1].type), "Tests.Node[]");
    EXPECT_TRUE(boxOfNode->isInflated);
    EXPECT_FALSE(boxOfNode->isGenericDefinition);
    EXPECT_EQ(boxOfNode->kind, kTypeGenericInst);

    // A value parameter larger than the shared layout's slot is refused.
    LogCapture log;
    const Class* pair[] = {Core("Tests.Pair")};
    // The refusal shows in two places, the null result and a log message naming the instance, the
    // argument and the field, so the capture has to be open before this call.
    EXPECT_EQ(ClassInflate(box, pair, 1), nullptr);
    EXPECT_TRUE(log.Contains("Tests.Box`1<Tests.Pair> cannot be made: Tests.Pair is too large for field value"));
    // An Int32 fits the slot, so the same definition still gives an instance after the refusal.
    const Class* small[] = {Core("System.Int32")};
    EXPECT_NE(ClassInflate(box, small, 1), nullptr);
}

TEST(ScriptRuntimeMetadata, InstancesMadeDuringResolutionGetTheirArgumentsLayout)
{
    // Made while the test assembly resolved, before Pair's layout was known.
    Class* listOfPair = Core("Tests.Holder")->fields[2].type->klass;
    ASSERT_NE(listOfPair, nullptr);
    EXPECT_EQ(listOfPair->fullName, "System.Collections.Generic.List`1<Tests.Pair>");
    Class* items = listOfPair->fields[1].type->klass;
    EXPECT_EQ(items->fullName, "Tests.Pair[]");
    // An array of structs has references when its struct has them, so Pair[] does and Point[] does
    // not. An answer fixed before Pair's fields were known would come out false here.
    EXPECT_TRUE(items->hasReferences);
    EXPECT_FALSE(Core("Tests.Point[]")->hasReferences);
    // _items at 16 is the one reference in the list object. Those inside the pairs lie in the
    // array object and are the business of the array's class.
    EXPECT_EQ(listOfPair->referenceOffsets, (MetaVector<size_t>{16}));

    // A struct parameter with a reference, laid out after the instance was made.
    Class* boxOfRef = Core("Tests.Holder")->fields[3].type->klass;
    ASSERT_NE(boxOfRef, nullptr);
    EXPECT_EQ(boxOfRef->fullName, "Tests.Box`1<Tests.Ref>");
    // The value field at 16 is a Ref whose reference takes 8 bytes, and the array field follows at
    // 16 + 8 = 24. The first entry is there only if Ref's layout reached the instance.
    EXPECT_EQ(boxOfRef->referenceOffsets, (MetaVector<size_t>{16, 24}));
}

TEST(ScriptRuntimeMetadata, SubclassAndAttributeTests)
{
    Class* circle = Core("Tests.Circle");
    Class* shape = Core("Tests.Shape");
    Class* ishape = Core("Tests.IShape");
    // A class counts as a subclass of itself.
    EXPECT_TRUE(ClassIsSubclassOf(circle, circle));
    EXPECT_TRUE(ClassIsSubclassOf(circle, shape));
    // The third argument decides whether interfaces count, so the same pair gives false on the
    // next line. Left out, as in the CoroutineEnumerator check, it lets interfaces count.
    EXPECT_TRUE(ClassIsSubclassOf(circle, ishape, true));
    EXPECT_FALSE(ClassIsSubclassOf(circle, ishape, false));
    EXPECT_FALSE(ClassIsSubclassOf(shape, circle));
    EXPECT_TRUE(ClassIsSubclassOf(Core("Tests.Node"), Core("System.Object")));
    EXPECT_TRUE(ClassIsSubclassOf(Core("Covane.CoroutineEnumerator"), Core("System.Collections.IEnumerator")));

    EXPECT_TRUE(ClassHasAttribute(circle, Core("Tests.MarkerAttribute")));
    // An attribute is also found when it is asked for by its base class.
    EXPECT_TRUE(ClassHasAttribute(circle, Core("System.Attribute")));
    // Circle's attribute does not reach up to the class it derives from.
    EXPECT_FALSE(ClassHasAttribute(shape, Core("Tests.MarkerAttribute")));
    EXPECT_FALSE(ClassHasAttribute(circle, Core("System.ObsoleteAttribute")));
}

TEST(ScriptRuntimeMetadata, MethodLookupRows)
{
    Class* node = Core("Tests.Node");
    Class* calculator = Core("Tests.Calculator");
    Class* circle = Core("Tests.Circle");
    Class* argumentException = Core("System.ArgumentNullException");
    Class* handler = Core("System.UnhandledExceptionEventHandler");
    const struct
    {
        Class* klass;
        const char* name;
        // -1 takes any number of parameters.
        int32_t count;
        int32_t flags;
        bool found;
        // The class that declares the method found, which is a base when the search had to climb;
        // null in the rows that find nothing.
        Class* declaring;
    } rows[] = {
        {node, "GetValue", 0, 0, true, node},
        {node, "GetValue", 1, 0, false, nullptr},
        {node, "GetValue", -1, kLookupStaticOnly, false, nullptr},
        {node, "GetValue", -1, kLookupInstanceOnly, true, node},
        {node, "GetValue", -1, kLookupNoParameters, true, node},
        {node, "SetValue", -1, kLookupNoParameters, false, nullptr},
        {node, "Twice", 1, kLookupInstanceOnly, false, nullptr},
        {node, "Twice", 1, kLookupStaticOnly, true, node},
        {circle, "BaseOnly", 0, 0, true, Core("Tests.Shape")},
        {circle, "BaseOnly", 0, kLookupDeclaredOnly, false, nullptr},
        {circle, "Describe", 0, kLookupDeclaredOnly, true, circle},
        // The nearer class's method of a name hides the base's.
        {circle, "Describe", 0, 0, true, circle},
        {circle, "Describe", -1, kLookupInstanceOnly, true, circle},
        // Three bases up, past classes that declare nothing.
        {argumentException, "get_Message", 0, 0, true, Core("System.Exception")},
        {argumentException, "get_Message", 0, kLookupDeclaredOnly, false, nullptr},
        // A delegate's chain passes classes without methods of their own.
        {handler, "Invoke", 2, 0, true, handler},
        {handler, "Missing", -1, 0, false, nullptr},
        {handler, "", -1, 0, false, nullptr},
        {calculator, "Generic", -1, 0, false, nullptr},
        {calculator, "getvalue", -1, 0, false, nullptr},
    };
    for (const auto& row : rows)
    {
        const Method* method = ClassGetMethod(row.klass, row.name, row.count, row.flags);
        EXPECT_EQ(method != nullptr, row.found) << row.name << " " << row.count << " " << row.flags;
        if (method != nullptr)
        {
            EXPECT_EQ(method->klass, row.declaring) << row.name;
        }
    }
    // Overloads: the first declared one of the count.
    const Method* add2 = ClassGetMethod(calculator, "Add", 2);
    ASSERT_NE(add2, nullptr);
    EXPECT_EQ(TypeGetName(add2->params[0]), "System.Int32");
    // With any count allowed, the overload declared first wins. methods[1] is a later one with a
    // Single as its second parameter.
    EXPECT_EQ(ClassGetMethod(calculator, "Add", -1), add2);
    EXPECT_EQ(ClassGetMethod(calculator, "Add", 3)->ParamCount(), 3);
    EXPECT_EQ(TypeGetName(calculator->methods[1].params[1]), "System.Single");
}

TEST(ScriptRuntimeMetadata, MethodLookupFromMadeClasses)
{
    // Generic instances and array classes are made after the metadata is
    // resolved; their lookups reach their own and their bases' methods.
    Class* intClass = Core("System.Int32");
    const Class* args[] = {intClass};
    Class* list = ClassInflate(Core("System.Collections.Generic.List`1"), args, 1);
    ASSERT_NE(list, nullptr);
    const Method* add = ClassGetMethod(list, "Add", 1);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->klass, list);
    // The count is part of the match: the list has an Add with one parameter and none with two.
    EXPECT_EQ(ClassGetMethod(list, "Add", 2), nullptr);

    // An array class has no methods of its element's.
    Class* circles = ArrayClassGet(Core("Tests.Circle"), 1);
    ASSERT_NE(circles, nullptr);
    // Any count and no flags make this the widest lookup, so null shows that the element's methods
    // are not mixed in.
    EXPECT_EQ(ClassGetMethod(circles, "Describe", -1), nullptr);
}

TEST(ScriptRuntimeMetadata, TheMethodIndexEpochMovesWithEveryIndexBuiltAndOnlyThen)
{
    // What callers that keep lookup answers rely on: lookups leave the epoch
    // as it is, a class made (and its index built) moves it.
    Class* circle = Core("Tests.Circle");
    const uint32_t before = GetMethodIndexEpoch();
    EXPECT_NE(ClassGetMethod(circle, "Describe", -1), nullptr);
    // A lookup that fails must leave the epoch alone just as one that succeeds does.
    EXPECT_EQ(ClassGetMethod(circle, "NoSuchMethod", -1), nullptr);
    EXPECT_EQ(before, GetMethodIndexEpoch());
    // This has to be a list that nothing made earlier. For an existing instance ClassInflate
    // returns the same class, no index is built and the epoch stays, so another test that makes a
    // list of UInt16 first would break this one.
    const Class* args[] = {Core("System.UInt16")};
    ASSERT_NE(ClassInflate(Core("System.Collections.Generic.List`1"), args, 1), nullptr);
    // Compared as unequal and not as one step further, because making one class may build more
    // than one index.
    EXPECT_NE(before, GetMethodIndexEpoch());
    const uint32_t after = GetMethodIndexEpoch();
    EXPECT_NE(ClassGetMethod(circle, "Describe", -1), nullptr);
    EXPECT_EQ(after, GetMethodIndexEpoch());
}

TEST(ScriptRuntimeMetadata, MethodSignaturesComeFromTheCppTypes)
{
    const Method* takeAll = ClassGetMethod(Core("Tests.Recorder"), "TakeAll", -1);
    ASSERT_NE(takeAll, nullptr);
    // The names follow the C++ parameter types: the struct passed by reference ends in an
    // ampersand, the enum keeps its own name, and the array parameter is System.Array with no
    // element type.
    const char* expected[] = {"System.Boolean", "System.Int32", "System.Single", "System.String", "System.Object",
        "Tests.Point&", "System.Array", "Tests.SmallEnum", "System.Int64", "System.IntPtr"};
    ASSERT_EQ(takeAll->ParamCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(TypeGetName(takeAll->params[static_cast<size_t>(i)]), expected[i]) << i;
    EXPECT_TRUE(takeAll->params[5]->byRef);
    EXPECT_EQ(TypeGetName(takeAll->returnType), "System.Void");
    EXPECT_FALSE(takeAll->IsStatic());
    EXPECT_TRUE(ClassGetMethod(Core("Tests.Node"), "Twice", 1)->IsStatic());
    EXPECT_EQ(TypeGetName(ClassGetMethod(Core("Tests.Routines"), "Count", 1)->returnType), "Covane.CoroutineEnumerator");
    // Class, colon, method and the parameter types in brackets: the form in which RuntimeInvoke's
    // refusals name a method.
    EXPECT_EQ(MethodGetFullName(ClassGetMethod(Core("Tests.Node"), "SetValue", 1)), "Tests.Node:SetValue(System.Int32)");
}

TEST(ScriptRuntimeMetadata, TypeNamesThatDoNotExist)
{
    EXPECT_EQ(ClassFromFullName("Tests.Nothing"), nullptr);
    // A missing element class or type argument makes the whole name fail; no array or list is made
    // around it.
    EXPECT_EQ(ClassFromFullName("Tests.Nothing[]"), nullptr);
    EXPECT_EQ(ClassFromFullName("System.Collections.Generic.List`1<Tests.Nothing>"), nullptr);
    // A by-reference name has a type but no class: this lookup gives null, while TypeFromName
    // returns a type with byRef set.
    EXPECT_EQ(ClassFromFullName("System.Int32&"), nullptr);
    ASSERT_NE(TypeFromName("System.Int32&"), nullptr);
    EXPECT_TRUE(TypeFromName("System.Int32&")->byRef);
    EXPECT_EQ(TypeFromName(""), nullptr);
    // The buffer belongs to the caller and has to go back through TypeNameFree.
    char* name = TypeNameNew(TypeFromName("Tests.Point&"));
    EXPECT_STREQ(name, "Tests.Point&");
    TypeNameFree(name);
    EXPECT_EQ(TypeNameNew(nullptr), nullptr);
}

TEST(ScriptRuntimeMetadata, VirtualOverrideAndReflection)
{
    tests::EnsureRuntime();
    Object* circle = NewObject(Core("Tests.Circle"));
    const Method* describe = ClassGetMethod(Core("Tests.Shape"), "Describe", 0);
    const Method* actual = MethodGetVirtual(circle, describe);
    EXPECT_EQ(actual->klass, Core("Tests.Circle"));
    // Without an object there is no class in which to look for an override, so the method comes
    // back unchanged.
    EXPECT_EQ(MethodGetVirtual(nullptr, describe), describe);

    Object* type = ClassGetReflectionType(Core("Tests.Node"));
    ASSERT_NE(type, nullptr);
    // Asked twice, the class gives the same reflection object, so such objects can be compared by
    // address.
    EXPECT_EQ(ClassGetReflectionType(Core("Tests.Node")), type);
    EXPECT_EQ(ClassFromReflectionType(type), Core("Tests.Node"));
    EXPECT_EQ(ObjectGetClass(type), Core("System.Type"));
    // An object that is no System.Type gives null, as a null pointer does.
    EXPECT_EQ(ClassFromReflectionType(circle), nullptr);
    EXPECT_EQ(ClassFromReflectionType(nullptr), nullptr);
    EXPECT_EQ(ClassGetReflectionType(nullptr), nullptr);
}

namespace
{
// A read-only field, a field and a class carrying attributes, declared with
// the metadata's own forms.
struct Flagged : covane::Object
{
    int32_t constant;
    int32_t kept;
    static constexpr const char* kScriptTypeName = "Tests.Flagged";
};
// The test below finds the fields by index, so it depends on this order.
constexpr FieldDef kFlaggedFields[] = {
    COVANE_FIELD(Flagged, constant, kFieldPublic | kFieldInitOnly),
    COVANE_FIELD_ATTRIBUTED(Flagged, kept, kFieldPrivate, "Tests.MarkerAttribute,System.ObsoleteAttribute"),
};
// Built from the inside out: the class, then its fields, then its attributes. The field kept has
// an attribute that the class lacks, which lets the test tell the two lists apart.
constexpr ClassDef kFlagged = WithAttributes(
    WithFields(DeclareClass(tests::kAssembly, "Tests", "Flagged", "System.Object", kTypePublic, sizeof(Flagged)),
        kFlaggedFields),
    "Tests.MarkerAttribute");
COVANE_REGISTER_CLASS(Flagged, kFlagged)
}

TEST(ScriptRuntimeMetadata, ReadOnlyFlagAndAttributeForms)
{
    Class* flagged = Core("Tests.Flagged");
    ASSERT_NE(nullptr, flagged);
    ASSERT_EQ(2u, flagged->fields.size());
    EXPECT_EQ(kFieldPublic | kFieldInitOnly, flagged->fields[0].flags);
    // The number is checked as well as the names, so a change in the value the constants combine
    // to fails here.
    EXPECT_EQ(0x26, flagged->fields[0].flags);
    EXPECT_FALSE(FieldHasAttribute(&flagged->fields[0], Core("Tests.MarkerAttribute")));
    // kept names two attributes in one comma-separated string, and each has to be found by itself.
    EXPECT_TRUE(FieldHasAttribute(&flagged->fields[1], Core("Tests.MarkerAttribute")));
    EXPECT_TRUE(FieldHasAttribute(&flagged->fields[1], Core("System.ObsoleteAttribute")));
    EXPECT_TRUE(ClassHasAttribute(flagged, Core("Tests.MarkerAttribute")));
    // ObsoleteAttribute is given to the field kept alone; a field's attributes must not show up on
    // its class.
    EXPECT_FALSE(ClassHasAttribute(flagged, Core("System.ObsoleteAttribute")));
}

TEST(ScriptRuntimeMetadata, AssemblyQualifiedNamesCarryTheAssemblyWithoutItsExtension)
{
    const Class* circle = ClassFromFullName("Tests.Circle");
    ASSERT_NE(nullptr, circle);
    ASSERT_NE(nullptr, circle->image);
    std::string assembly = circle->image->name;
    // Takes off the four characters of the extension, so CovaneTests.dll becomes CovaneTests.
    assembly.resize(assembly.size() - 4);
    EXPECT_EQ("Tests.Circle, " + assembly + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
        ClassGetAssemblyQualifiedName(circle));
    EXPECT_EQ("", ClassGetAssemblyQualifiedName(nullptr));
}
