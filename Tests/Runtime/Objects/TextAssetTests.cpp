/*
 * Builds text assets holding chosen bytes and checks the exact bytes they are written as, that a
 * plain stream read and a type-tree read both restore them, and how the type tree describes the
 * two strings. The assets come from Make, which records them in m_Objects; TearDown destroys that
 * list after each test, so test bodies never free an asset themselves.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
class TextAssetTests : public testing::Test
{
protected:
    void TearDown() override
    {
        ::Object::LockRegistry();
        for (::Object* object : m_Objects)
            ::Object::DestroyAndFree(object);
        ::Object::UnlockRegistry();
    }
    TextAsset* Make(const std::string& bytes, const char* path = "")
    {
        TextAsset* asset = static_cast<TextAsset*>(
            CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The length is passed along with the pointer, so a zero byte inside the text does not end
        // it.
        asset->SetScript(EngineString(bytes.data(), bytes.size()));
        asset->SetPathName(path);
        m_Objects.push_back(asset);
        return asset;
    }
    std::vector<::Object*> m_Objects;
};
}

TEST_F(TextAssetTests, StoredFieldsAreKnownBytesWithZeroBytesKept)
{
    // The explicit count of 4 matters: building the string from the bare literal would stop at the
    // zero byte and keep only "ab".
    TextAsset* asset = Make(std::string("ab\0c", 4), "p");
    // Each string is a four-byte little-endian length, its bytes, then zeros up to a multiple of
    // four. The script fills four bytes and needs no padding, while "p" needs three, giving 4 + 8
    // + 8 = 20 bytes.
    const std::vector<uint8_t> expected = {0, 0, 0, 0,  // empty name
        4, 0, 0, 0, 'a', 'b', 0, 'c', 1, 0, 0, 0, 'p', 0, 0, 0};
    EXPECT_EQ(expected, WriteObjectBytes(*asset));
}

TEST_F(TextAssetTests, RoundTripKeepsEveryByteThroughBothReaders)
{
    TextAsset* source = Make(std::string("x\0y\0\0z\xff", 7), "Assets/Notes.txt");
    source->SetName("Notes");
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // Here the sizes are 12 for the name, 12 for the script with one padding byte, and 20 for the
    // path, 44 in all.
    ASSERT_EQ(0u, bytes.size() % 4);

    TextAsset* streamed = Make("");
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromVector(*streamed, buffer, 0);
    EXPECT_EQ(source->GetScript(), streamed->GetScript());
    EXPECT_EQ(std::string("Assets/Notes.txt"), streamed->GetPathName().c_str());
    EXPECT_STREQ("Notes", streamed->GetName());

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    TextAsset* typed = Make("");
    // The count must equal the whole stream; a smaller one would mean the tree's layout and the
    // written bytes had drifted apart.
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *typed));
    EXPECT_EQ(source->GetScript(), typed->GetScript());
    EXPECT_EQ(bytes, WriteObjectBytes(*typed));
}

TEST_F(TextAssetTests, TypeTreeMarksBothStringsAndTheirArrays)
{
    TextAsset* asset = Make("");
    TypeTree tree;
    GenerateTypeTree(*asset, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ("TextAsset", root.GetTypeName());
    const struct
    {
        const char* name;
        uint32_t meta;
    } cases[] = {{"m_Script", 0x4000001u}, {"m_PathName", 0x1u}};
    for (const auto& c : cases)
    {
        TypeTreeIterator field = FindTreeChild(root, c.name);
        ASSERT_FALSE(field.IsNull()) << c.name;
        EXPECT_STREQ("string", field.GetTypeName());
        // Both alignment flags are masked out, so the comparison covers only the remaining bits.
        EXPECT_EQ(c.meta, field.GetNode().m_MetaFlag & ~(uint32_t)(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) << c.name;
        TypeTreeIterator array = FindTreeChild(field, "Array");
        ASSERT_FALSE(array.IsNull()) << c.name;
        EXPECT_EQ(1u, array.GetNode().m_MetaFlag & 1u) << c.name;
        EXPECT_STREQ("char", FindTreeChild(array, "data").GetTypeName()) << c.name;
    }
}

TEST_F(TextAssetTests, PlainTextAssetHasAnEmptyClassName)
{
    EXPECT_TRUE(Make("x")->GetClassNameString().empty());
}
