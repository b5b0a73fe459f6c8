#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace
{
class ShaderPropertyIDTest : public scriptloop::ScriptPlayerLoopFixture
{
};
}

TEST_F(ShaderPropertyIDTest, ANullStringInternsNothingAndTextAlwaysGivesOneID)
{
    const int32_t first = ShaderPropertyIDFromScriptString(ScriptingStringNew("_FromScriptFirst"));
    EXPECT_EQ(-1, ShaderPropertyIDFromScriptString(nullptr));
    const int32_t second = ShaderPropertyIDFromScriptString(ScriptingStringNew("_FromScriptSecond"));
    EXPECT_GE(first, 0);
    // Names are numbered as they are interned: nothing came between.
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(first, ShaderPropertyIDFromScriptString(ScriptingStringNew("_FromScriptFirst")));
}

TEST_F(ShaderPropertyIDTest, NamesMetLatelyKeepTheirOwnIDsWhenTheyShareTheirLengthAndEnds)
{
    // Same length, first and last unit: each replaces the other in the
    // memo of recent names, and each still answers its own value.
    const char* const names[] = {"_MemoA_x", "_MemoB_x", "_MemoC_x", "_MemoA_x", "_MemoC_x", "_MemoB_x"};
    std::map<std::string, int32_t> seen;
    for (const char* name : names)
    {
        const int32_t id = ShaderPropertyIDFromScriptString(ScriptingStringNew(name));
        FastPropertyName property;
        property.Init(name);
        EXPECT_EQ(property.index, id) << name;
        auto inserted = seen.emplace(name, id);
        EXPECT_EQ(inserted.first->second, id) << name;
    }
    EXPECT_EQ(3u, seen.size());
    EXPECT_NE(seen["_MemoA_x"], seen["_MemoB_x"]);
    EXPECT_NE(seen["_MemoB_x"], seen["_MemoC_x"]);
}
