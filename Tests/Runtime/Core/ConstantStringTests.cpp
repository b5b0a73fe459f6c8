/*
 * Tests the packed table of common strings, the lookup of names in it, and ConstantString, which
 * points either into that table or at a reference-counted heap block. A common name needs no
 * allocation; other text gets a block whose 4-byte header sits directly before the characters. The
 * header holds the count in its low 16 bits and the memory label in its high 16 bits, and the
 * tests read it to follow how copies share and release a block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>
#include <zlib.h>

#include "Runtime/Core/CommonString.h"
#include "Runtime/Core/ConstantString.h"

// Valid only for a string that owns a block. Text in the common table has no header, so the bytes
// before it mean something else.
static uint32_t BlockHeader(const ConstantString& text)
{
    uint32_t header;
    memcpy(&header, text.c_str() - 4, sizeof(header));
    return header;
}

TEST(CommonStringTests, TableMatchesTheStoredFormat)
{
    EXPECT_EQ(1043u, kCommonStringTableSize);
    // The checksum covers the whole table with its NULs, so a change to one byte shows. The
    // offsets used below hold only for this exact content.
    EXPECT_EQ(0x8E9CDC92u, crc32(0, reinterpret_cast<const Bytef*>(kCommonStringTable), kCommonStringTableSize));
    EXPECT_STREQ("int", kCommonStringTable + 222);
    EXPECT_STREQ("string", kCommonStringTable + 840);
    EXPECT_STREQ("m_ScriptingClassIdentifier", kCommonStringTable + 1015);
    EXPECT_EQ(kCommonStringTable + 222, CommonString::k_int);
    EXPECT_STREQ("PPtr<Material>", CommonString::k_PPtrMaterial);
    EXPECT_STREQ("unsigned int", CommonString::k_unsigned_int);
    EXPECT_EQ(kCommonStringTable + 1042, CommonString::k_Empty);
    int count = 0;
    // The strings lie end to end, so the length plus one for the NUL leads to the next. The walk
    // stops at k_Empty, the table's last byte, which is not counted.
    for (const char* p = kCommonStringTable; p < CommonString::k_Empty; p += strlen(p) + 1)
        ++count;
    EXPECT_EQ(99, count);
}

TEST(ConstantStringTableTests, HashBucketsByElfHash)
{
    // Each step shifts the hash left by four bits and adds the character: f gives 0x66, l 0x6CC, o
    // 0x6D2F, a 0x6D351 and t 0x6D3584. The top nibble stays clear, so nothing folds yet.
    EXPECT_EQ(0x006D3584u, ConstantStringTable::Hash("float"));
    EXPECT_EQ(14u, ConstantStringTable::Hash("float") % ConstantStringTable::kBucketCount);
    EXPECT_EQ(0u, ConstantStringTable::Hash(""));
    // Long names push bits past the top nibble, which folds back in.
    EXPECT_EQ(0x03761A22u, ConstantStringTable::Hash("m_ScriptingClassIdentifier"));
}

TEST(ConstantStringTableTests, FindAnswersTablePointersWithAndWithoutIndex)
{
    // The copy has an address of its own, so a match shows that the text is compared and that the
    // table's pointer is returned, not the caller's.
    char copy[] = "Vector3f";
    // Before the index exists the strings are scanned.
    ConstantStringTable::DestroyIndex();
    EXPECT_EQ(CommonString::k_Vector3f, ConstantStringTable::Find(copy));
    EXPECT_EQ(nullptr, ConstantStringTable::Find("Vector5f"));
    ConstantStringTable::CreateIndex();
    EXPECT_EQ(CommonString::k_Vector3f, ConstantStringTable::Find(copy));
    EXPECT_EQ(kCommonStringTable, ConstantStringTable::Find("AABB"));
    EXPECT_EQ(kCommonStringTable + 1015, ConstantStringTable::Find("m_ScriptingClassIdentifier"));
    EXPECT_EQ(nullptr, ConstantStringTable::Find("Vector5f"));
    EXPECT_EQ(nullptr, ConstantStringTable::Find(nullptr));
    EXPECT_EQ(CommonString::k_int, ConstantStringTable::Find(CommonString::k_int));
    // Every common string is found at its own place.
    for (const char* p = kCommonStringTable; p < CommonString::k_Empty; p += strlen(p) + 1)
    {
        std::string name(p);
        EXPECT_EQ(p, ConstantStringTable::Find(name.c_str())) << name;
    }
    ConstantStringTable::DestroyIndex();
}

TEST(ConstantStringTests, CommonTextAllocatesNothing)
{
    ConstantString text("float");
    EXPECT_EQ(CommonString::k_float, text.c_str());
    EXPECT_FALSE(text.owns_string());
    ConstantString empty;
    EXPECT_EQ(CommonString::k_Empty, empty.c_str());
    EXPECT_TRUE(empty.empty());
}

TEST(ConstantStringTests, OtherTextGetsACountedBlock)
{
    ConstantString text("floats");
    ASSERT_TRUE(text.owns_string());
    EXPECT_STREQ("floats", text.c_str());
    EXPECT_EQ(1u | 66u << 16, BlockHeader(text));
    // The block is the header, six characters and the NUL: 11 bytes.
    EXPECT_EQ(0, reinterpret_cast<uintptr_t>(text.c_str() - 4) % 16);
    {
        // A copy shares the block and raises the count to 2; the end of the scope brings it back
        // to 1.
        ConstantString copy(text);
        EXPECT_EQ(text.c_str(), copy.c_str());
        EXPECT_EQ(2u | 66u << 16, BlockHeader(text));
    }
    EXPECT_EQ(1u | 66u << 16, BlockHeader(text));
    // The same text built separately gets its own block, here under another label. Equality must
    // therefore compare characters, not addresses.
    ConstantString other("floats", kMemTypeTree);
    EXPECT_EQ(1u | static_cast<uint32_t>(kMemTypeTree) << 16, BlockHeader(other));
    EXPECT_TRUE(other == text);
    // Reset leaves a usable empty string that points into the table. Release leaves a null
    // pointer, which must not be read as text.
    text.Reset();
    EXPECT_EQ(CommonString::k_Empty, text.c_str());
    text.Release();
    EXPECT_EQ(nullptr, text.c_str());
}

TEST(ConstantStringTests, CopiesPastTheCountLimitGetTheirOwnBlock)
{
    ConstantString original("not a common name", kMemString);
    // A 16-bit count allows 65535 holders: the original and copies 0 to 65533. Copy 65534 is the
    // first to find the block full and has to get another.
    std::vector<ConstantString> copies(70000);
    for (ConstantString& copy : copies)
        copy = original;
    for (const ConstantString& copy : copies)
        ASSERT_STREQ("not a common name", copy.c_str());
    EXPECT_EQ(0xFFFFu | 66u << 16, BlockHeader(original));
    const ConstantString& fresh = copies[65534];
    EXPECT_NE(original.c_str(), fresh.c_str());
    EXPECT_EQ(66u, BlockHeader(fresh) >> 16);
    // Dropping the original's references keeps the later copies readable.
    original.Release();
    // Together with the original these are all the holders of the first block.
    for (size_t i = 0; i < 65534; ++i)
        copies[i].Release();
    for (size_t i = 65534; i < copies.size(); ++i)
        ASSERT_STREQ("not a common name", copies[i].c_str());
    copies.clear();
}

TEST(ConstantStringTests, SelfAssignmentKeepsTheText)
{
    ConstantString text("only reference");
    const ConstantString& alias = text;
    // The count is 1, so an assignment that dropped the old block before taking the new one would
    // free the very text it is about to share.
    text = alias;
    EXPECT_STREQ("only reference", text.c_str());
    EXPECT_EQ(1u | 66u << 16, BlockHeader(text));
    // The source pointer lies in the string's own block, which has to stay readable until its text
    // is taken over.
    text.assign(text.c_str());
    EXPECT_STREQ("only reference", text.c_str());
    text.CopyFrom(text);
    EXPECT_STREQ("only reference", text.c_str());
}

TEST(ConstantStringTests, CommonAndHeapTextCompare)
{
    ConstantString a("int");
    ConstantString b("int");
    ConstantString c("char");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a == "int");
    EXPECT_FALSE(ConstantString("heap text") == "other");
}

TEST(ConstantStringTests, CopiesMayBeReleasedOnAnyThread)
{
    ConstantString shared("shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // Each round takes two references and drops both, with at most 17 holders at a time, far
        // from the limit. A lost update would leave a final count other than 1 or free the block
        // while it is in use.
        threads.emplace_back([&shared] {
            for (int i = 0; i < 5000; ++i)
            {
                ConstantString copy(shared);
                ConstantString second;
                second = copy;
                if (strcmp(second.c_str(), "shared between threads") != 0)
                    ADD_FAILURE() << "copy lost its text";
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1u | 66u << 16, BlockHeader(shared));
}
