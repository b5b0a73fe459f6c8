/*
 * Exercises setting a method whose selector the class or its base already knows, and the abort
 * when neither does. The rows of the first test share two classes and build on one another, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include "Classes/Kemra/ObjCRuntime.h"
#include "Tests/Platform/ObjC/ObjCTestMethods.h"

using namespace ObjCTestMethods;

TEST(ObjCSetKnownInstanceMethodTests, KnownMethodsAreAddedWithTheBasesTypesOrReplaced)
{
    ObjCClass* base = ObjCRegisterClass("KnownBase", nullptr);
    ObjCClass* derived = ObjCRegisterClass("KnownDerived", base);
    ObjCAddMethod(base, "greet", reinterpret_cast<ObjCIMP>(&BaseSay), "i24@0:8@16");
    const struct
    {
        ObjCClass* cls;
        ObjCIMP implementation;
        int derivedAnswer;
        int baseAnswer;
    } rows[] = {
        // Added on the class itself with the base's type text; the base keeps its own.
        {derived, reinterpret_cast<ObjCIMP>(&DerivedSay), 2, 1},
        // The class's own method now: replaced in place.
        {derived, reinterpret_cast<ObjCIMP>(&ReplacementSay), 3, 1},
        {base, reinterpret_cast<ObjCIMP>(&DerivedSay), 3, 2},
    };
    // Row one moves derived from the inherited 1 to 2, and row two to 3, with base at 1
    // throughout. Row three changes base to 2, which derived does not see, since it now has a
    // method of its own.
    for (const auto& row : rows)
    {
        ObjCSetKnownInstanceMethod(row.cls, "greet", row.implementation);
        EXPECT_EQ(row.derivedAnswer, Call(derived, "greet"));
        EXPECT_EQ(row.baseAnswer, Call(base, "greet"));
        ASSERT_NE(nullptr, ObjCGetOwnInstanceMethod(derived, "greet"));
        EXPECT_EQ("i24@0:8@16", ObjCGetOwnInstanceMethod(derived, "greet")->types);
    }
}

TEST(ObjCSetKnownInstanceMethodTests, AnUnknownSelectorStopsWithTheAssertionM)
{
    // This style runs the test again in a fresh process, so the child registers the class itself
    // before it reaches the failing call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ObjCClass* cls = ObjCRegisterClass("KnownNothing", nullptr);
    EXPECT_DEATH(ObjCSetKnownInstanceMethod(cls, "missing", reinterpret_cast<ObjCIMP>(&BaseSay)),
        "Assertion failure in [^\n]*ObjCRuntime.cpp:[0-9]+: m\n");
}
