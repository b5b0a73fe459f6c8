/*
 * Checks that scripts see a text asset in two ways: as text that ends at the first zero byte, and
 * as an array of all its bytes. Make records each asset it creates so that TearDown can destroy
 * it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAssetScripting.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
class TextAssetScriptingTests : public monotests::ScriptingFixture
{
protected:
    void TearDown() override
    {
        // The assets go before the base class tears down the fixture they were created under.
        for (::Object* object : m_Objects)
            monotests::DestroyNative(object);
        ScriptingFixture::TearDown();
    }
    TextAsset* Make(const std::string& bytes)
    {
        TextAsset* asset = static_cast<TextAsset*>(monotests::NewNative(TextAsset::kClassID));
        // The explicit size keeps the bytes after a zero byte.
        asset->SetScript(EngineString(bytes.data(), bytes.size()));
        m_Objects.push_back(asset);
        return asset;
    }
    std::vector<::Object*> m_Objects;
};
}

TEST_F(TextAssetScriptingTests, ScriptsReadTextToTheFirstZeroByteAndEveryByte)
{
    const struct
    {
        std::string bytes;
        const char* text;
    } cases[] = {{std::string("ab\0c", 4), "ab"}, {"", ""}, {"plain", "plain"}};
    // For the first case the text is "ab" while the array has length 4.
    for (const auto& c : cases)
    {
        TextAsset* asset = Make(c.bytes);
        EngineString text;
        ScriptingStringToUTF8(text, TextAssetGetText(*asset));
        EXPECT_EQ(std::string(c.text), text.c_str());
        ScriptingArrayPtr array = TextAssetGetBytes(*asset);
        ASSERT_NE(nullptr, array);
        ASSERT_EQ((int)c.bytes.size(), ScriptingArrayGetLength(array));
        // An empty array has no element 0 whose address could be taken.
        if (!c.bytes.empty())
        {
            EXPECT_EQ(0, std::memcmp(c.bytes.data(), ScriptingArrayElementAddress(array, 0, 1), c.bytes.size()));
        }
    }
}
