/*
 * Describes the layout of a script class as a tree of named and typed nodes, instead of moving the
 * values. Each command opens a node on the generator, adds its size or children, and closes it
 * again, so begin and end calls must stay paired. The node makers are templates built twice, once
 * for a field and once for an array element, and fill two tables indexed by field kind. The array
 * command wraps one run of an element command, whatever the array holds. A class can be described
 * with no instance at all: data addresses are then null, and nested classes pass the missing
 * instance on.
 */
#include "Runtime/Mono/Serialization/TypeTreeGeneratorCommands.h"

#include <cstdio>

#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptValueTypes.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"

namespace
{
// The flag of a string's "Array" node and of a reference's two members.
constexpr TransferMetaFlags kHiddenMemberFlags = kHideInEditorMask;

// The cast is unchecked, so the transfer in the context has to be a TypeTreeGenerator.
TypeTreeGenerator& GeneratorOf(const ScriptTransferRunContext& context)
{
    return *static_cast<TypeTreeGenerator*>(context.transfer);
}

// What a node is called: the field's own name and flags, or "data" with
// none for an array's element, which inherits the field's.
struct NodeName
{
    const char* name;
    TransferMetaFlags flags;
};

NodeName FieldNode(const void* payload)
{
    return NodeName{ScriptFieldDescriptorOf(payload).name, ScriptFieldDescriptorOf(payload).metaFlags};
}

constexpr NodeName kElementNode{"data", kNoTransferFlags};

// With no instance there is nothing to add the offset to, so the node gets a null address instead
// of a small invalid pointer.
const void* FieldData(const ScriptTransferRunContext& context, const void* payload)
{
    return context.instance != nullptr ? ScriptFieldAddress(context, ScriptFieldDescriptorOf(payload).offset) : nullptr;
}

// The size is set while the node is open, since it belongs to the node begun last. It has to be
// given by hand, as no value passes through the generator here.
void AddBasicNode(TypeTreeGenerator& generator, const NodeName& node, const char* typeName, int32_t size,
    const void* data)
{
    generator.BeginTransfer(node.name, typeName, data, node.flags);
    generator.SetByteSize(size);
    generator.EndTransfer();
}

// Builds three levels: the string, its "Array", and one "data" node of type char that stands for
// all characters and so has no address. The alignment comes after the array is closed but before
// the string is, which makes it part of the string, as in the stream, where the padding follows
// the text.
void AddStringNode(TypeTreeGenerator& generator, const NodeName& node, const void* data)
{
    generator.BeginTransfer(node.name, "string", data, node.flags);
    generator.BeginArrayTransfer("Array", "Array", kHiddenMemberFlags);
    AddBasicNode(generator, NodeName{"data", kNoTransferFlags}, "char", 1, nullptr);
    generator.EndArrayTransfer();
    generator.Align();
    generator.EndTransfer();
}

// "PPtr<$" + the declared class name + ">"; a name too long for the buffer
// is cut, which no class of a script assembly comes near.
void AddReferenceNode(TypeTreeGenerator& generator, const NodeName& node, ScriptingClassPtr declared, const void* data)
{
    // Without a class or a class name the type becomes "PPtr<$Object>". The limit of 120 fits the
    // buffer exactly: 6 characters before the name, 120 of the name, the closing bracket and the
    // terminator make 128, so even a cut name keeps its bracket.
    const char* className = declared != nullptr ? ScriptingClassGetName(declared) : nullptr;
    char typeName[128];
    std::snprintf(typeName, sizeof(typeName), "PPtr<$%.120s>", className != nullptr ? className : "Object");
    generator.BeginTransfer(node.name, typeName, data, node.flags);
    // A placeholder that lets TransferPPtr add the members of the reference under the open node;
    // the field's own address went to BeginTransfer.
    int32_t instanceID = 0;
    generator.TransferPPtr(instanceID);
    generator.EndTransfer();
}

// The value-type node from a default value: the generator reads nothing of it.
void AddValueTypeNode(TypeTreeGenerator& generator, const NodeName& node, ScriptFieldKind kind)
{
    // Zeroed storage for the kinds that are plain bytes. It must hold the largest of them, the
    // 64-byte matrix, so a bigger kind would need a bigger buffer. The four kinds with cases of
    // their own are class objects and have to be constructed properly instead.
    alignas(16) unsigned char inlineValue[64] = {};
    switch (kind)
    {
        case kScriptFieldAnimationCurve:
        {
            AnimationCurve value;
            TransferScriptValueType(kind, &value, node.name, node.flags, generator);
            return;
        }
        case kScriptFieldGradient:
        {
            Gradient value;
            TransferScriptValueType(kind, &value, node.name, node.flags, generator);
            return;
        }
        case kScriptFieldRectOffset:
        {
            RectOffset value;
            TransferScriptValueType(kind, &value, node.name, node.flags, generator);
            return;
        }
        case kScriptFieldGUIStyle:
        {
            GUIStyle value;
            TransferScriptValueType(kind, &value, node.name, node.flags, generator);
            return;
        }
        default: TransferScriptValueType(kind, inlineValue, node.name, node.flags, generator); return;
    }
}

// ---- Node makers per field kind, for a field and for an array element ----

template<bool kElement>
NodeName NodeOf(const void* payload)
{
    return kElement ? kElementNode : FieldNode(payload);
}

template<bool kElement, int32_t kSize, bool kAlign>
void BasicCommand(const void* payload, ScriptTransferRunContext& context, const char* typeName)
{
    TypeTreeGenerator& generator = GeneratorOf(context);
    // An element gets no address, because its one node describes all elements of the array and not
    // a particular one.
    AddBasicNode(generator, NodeOf<kElement>(payload), typeName, kSize, kElement ? nullptr : FieldData(context, payload));
    // An element's alignment belongs to the array (see ArrayFieldCommand).
    if (kAlign && !kElement)
        generator.Align();
}

// A string literal can't be a template argument, so the macro makes one named function template
// per type name. That also gives each type its own function address, which AlignmentOf relies on
// to recognise small elements.
#define KEMRA_BASIC_NODE(Function, TypeName, Size, Align)                              \
    template<bool kElement>                                                            \
    void Function(const void* payload, ScriptTransferRunContext& context)              \
    {                                                                                  \
        BasicCommand<kElement, Size, Align>(payload, context, TypeName);               \
    }

KEMRA_BASIC_NODE(UInt8Node, "UInt8", 1, true)
KEMRA_BASIC_NODE(SInt8Node, "SInt8", 1, true)
KEMRA_BASIC_NODE(UInt16Node, "UInt16", 2, true)
KEMRA_BASIC_NODE(SInt16Node, "SInt16", 2, true)
KEMRA_BASIC_NODE(SInt32Node, "int", 4, false)
KEMRA_BASIC_NODE(UInt32Node, "unsigned int", 4, false)
KEMRA_BASIC_NODE(SInt64Node, "SInt64", 8, false)
KEMRA_BASIC_NODE(UInt64Node, "UInt64", 8, false)
KEMRA_BASIC_NODE(FloatNode, "float", 4, false)
KEMRA_BASIC_NODE(DoubleNode, "double", 8, false)
#undef KEMRA_BASIC_NODE

template<bool kElement>
void StringNode(const void* payload, ScriptTransferRunContext& context)
{
    AddStringNode(GeneratorOf(context), NodeOf<kElement>(payload), kElement ? nullptr : FieldData(context, payload));
}

template<bool kElement>
void ReferenceNode(const void* payload, ScriptTransferRunContext& context)
{
    // The declared class is taken from elementClass for a single field as well as for an array
    // element.
    AddReferenceNode(GeneratorOf(context), NodeOf<kElement>(payload), ScriptFieldDescriptorOf(payload).elementClass,
        kElement ? nullptr : FieldData(context, payload));
}

template<bool kElement, ScriptFieldKind kKind>
void ValueTypeNode(const void* payload, ScriptTransferRunContext& context)
{
    // Unlike basic nodes, these get no address of the field, even when there is an instance; the
    // tree below them comes from a default value.
    AddValueTypeNode(GeneratorOf(context), NodeOf<kElement>(payload), kKind);
}

// One list yields both tables, so fields and elements can't get out of step with each other. The
// order still has to follow the field kinds, with entry 0 left empty, and match the tables of the
// streamed writer.
template<bool kElement>
constexpr ScriptTransferCommandFunction kCommands[kScriptFieldKindCount] = {
    nullptr,
    &UInt8Node<kElement>,   // Bool
    &UInt16Node<kElement>,  // Char
    &SInt8Node<kElement>,
    &UInt8Node<kElement>,
    &SInt16Node<kElement>,
    &UInt16Node<kElement>,
    &SInt32Node<kElement>,
    &UInt32Node<kElement>,
    &SInt64Node<kElement>,
    &UInt64Node<kElement>,
    &FloatNode<kElement>,
    &DoubleNode<kElement>,
    &StringNode<kElement>,
    &ValueTypeNode<kElement, kScriptFieldVector3>,
    &ValueTypeNode<kElement, kScriptFieldVector2>,
    &ValueTypeNode<kElement, kScriptFieldVector4>,
    &ValueTypeNode<kElement, kScriptFieldRect>,
    &ValueTypeNode<kElement, kScriptFieldQuaternion>,
    &ValueTypeNode<kElement, kScriptFieldMatrix4x4>,
    &ValueTypeNode<kElement, kScriptFieldBounds>,
    &ValueTypeNode<kElement, kScriptFieldColor>,
    &ValueTypeNode<kElement, kScriptFieldColor32>,
    &ValueTypeNode<kElement, kScriptFieldLayerMask>,
    &ValueTypeNode<kElement, kScriptFieldAnimationCurve>,
    &ValueTypeNode<kElement, kScriptFieldGradient>,
    &ValueTypeNode<kElement, kScriptFieldRectOffset>,
    &ValueTypeNode<kElement, kScriptFieldGUIStyle>,
    &ReferenceNode<kElement>,
};

// ---- Nested classes and arrays ----

// The instance nested commands describe: with a holder, the field's (a null
// class field receives a new constructed object first); without one, none,
// and nothing is created.
ScriptTransferRunArguments GeneratorNestedInstance(const NestedClassPayload& payload,
    const ScriptTransferRunArguments& holder)
{
    // The class is still passed on, so the nested commands know what they describe. They see a
    // null instance in turn, which brings deeper nested classes back to this branch.
    if (holder.instance == nullptr)
        return ScriptTransferRunArguments{1, nullptr, payload.descriptor.klass};
    return GetNestedClassInstance(payload, holder);
}

void NestedClassNode(const void* payload, ScriptTransferRunContext& context)
{
    const NestedClassPayload& nested = *static_cast<const NestedClassPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, nested.commandCount);
    TypeTreeGenerator& generator = GeneratorOf(context);
    // The node is opened before the nested commands run, so that the members become its children.
    // Its address is that of the field in the holder, not of the nested object.
    generator.BeginTransfer(nested.descriptor.name, nested.descriptor.className, FieldData(context, payload),
        nested.descriptor.metaFlags);
    RunNestedScriptCommands(commands, (size_t)nested.commandCount, context.transfer,
        GeneratorNestedInstance(nested, context));
    generator.EndTransfer();
}

// The element of an array of nested classes: the class's commands once, against no object.
void NestedClassElementNode(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, array.commandCount);
    TypeTreeGenerator& generator = GeneratorOf(context);
    generator.BeginTransfer("data", "Generic Mono", nullptr, kNoTransferFlags);
    // The null instance also keeps nested classes inside the element from being created, as
    // GeneratorNestedInstance stops at it.
    RunNestedScriptCommands(commands, (size_t)array.commandCount, context.transfer,
        ScriptTransferRunArguments{1, nullptr, array.descriptor.elementClass});
    generator.EndTransfer();
}

// Arrays of one-byte elements align after the "Array" node (bytes and
// bools; signed bytes do not) and after the field; of two-byte elements
// after the field.
struct ArrayAlignment
{
    bool insideAfterArray;
    bool afterField;
};

ArrayAlignment AlignmentOf(ScriptTransferCommandFunction element)
{
    // The payload is judged by the address of its element command. Bool arrays match here because
    // Bool shares UInt8Node, and Char arrays match below through UInt16Node. A new one- or
    // two-byte element function has to be added here, or its arrays would be described without
    // alignment.
    if (element == &UInt8Node<true>)
        return ArrayAlignment{true, true};
    if (element == &SInt8Node<true> || element == &UInt16Node<true> || element == &SInt16Node<true>)
        return ArrayAlignment{false, true};
    // Elements of four or eight bytes end on a multiple of four anyway, and strings carry their
    // own alignment.
    return ArrayAlignment{false, false};
}

void ArrayFieldNode(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    TypeTreeGenerator& generator = GeneratorOf(context);
    // Arrays of nested classes are told apart by their command too: their node bears the element
    // class's name, all others are called "vector".
    const bool nestedElements = array.elementCommand == &NestedClassElementNode;
    generator.BeginTransfer(array.descriptor.name, nestedElements ? array.elementClassName : "vector",
        FieldData(context, payload), array.descriptor.metaFlags);
    generator.BeginArrayTransfer("Array", "Array", kNoTransferFlags);
    // A count of -1 stands for no array. The element commands of this table don't look at it: they
    // describe the element type once, so an empty or missing array gives the same tree as a full
    // one.
    ScriptArrayRef none{nullptr, -1};
    ScriptElementContext elements;
    static_cast<ScriptTransferRunContext&>(elements) = context;
    elements.array = &none;
    array.elementCommand(payload, elements);
    generator.EndArrayTransfer();
    const ArrayAlignment alignment = AlignmentOf(array.elementCommand);
    // For a byte array the order is: close "Array", align, close the field, align again. The first
    // alignment thus falls inside the field's node and the second behind it. A uint16_t array gets
    // only the second, an int array neither.
    if (alignment.insideAfterArray)
        generator.Align();
    generator.EndTransfer();
    if (alignment.afterField)
        generator.Align();
}
}

const ScriptTransferKindCommands& GetTypeTreeGeneratorCommands()
{
    // The field table has to come before the element table. Swapped, every field would be named
    // "data" and lose its flags and address.
    static const ScriptTransferKindCommands s_Commands{{kScriptTransferTypeTreeGenerator, 0},
        GetSerializationCallbackCommand(kScriptTransferTypeTreeGenerator), kCommands<false>, kCommands<true>, &NestedClassNode,
        &ArrayFieldNode, &NestedClassElementNode};
    return s_Commands;
}
