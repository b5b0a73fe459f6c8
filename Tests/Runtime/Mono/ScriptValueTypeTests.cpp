// The engine value types' script-field transfers on native values, in every
// kind: their type trees against the script table, and their fix-ups after
// streamed, byte-swapped and stored-tree reads and a remap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Mono/Serialization/ScriptValueTypes.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
TypeTreeIterator ValueNode(const TypeTree& tree)
{
    return FindTreeChild(TypeTreeIterator(tree), "m_Value");
}

// Builds the tree of a record holding one T and returns the node of that T, so a test checks the
// value as a field sees it, not as a root. The iterator points into the caller's tree, which must
// outlive it.
template<class T>
TypeTreeIterator GenerateValueTree(TypeTree& tree)
{
    // There is one record per T, built on the first call and shared by later ones. The tests take
    // only its tree and leave its contents alone.
    static One<T> value;
    GenerateRecordTree(value, tree);
    return ValueNode(tree);
}

// A node's own flags: what it does not carry from the node above it.
uint32_t OwnFlags(TypeTreeIterator node, TypeTreeIterator parent)
{
    // The parent's flags are cleared from the node, except the two alignment flags, which are kept
    // even when the parent has them too. If the parent has flag A and the node has A and B, the
    // result is B. A flag the node sets itself is therefore lost when its parent also has it.
    return node.GetNode().m_MetaFlag & ~(parent.GetNode().m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag));
}
}

TEST(ScriptValueTypeTests, TheFourteenTreesMatchTheScriptTable)
{
    struct Row
    {
        const char* name;
        std::function<TypeTreeIterator(TypeTree&)> generate;
        const char* typeName;
        int version;
        // Whether the value's own node has a bit of the colour-or-bounds mask. Bounds is false
        // here because its two vectors have the bit, not the node above them.
        bool colorOrBounds;
        // Size in bytes of the whole value, or -1 for the rows whose size is not compared.
        int byteSize;
    };
    // ColorRGBA stands in two rows, so the name alone does not tell the colours apart: version 1
    // has 16 bytes and version 2 has 4.
    const Row rows[] = {
        {"Vector2", GenerateValueTree<ScriptVector2Value>, "Vector2f", 1, true, 8},
        {"Vector3", GenerateValueTree<ScriptVector3Value>, "Vector3f", 1, true, 12},
        {"Vector4", GenerateValueTree<ScriptVector4Value>, "Vector4f", 1, true, 16},
        {"Quaternion", GenerateValueTree<ScriptQuaternionValue>, "Quaternionf", 1, true, 16},
        {"Rect", GenerateValueTree<ScriptRectValue>, "Rectf", 2, false, 16},
        {"Matrix4x4", GenerateValueTree<ScriptMatrixValue>, "Matrix4x4f", 1, false, 64},
        {"Bounds", GenerateValueTree<ScriptBoundsValue>, "AABB", 1, false, 24},
        {"Color", GenerateValueTree<ScriptColorValue>, "ColorRGBA", 1, true, 16},
        {"Color32", GenerateValueTree<ScriptColor32Value>, "ColorRGBA", 2, false, 4},
        {"LayerMask", GenerateValueTree<ScriptLayerMaskValue>, "BitField", 2, false, 4},
        {"AnimationCurve", GenerateValueTree<AnimationCurve>, "AnimationCurve", 2, false, -1},
        {"Gradient", GenerateValueTree<Gradient>, "GradientNEW", 1, false, -1},
        {"RectOffset", GenerateValueTree<RectOffset>, "RectOffset", 1, false, 16},
        {"GUIStyle", GenerateValueTree<GUIStyle>, "GUIStyle", 1, false, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TypeTree tree;
        const TypeTreeIterator node = row.generate(tree);
        // The node is dereferenced next, so a missing one ends the test here and the rows after it
        // are not checked.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(row.typeName, node.GetTypeName());
        EXPECT_EQ(row.version, node.GetNode().m_Version);
        EXPECT_EQ(row.colorOrBounds, (node.GetNode().m_MetaFlag & kTransferAsColorOrBoundsMask) != 0);
        if (row.byteSize > 0)
        {
            EXPECT_EQ(row.byteSize, node.GetNode().m_ByteSize);
        }
    }
}

TEST(ScriptValueTypeTests, MemberFlagsAreTheTablesWhereTheEngineTransfersDiffer)
{
    TypeTree color;
    const TypeTreeIterator colorNode = GenerateValueTree<ScriptColorValue>(color);
    // Only the low byte is compared, and for equality: another flag in that byte fails the check,
    // while flags above it are ignored.
    for (const char* member : {"r", "g", "b", "a"})
        EXPECT_EQ(kHideInEditorMask, OwnFlags(FindTreeChild(colorNode, member), colorNode) & 0xFF) << member;
    // The engine's own float colour keeps members without the flag.
    TypeTree engineColor;
    const TypeTreeIterator engineNode = GenerateValueTree<ColorRGBAf>(engineColor);
    EXPECT_EQ(0u, FindTreeChild(engineNode, "r").GetNode().m_MetaFlag & kHideInEditorMask);

    TypeTree mask;
    const TypeTreeIterator maskNode = GenerateValueTree<ScriptLayerMaskValue>(mask);
    // All of the member's own flags must equal the constant, so an extra flag fails as well as a
    // missing one.
    EXPECT_EQ(kScriptLayerMaskBitsFlags, OwnFlags(FindTreeChild(maskNode, "m_Bits"), maskNode));
    TypeTree engineMask;
    const TypeTreeIterator engineMaskNode = GenerateValueTree<BitField>(engineMask);
    // The raw flags are tested here, so the bit must be neither set on the engine's member nor
    // passed down to it.
    EXPECT_EQ(0u, FindTreeChild(engineMaskNode, "m_Bits").GetNode().m_MetaFlag & 0x400000u);

    TypeTree bounds;
    const TypeTreeIterator boundsNode = GenerateValueTree<ScriptBoundsValue>(bounds);
    for (const char* member : {"m_Center", "m_Extent"})
    {
        const TypeTreeIterator vector = FindTreeChild(boundsNode, member);
        EXPECT_STREQ("Vector3f", vector.GetTypeName()) << member;
        // These are raw flags, which could include the parent's. The table test above finds the
        // bit absent on the Bounds node, so it can only come from the vector.
        EXPECT_NE(0u, vector.GetNode().m_MetaFlag & kTransferAsColorOrBoundsMask) << member;
    }

    TypeTree matrix;
    const TypeTreeIterator matrixNode = GenerateValueTree<ScriptMatrixValue>(matrix);
    // The second digit runs first. Starting with e00 and then e10 would store the same 64 bytes
    // transposed, which the size check could not notice.
    EXPECT_STREQ("e00", matrixNode.FirstChild().GetName());
    EXPECT_STREQ("e01", matrixNode.FirstChild().NextSibling().GetName());
}

TEST(ScriptValueTypeTests, TheStyleTreeHasItsStatesOffsetsAndFontAlignedAsTheTableSays)
{
    TypeTree tree;
    const TypeTreeIterator style = GenerateValueTree<GUIStyle>(tree);
    // The first and last of the eight states and of the offsets stand for their groups. The sizes
    // are those of the complete nested values, so a member added to a state or an offset changes
    // them.
    const struct
    {
        const char* member;
        const char* typeName;
        int byteSize;
    } rows[] = {
        {"m_Normal", "GUIStyleState", 28}, {"m_OnFocused", "GUIStyleState", 28}, {"m_Border", "RectOffset", 16},
        {"m_Overflow", "RectOffset", 16}, {"m_Font", "PPtr<Font>", 12}, {"m_ContentOffset", "Vector2f", 8},
    };
    for (const auto& row : rows)
    {
        const TypeTreeIterator node = FindTreeChild(style, row.member);
        ASSERT_FALSE(node.IsNull()) << row.member;
        EXPECT_STREQ(row.typeName, node.GetTypeName()) << row.member;
        EXPECT_EQ(row.byteSize, node.GetNode().m_ByteSize) << row.member;
    }
    EXPECT_STREQ("PPtr<Texture2D>", FindTreeChild(FindTreeChild(style, "m_Hover"), "m_Background").GetTypeName());
    for (const char* aligned : {"m_RichText", "m_StretchHeight"})
        EXPECT_NE(0u, FindTreeChild(style, aligned).GetNode().m_MetaFlag & kAlignBytesFlag) << aligned;
    // Alignment moves the position of what follows, so an extra flag here would shift the members
    // stored after it just as a missing one would above.
    EXPECT_EQ(0u, FindTreeChild(style, "m_WordWrap").GetNode().m_MetaFlag & kAlignBytesFlag);
}

// ---- Reads ----

TEST(ScriptValueTypeTests, Color32ReadsItsChannelsFromEitherByteOrder)
{
    // Four different values make a wrong order visible: reversed as one 32-bit number, they would
    // read back as 4, 3, 2, 1.
    const std::vector<uint8_t> bytes = Bytes({1, 2, 3, 4});
    One<ScriptColor32Value> plain;
    One<ScriptColor32Value> swapped;
    ReadBytes<StreamedReader>(bytes, plain);
    // The swapping reader gets the very same bytes, since the channels lie in the same order in
    // either kind of file.
    ReadBytes<StreamedSwapReader>(bytes, swapped);
    // Against a stored tree too, where the swap is undone only for a read "rgba".
    One<ScriptColor32Value> stored;
    stored.m_Value.value = ColorRGBA32(1, 2, 3, 4);
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    One<ScriptColor32Value> treeSwapped;
    ReadWithTypeTree(tree, bytes, treeSwapped, kSwapEndianess);
    for (const One<ScriptColor32Value>* read : {&plain, &swapped, &treeSwapped})
    {
        EXPECT_EQ(1, read->m_Value.value.r);
        EXPECT_EQ(2, read->m_Value.value.g);
        EXPECT_EQ(3, read->m_Value.value.b);
        EXPECT_EQ(4, read->m_Value.value.a);
    }
}

TEST(ScriptValueTypeTests, GradientCountsBelowTwoBecomeTwoAndThreeStayThree)
{
    Gradient stored;
    // One key of each kind is below the minimum of two, so the read has to supply the second. The
    // key's colour and its time of 7 are set to show what is copied and what is replaced.
    stored.m_NumColorKeys = 1;
    stored.m_NumAlphaKeys = 1;
    stored.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    stored.m_ColorTimes[0] = 7;
    One<Gradient> source;
    source.m_Value = stored;
    const std::vector<uint8_t> bytes = WriteBytes(source);
    ASSERT_EQ(68u, bytes.size());
    // Kind 0 reads the bytes as a stream and kind 1 against the stored tree. Both must apply the
    // same fix-up.
    for (int kind = 0; kind < 2; ++kind)
    {
        One<Gradient> read;
        if (kind == 0)
            ReadBytes<StreamedReader>(bytes, read);
        else
        {
            TypeTree tree;
            GenerateRecordTree(source, tree);
            ReadWithTypeTree(tree, bytes, read);
        }
        const Gradient& g = read.m_Value;
        EXPECT_EQ(2, g.m_NumColorKeys) << kind;
        EXPECT_EQ(2, g.m_NumAlphaKeys) << kind;
        // The added key repeats the first one's colour and alpha, so the gradient stays constant.
        // Its times become the two ends of the 16-bit range, 0 and 65535, and the stored 7 is
        // dropped.
        EXPECT_EQ(10, g.m_Keys[1].r) << kind;
        EXPECT_EQ(30, g.m_Keys[1].b) << kind;
        EXPECT_EQ(40, g.m_Keys[1].a) << kind;
        EXPECT_EQ(0, g.m_ColorTimes[0]) << kind;
        EXPECT_EQ(65535, g.m_ColorTimes[1]) << kind;
        EXPECT_EQ(65535, g.m_AlphaTimes[1]) << kind;
    }
    // Three is already above the minimum, so the count must come back as it was stored.
    source.m_Value.m_NumColorKeys = 3;
    One<Gradient> three;
    ReadBytes<StreamedReader>(WriteBytes(source), three);
    EXPECT_EQ(3, three.m_Value.m_NumColorKeys);
}

namespace
{
// A mask as an older file stored it.
template<int kVersion>
struct StoredMask
{
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;
    uint32_t m_Bits = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the generated tree, where the reader finds it as the stored
        // version. The type and member names match those of the mask being read, so only the
        // version differs.
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// A Rect stored without its height, a curve without its pre-infinity mode,
// a packed colour without "rgba".
struct StoredRectWithoutHeight
{
    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool kMightContainPPtr = false;
    float x = 1, y = 2, width = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Same type name and version as the current Rect, so the missing height is the only
        // difference the reader meets.
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
    }
};
struct StoredCurveWithoutPreInfinity
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kMightContainPPtr = false;
    std::vector<Keyframe> m_Curve;
    // Differs from the 2 expected for the absent pre-infinity mode, so a reader that mixed up the
    // two modes would be caught.
    int m_PostInfinity = 1;
    int m_RotationOrder = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Curve, "m_Curve", "vector");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
    }
};
struct StoredColorWithoutRGBA
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    // None of these bytes is 1 or 4, so the channel checks fail if this member is taken for the
    // colour.
    uint32_t other = 0x55667788;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(other, "other");
    }
};

// Writes one type and reads it back as another, with the tree of the written type telling the
// reader what the bytes hold. The flags go to the read alone; the bytes are written without them.
template<class Stored, class Read>
void ReadAgainstStoredTree(One<Stored>& stored, One<Read>& read, TransferInstructionFlags flags = 0)
{
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    ReadWithTypeTree(tree, WriteBytes(stored), read, flags);
}
}

TEST(ScriptValueTypeTests, AVersionOneMaskWithBit0x20FillsTheUpperHalf)
{
    const struct
    {
        uint32_t stored;
        int version;
        uint32_t read;
    } rows[] = {{0x0021, 1, 0xFFFF0021u}, {0x0001, 1, 0x0001u}, {0x0021, 2, 0x0021u}};
    // 0x0021 contains 0x20, so in version 1 the upper 16 bits are set and it reads as 0xFFFF0021.
    // 0x0001 lacks the bit, and version 2 is not converted, so both of those stay as stored.
    for (const auto& row : rows)
    {
        One<ScriptLayerMaskValue> read;
        // The version is a template argument, so each one needs its own stored type and a run-time
        // choice between them.
        if (row.version == 1)
        {
            One<StoredMask<1>> stored;
            stored.m_Value.m_Bits = row.stored;
            ReadAgainstStoredTree(stored, read);
        }
        else
        {
            One<StoredMask<2>> stored;
            stored.m_Value.m_Bits = row.stored;
            ReadAgainstStoredTree(stored, read);
        }
        EXPECT_EQ(row.read, read.m_Value.bits) << row.stored << " v" << row.version;
    }
}

TEST(ScriptValueTypeTests, AbsentMembersKeepTheirValues)
{
    One<StoredRectWithoutHeight> storedRect;
    One<ScriptRectValue> rect;
    // The height of 9 is in neither the stored record nor a zeroed Rect, so finding it afterwards
    // shows the read left it alone.
    rect.m_Value.value = Rectf(0, 0, 0, 9);
    ReadAgainstStoredTree(storedRect, rect);
    EXPECT_EQ(3.0f, rect.m_Value.value.width);
    EXPECT_EQ(9.0f, rect.m_Value.value.height);

    // A wrapped value is read into a default native value.
    One<StoredCurveWithoutPreInfinity> storedCurve;
    storedCurve.m_Value.m_Curve.push_back(Keyframe{1, 2, 0, 0});
    One<AnimationCurve> curve;
    ReadAgainstStoredTree(storedCurve, curve);
    // The 2 is the default of a new curve, as the file has no such member.
    EXPECT_EQ(2, curve.m_Value.GetPreInfinity());
    EXPECT_EQ(1, curve.m_Value.GetPostInfinity());
    EXPECT_EQ(1u, curve.m_Value.GetKeys().size());

    // With the swap flag, undoing the swap although no "rgba" was read would turn 1, 2, 3, 4 into
    // 4, 3, 2, 1. Both passes must leave the colour untouched.
    for (TransferInstructionFlags flags : {TransferInstructionFlags(0), TransferInstructionFlags(kSwapEndianess)})
    {
        One<StoredColorWithoutRGBA> storedColor;
        One<ScriptColor32Value> color;
        color.m_Value.value = ColorRGBA32(1, 2, 3, 4);
        ReadAgainstStoredTree(storedColor, color, flags);
        EXPECT_EQ(1, color.m_Value.value.r) << flags;
        EXPECT_EQ(4, color.m_Value.value.a) << flags;
    }
}

namespace
{
// Notes the IDs in the order they are asked for and answers each with itself plus 100, so a
// replaced ID is easy to tell from an old one.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        visited.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> visited;
};
}

TEST(ScriptValueTypeTests, AStyleRemapVisitsTheEightBackgroundsThenTheFont)
{
    GUIStyle style;
    // The order here is the expected order of visits: the states get IDs 1 to 8 and the font gets
    // 9.
    GUIStyleState* states[] = {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal,
        &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    for (int i = 0; i < 8; ++i)
        states[i]->m_Background.SetInstanceID(i + 1);
    style.m_Font.SetInstanceID(9);
    // The functor is asked for all nine IDs in both passes, but its answers reach the style only
    // when writing back: the font's 9 becomes 109, and otherwise stays 9.
    for (bool writeBack : {false, true})
    {
        RecordingFunctor functor;
        PPtrRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        // Each pass works on a fresh copy, so IDs written back in one cannot appear in another.
        GUIStyle copy = style;
        ASSERT_TRUE(TransferScriptValueType(kScriptFieldGUIStyle, &copy, "style", kNoTransferFlags, remap));
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}), functor.visited);
        EXPECT_EQ(writeBack ? 109 : 9, copy.m_Font.GetInstanceID());
        EXPECT_EQ(writeBack ? 101 : 1, copy.m_Normal.m_Background.GetInstanceID());
    }
}
