/*
 * Checks what the time and scripting seams answer by default, and that a fake takes over for as
 * long as it is in scope.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Tests/Runtime/Objects/FakeSeams.h"

TEST(SeamTests, TimeSourceDefaultsToAFixedClockAndTakesAFake)
{
    EXPECT_EQ(GetTimeSource().GetCurTime(), 0.0);
    EXPECT_EQ(GetTimeSource().GetFrameCount(), 0);
    {
        // Constructing the fake installs it, and leaving the block brings the default clock back.
        FakeTimeSource clock;
        clock.fixedTime = 1.5;
        clock.NextFrame(2.0);
        EXPECT_EQ(&GetTimeSource(), &clock);
        EXPECT_EQ(GetTimeSource().GetCurTime(), 2.0);
        clock.inFixedStep = true;
        // Inside a fixed step the current time is fixedTime, 1.5, and not the 2.0 passed to
        // NextFrame. The frame count stays 1.
        EXPECT_EQ(GetTimeSource().GetCurTime(), 1.5);
        EXPECT_EQ(GetTimeSource().GetFrameCount(), 1);
    }
    EXPECT_EQ(GetTimeSource().GetFrameTime(), 0.0);
}

TEST(SeamTests, ScriptingSeamDefaultsToNoScripts)
{
    IScriptingSeam& seam = GetScriptingSeam();
    EXPECT_EQ(seam.GetScriptForClass(nullptr), nullptr);
    EXPECT_EQ(seam.GetScriptByName("Player"), nullptr);
    EXPECT_EQ(seam.GetClassForClassID(114), nullptr);
    EXPECT_EQ(seam.GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);
    dynamic_array<ScriptingClassPtr> required;
    // With no scripts the output array is left empty.
    seam.GetRequiredComponents(nullptr, required);
    EXPECT_TRUE(required.empty());
    {
        FakeScriptingSeam fake;
        EXPECT_EQ(&GetScriptingSeam(), &fake);
    }
    EXPECT_NE(&GetScriptingSeam(), nullptr);
}
