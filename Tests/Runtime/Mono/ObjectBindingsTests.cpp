/*
 * Checks the generated bindings of the engine's base object: name, hide flags and the lookup by
 * instance ID. Two tests fetch the calls by their text keys, for which the calls must be
 * registered first; the receiver test calls the binding functions directly. Native objects are
 * made and destroyed by each test, with a wrapper standing in for the script side.
 */
#include <gtest/gtest.h>

#include <string>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/ClassIDs.h"
#include "artifacts/generated/common/runtime/KemraEngineObjectBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

using monotests::BoundWrapper;

namespace
{
// Runs the call and gives the full class name of the script exception it raises, or an empty text
// when it raises none. Exceptions of other C++ types pass through and fail the test.
template<class Call>
std::string RaisedClassName(Call call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        return carrier.Get()->m_Class->fullName.c_str();
    }
    return "";
}
}

TEST(ObjectBindingsTests, NameAndHideFlagsGoThroughTheirKeys)
{
    RegisterAllInternalCalls();
    InternalCallSlot<ScriptingStringPtr(ScriptingObjectPtr)> getName;
    InternalCallSlot<void(ScriptingObjectPtr, ScriptingStringPtr)> setName;
    InternalCallSlot<int32_t(ScriptingObjectPtr)> getHideFlags;
    InternalCallSlot<void(ScriptingObjectPtr, int32_t)> setHideFlags;
    ::Object* native = monotests::NewNative(kGameObjectClassID);
    BoundWrapper bound(native);

    setName.Get("KemraEngine.Object::set_name(System.String)")(bound.Get(), covane::StringNew("Probe"));
    EXPECT_STREQ("Probe", native->GetName());
    EXPECT_EQ("Probe", covane::StringToUTF8(getName.Get("KemraEngine.Object::get_name()")(bound.Get())));
    // A null name is accepted and stored as an empty one.
    setName.Get("KemraEngine.Object::set_name(System.String)")(bound.Get(), nullptr);
    EXPECT_STREQ("", native->GetName());

    // Bits 14 and 15 of the object's flags are hide flags 1 and 2.
    setHideFlags.Get("KemraEngine.Object::set_hideFlags(KemraEngine.HideFlags)")(bound.Get(), 3);
    EXPECT_EQ(3, native->GetHideFlags());
    EXPECT_EQ(3, getHideFlags.Get("KemraEngine.Object::get_hideFlags()")(bound.Get()));
    monotests::DestroyNative(native);
}

// Three receivers must behave alike: no wrapper at all, a wrapper without a native object, and one
// that still carries an instance ID although its object is gone.
TEST(ObjectBindingsTests, NullAndDestroyedReceiversRaiseNullReference)
{
    BoundWrapper null(nullptr);
    BoundWrapper destroyed(nullptr);
    destroyed.wrapper.instanceID = 12345;
    for (ScriptingObjectPtr receiver : {ScriptingObjectPtr(nullptr), null.Get(), destroyed.Get()})
    {
        EXPECT_EQ("System.NullReferenceException", RaisedClassName([&] { Object_Get_Custom_PropName(receiver); }));
        EXPECT_EQ("System.NullReferenceException",
            RaisedClassName([&] { Object_Set_Custom_PropName(receiver, covane::StringNew("x")); }));
        EXPECT_EQ("System.NullReferenceException", RaisedClassName([&] { Object_Get_Custom_PropHideFlags(receiver); }));
        EXPECT_EQ("System.NullReferenceException",
            RaisedClassName([&] { Object_Set_Custom_PropHideFlags(receiver, 1); }));
    }
}

TEST(ObjectBindingsTests, InstanceIDExistsWhileTheObjectLives)
{
    RegisterAllInternalCalls();
    InternalCallSlot<bool(int32_t)> exists;
    bool (*doesExist)(int32_t) = exists.Get("KemraEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)");
    ::Object* native = monotests::NewNative(kGameObjectClassID);
    // Read while the object lives, because it is needed after the object has been destroyed.
    const int32_t id = native->GetInstanceID();
    EXPECT_TRUE(doesExist(id));
    monotests::DestroyNative(native);
    EXPECT_FALSE(doesExist(id));
    EXPECT_FALSE(doesExist(0));
}
