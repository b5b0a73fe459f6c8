// The math family's handle classes through their script members, which
// reach the natives by internal call: RectOffset, Gradient, AnimationCurve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/math/RectOffset.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// Adds nothing to the shared scripting fixture and only gives these tests a suite name of their
// own.
class HandleClassTests : public monotests::ScriptingFixture
{
};

// Allocates the script object and then runs its constructor, which is the step that makes the
// native record. The cast is unchecked, so T has to be the C++ type of the class that `name`
// gives.
template<class T>
T* NewConstructed(const char* name)
{
    ScriptingObjectPtr object = ScriptingNewObject(monotests::EngineClass(name));
    ScriptingRuntimeObjectInitLogged(object);
    return static_cast<T*>(object);
}

// Runs the finaliser now and clears the handle, which Cleanup leaves set, so
// the collector's own run of the finaliser later finds nothing to free.
template<class T>
void FinalizeNow(T* object, void*& handle)
{
    T::Finalize(object);
    handle = nullptr;
}

// The message of what the no-argument member raised on `target`, or "" when nothing.
std::string RaisedBy(const char* className, const char* member, ScriptingObjectPtr target)
{
    // The member is invoked by name through the runtime rather than called as a C++ function, so
    // that what it raises comes back as an object.
    ScriptingInvocation invocation(monotests::EngineClass(className), member);
    invocation.object = target;
    // The raise is expected by the caller, so it is kept out of the log.
    invocation.logException = false;
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
        return "";
    return covane::StringToUTF8(static_cast<covane::Exception*>(exception)->_message);
}
}

TEST_F(HandleClassTests, RectOffsetKeepsItsFourSidesInItsRecord)
{
    auto* offset = NewConstructed<KemraEngine::RectOffset>("RectOffset");
    ASSERT_NE(nullptr, offset->nativeOffset);
    EXPECT_EQ(0, offset->get_left());
    offset->set_left(1);
    offset->set_right(2);
    offset->set_top(3);
    offset->set_bottom(4);
    // The unqualified RectOffset is the native record, not the script class of the same name in
    // KemraEngine. Reading it directly shows that the setters wrote to native memory, and four
    // different values would reveal two swapped sides.
    const RectOffset& record = *static_cast<RectOffset*>(offset->nativeOffset);
    EXPECT_EQ(1, record.left);
    EXPECT_EQ(2, record.right);
    EXPECT_EQ(3, record.top);
    EXPECT_EQ(4, record.bottom);
    EXPECT_EQ(4, offset->get_bottom());
    FinalizeNow(offset, offset->nativeOffset);
}

TEST_F(HandleClassTests, MembersWithoutARecordRaiseGetRef)
{
    // Made without its constructor: no record.
    ScriptingObjectPtr bare = ScriptingNewObject(monotests::EngineClass("RectOffset"));
    EXPECT_EQ("GetRef", RaisedBy("RectOffset", "get_top", bare));
    // Cleanup of a record that is not there does nothing.
    EXPECT_EQ("", RaisedBy("RectOffset", "Cleanup", bare));
}

TEST_F(HandleClassTests, GradientStartsAsTheDefaultGradient)
{
    auto* gradient = NewConstructed<KemraEngine::Gradient>("Gradient");
    ASSERT_NE(nullptr, gradient->nativeGradient);
    const Gradient& native = *static_cast<Gradient*>(gradient->nativeGradient);
    EXPECT_EQ(2, native.m_NumColorKeys);
    EXPECT_EQ(2, native.m_NumAlphaKeys);
    EXPECT_EQ(65535, native.m_ColorTimes[1]);
    // All 32 bits are set, so each channel of the second key is at its maximum whatever the byte
    // order.
    EXPECT_EQ(0xFFFFFFFFu, native.m_Keys[1].GetUInt32());
    FinalizeNow(gradient, gradient->nativeGradient);
}

TEST_F(HandleClassTests, CurveInitDropsInvalidKeysAndSortsTheRest)
{
    // Only allocated, because Init is called by hand below. The constructor would already have
    // made a record, as the empty curve at the end of this test shows.
    auto* curve = static_cast<KemraEngine::AnimationCurve*>(
        ScriptingNewObject(monotests::EngineClass("AnimationCurve")));
    covane::Array* keys = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Keyframe"), 3);
    auto* key = reinterpret_cast<KemraEngine::Keyframe*>(covane::ArrayElements(keys));
    // The times go in as 2, NaN, 1. The NaN key is dropped and the other two are sorted, so key 0
    // has time 1 and key 1 has time 2.
    key[0] = KemraEngine::Keyframe{2, 20, 0, 0};
    key[1] = KemraEngine::Keyframe{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    key[2] = KemraEngine::Keyframe{1, 10, 0, 0};
    curve->Init(keys);
    const AnimationCurve& native = *static_cast<AnimationCurve*>(curve->m_Ptr);
    ASSERT_EQ(2, native.GetKeyCount());
    EXPECT_EQ(1.0f, native.GetKey(0).time);
    EXPECT_EQ(2.0f, native.GetKey(1).time);
    EXPECT_EQ(2, native.GetPreInfinity());
    EXPECT_EQ(2, native.GetPostInfinity());
    EXPECT_EQ(4, native.GetRotationOrder());
    FinalizeNow(curve, curve->m_Ptr);

    // Constructing without keys still makes a record, one that holds no keys, so m_Ptr can be read
    // here.
    auto* empty = NewConstructed<KemraEngine::AnimationCurve>("AnimationCurve");
    EXPECT_EQ(0, static_cast<AnimationCurve*>(empty->m_Ptr)->GetKeyCount());
    FinalizeNow(empty, empty->m_Ptr);
}
