/*
 * Exercises class registration, method lookup and load callbacks of the runtime. Classes are found
 * by name and stay registered after a test, so each test uses names of its own. Lookups are told
 * apart by the number an implementation returns, load callbacks by the strings they append to a
 * shared list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ObjC/ObjCRuntime.h"
#include "Tests/Platform/ObjC/ObjCTestMethods.h"

using namespace ObjCTestMethods;

TEST(ObjCRuntimeTests, LookupsWalkTheBasesAndAddingKeepsThemApart)
{
    ObjCClass* base = ObjCRegisterClass("ObjCTestBase", nullptr);
    ObjCClass* derived = ObjCRegisterClass("ObjCTestDerived", base);
    // Registering a known name returns the existing class; the null base given here does not
    // replace the first one, as the next line shows.
    EXPECT_EQ(derived, ObjCRegisterClass("ObjCTestDerived", nullptr));
    EXPECT_EQ(base, ObjCGetBaseClass(derived));
    EXPECT_STREQ("ObjCTestDerived", ObjCGetClassName(ObjCGetClass("ObjCTestDerived")));
    EXPECT_EQ(nullptr, ObjCGetClass("NoSuchClass"));
    EXPECT_TRUE(ObjCAddMethod(base, "say", reinterpret_cast<ObjCIMP>(&BaseSay), "i16@0:8"));
    // A selector the class already has is refused and the first implementation stays, so the call
    // below answers 1 and not 2.
    EXPECT_FALSE(ObjCAddMethod(base, "say", reinterpret_cast<ObjCIMP>(&DerivedSay), "i16@0:8"));
    EXPECT_TRUE(ObjCRespondsToSelector(derived, "say"));
    EXPECT_FALSE(ObjCRespondsToSelector(derived, "hear"));
    EXPECT_EQ(1, Call(derived, "say"));
    // The lookup above succeeded through the base; the derived class has no entry of its own.
    EXPECT_EQ(nullptr, ObjCGetOwnInstanceMethod(derived, "say"));
    // Replacing needs the class's own method.
    EXPECT_EQ(nullptr, ObjCReplaceMethod(derived, "say", reinterpret_cast<ObjCIMP>(&ReplacementSay)));
    // Still 1 and not 3: the refused replacement touched neither the derived class nor the base.
    EXPECT_EQ(1, Call(derived, "say"));
}

TEST(ObjCRuntimeTests, ClassMethodsAreApartFromInstanceMethods)
{
    ObjCClass* cls = ObjCRegisterClass("WithClassMethod", nullptr);
    EXPECT_TRUE(ObjCAddClassMethod(cls, "shared", reinterpret_cast<ObjCIMP>(&BaseSay), "@16@0:8"));
    EXPECT_NE(nullptr, ObjCGetClassMethod(cls, "shared"));
    // The selector exists as a class method only, and this query looks at instance methods.
    EXPECT_FALSE(ObjCRespondsToSelector(cls, "shared"));
}

namespace
{
// Filled by the callbacks in the order they run; the load test expects it empty at its start.
std::vector<std::string> s_Loads;
void FirstLoad(ObjCClass* cls)
{
    s_Loads.push_back(std::string("first ") + ObjCGetClassName(cls));
}
void SecondLoad(ObjCClass*)
{
    s_Loads.push_back("second");
}
}

TEST(ObjCRuntimeTests, ClassLoadsRunOnceInOrderWhenTheClassHasLoaded)
{
    // Registered before the class exists, as a library's static registrar may be.
    ObjCRegisterLoad("LoadTestsClass", &FirstLoad);
    ObjCRegisterLoad("LoadTestsClass", &SecondLoad);
    ObjCClass* cls = ObjCRegisterClass("LoadTestsClass", nullptr);
    EXPECT_TRUE(s_Loads.empty()) << "not before the owner says the class is complete";
    ObjCClassDidLoad(cls);
    // The second notice must not run the callbacks again, or the list would hold four entries.
    ObjCClassDidLoad(cls);
    EXPECT_EQ((std::vector<std::string>{"first LoadTestsClass", "second"}), s_Loads);
    // Late loads and repeated registrations.
    ObjCRegisterLoad("LoadTestsClass", &FirstLoad);
    ObjCRegisterLoad("OtherLoadTestsClass", &SecondLoad);
    // Still two: the repeated FirstLoad does not run again, and the other class does not exist
    // yet.
    EXPECT_EQ(2u, s_Loads.size());
    s_Loads.clear();
    // SecondLoad has already run for the first class; it runs here too, so running once is counted
    // per class and not per function.
    ObjCClassDidLoad(ObjCRegisterClass("OtherLoadTestsClass", nullptr));
    EXPECT_EQ((std::vector<std::string>{"second"}), s_Loads);
}
