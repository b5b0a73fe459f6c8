#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingUtility.h"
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
