// The legacy networking natives: the script bit stream's members over a
// kit stream written and read back, view IDs, and the lookups that ask the
// network manager.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Platform/RakNet/BitStream.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/ScriptBitStream.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineNetworkBindings.h"

namespace
{
using NetworkBindingsTests = BindingsTest;

// Runs the call and folds a raised script exception into one text of class name and message, such
// as "System.NullReferenceException: CHECK_PTR", so a single comparison checks both. A call that
// returns normally gives "nothing", which can't match such a text. Only the exception carrier is
// caught, so another C++ exception passes through to the test framework.
std::string RaisedBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        return std::string(carrier.Get()->m_Class->fullName.c_str()) + ": " + covane::ExceptionGetMessage(carrier.Get());
    }
    return "nothing";
}

// A script BitStream whose handle is `stream`.
ScriptingObjectPtr ScriptStream(ScriptBitStream* stream)
{
    ScriptingObjectPtr object = covane::NewObject(covane::ClassFromFullName("KemraEngine.BitStream"));
    // The script object keeps just the address of the native stream. A stream declared in a test
    // body must therefore stay in scope for as long as the script object is used. Passing null
    // here makes an object that exists but has no handle.
    ScriptingObjectRecordField<ScriptBitStream>(object) = stream;
    return object;
}

std::string Utf8(ScriptingStringPtr text)
{
    // A null string becomes "(null)", so it can't be confused with an empty one. The round trip
    // below relies on this when it expects "" for a string that was written as null.
    return text != nullptr ? covane::StringToUTF8(text) : "(null)";
}
}

TEST_F(NetworkBindingsTests, EveryWidthAndAStringWrittenThroughTheStreamReadsBackEqual)
{
    // Both script streams below wrap this one bit stream. The reads must repeat the writes in the
    // same order and with the same types, since each read takes up the bits where the previous one
    // stopped.
    RakNet::BitStream bits;
    // The second argument selects the direction: false gives a writing stream and true a reading
    // one. The serialize calls are the same for both, and they either take the referenced value or
    // replace it.
    ScriptBitStream writer(bits, false);
    ScriptingObjectPtr writing = ScriptStream(&writer);
    EXPECT_TRUE(BitStream_Get_Custom_PropIsWriting(writing));
    EXPECT_FALSE(BitStream_Get_Custom_PropIsReading(writing));
    // The flag is neither 0 nor 1, so its change to 1 during the write can be seen. The reader
    // then gets 1 back, not 5.
    int32_t flag = 5;
    char16_t letter = u'K';
    int16_t shortValue = -1234;
    int32_t intValue = 0x12345678;
    float floatValue = 2.5f;
    Vector3f vector(1.0f, -2.0f, 3.5f);
    // The rotation has unit length, since 0.6 squared plus 0.8 squared is 0.36 + 0.64 = 1.
    Quaternionf rotation(0.0f, 0.6f, 0.0f, 0.8f);
    NetworkViewID viewID = NetworkViewID::Scene(5, 2);
    ScriptingStringPtr text = ScriptingStringNew("héllo");
    ScriptingStringPtr none = nullptr;
    BitStream_CUSTOM_Serializeb(writing, &flag);
    EXPECT_EQ(1, flag) << "a non-zero value is written as true and left as 1";
    BitStream_CUSTOM_Serializec(writing, &letter);
    BitStream_CUSTOM_Serializes(writing, &shortValue);
    BitStream_CUSTOM_Serializei(writing, &intValue);
    BitStream_CUSTOM_Serializef(writing, &floatValue, 0.0f);
    BitStream_CUSTOM_INTERNAL_CALL_Serializev(writing, &vector, 0.0f);
    BitStream_CUSTOM_INTERNAL_CALL_Serializeq(writing, &rotation, 0.0f);
    BitStream_CUSTOM_INTERNAL_CALL_Serializen(writing, &viewID);
    BitStream_CUSTOM_Serialize(writing, &text);
    // The null string still takes its place in the stream, so the reader needs a matching last
    // read even though nothing but empty text comes out of it.
    BitStream_CUSTOM_Serialize(writing, &none);
    EXPECT_EQ(nullptr, none) << "writing leaves the reference";

    ScriptBitStream reader(bits, true);
    ScriptingObjectPtr reading = ScriptStream(&reader);
    EXPECT_TRUE(BitStream_Get_Custom_PropIsReading(reading));
    EXPECT_FALSE(BitStream_Get_Custom_PropIsWriting(reading));
    // The scalars start at zero and the writer sent non-zero values, so a native that left its
    // reference alone would fail the comparisons below.
    int32_t readFlag = 0;
    char16_t readLetter = 0;
    int16_t readShort = 0;
    int32_t readInt = 0;
    float readFloat = 0.0f;
    Vector3f readVector;
    Quaternionf readRotation;
    NetworkViewID readID;
    ScriptingStringPtr readText = nullptr;
    // This reference starts with a text of its own. Getting "" back proves that reading replaced
    // it, which a null start would show less clearly.
    ScriptingStringPtr readNone = ScriptingStringNew("old");
    BitStream_CUSTOM_Serializeb(reading, &readFlag);
    BitStream_CUSTOM_Serializec(reading, &readLetter);
    BitStream_CUSTOM_Serializes(reading, &readShort);
    BitStream_CUSTOM_Serializei(reading, &readInt);
    BitStream_CUSTOM_Serializef(reading, &readFloat, 0.0f);
    BitStream_CUSTOM_INTERNAL_CALL_Serializev(reading, &readVector, 0.0f);
    BitStream_CUSTOM_INTERNAL_CALL_Serializeq(reading, &readRotation, 0.0f);
    BitStream_CUSTOM_INTERNAL_CALL_Serializen(reading, &readID);
    BitStream_CUSTOM_Serialize(reading, &readText);
    BitStream_CUSTOM_Serialize(reading, &readNone);
    EXPECT_EQ(1, readFlag);
    EXPECT_EQ(u'K', readLetter);
    EXPECT_EQ(-1234, readShort);
    EXPECT_EQ(0x12345678, readInt);
    EXPECT_EQ(2.5f, readFloat);
    EXPECT_EQ(vector, readVector);
    EXPECT_EQ(rotation.y, readRotation.y);
    EXPECT_EQ(rotation.w, readRotation.w);
    EXPECT_EQ(viewID, readID);
    EXPECT_EQ("héllo", Utf8(readText));
    EXPECT_EQ("", Utf8(readNone)) << "a null string was written as empty text";
    // Asked after the last read, so an error noted by one of the reads above would still be seen
    // here.
    EXPECT_TRUE(reader.GetNoError());
}

TEST_F(NetworkBindingsTests, EveryStreamMemberRaisesCheckPtrWithoutItsHandle)
{
    // This receiver is a live script object with a null handle. The loop also passes no object at
    // all, and both have to end in the same exception.
    ScriptingObjectPtr cleared = ScriptStream(nullptr);
    int32_t i = 0;
    char16_t c = 0;
    int16_t s = 0;
    float f = 0.0f;
    Vector3f v;
    Quaternionf q;
    NetworkViewID id;
    ScriptingStringPtr text = nullptr;
    // Each entry takes its receiver as a parameter, so one list serves both bad receivers. The
    // references handed to the natives are locals that outlive the list, and results of the
    // property getters are dropped because only the exception matters.
    const std::function<void(ScriptingObjectPtr)> members[] = {
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_Serializeb(self, &i); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_Serializec(self, &c); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_Serializes(self, &s); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_Serializei(self, &i); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_Serializef(self, &f, 0.1f); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_INTERNAL_CALL_Serializeq(self, &q, 0.1f); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_INTERNAL_CALL_Serializev(self, &v, 0.1f); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_INTERNAL_CALL_Serializen(self, &id); },
        [&](ScriptingObjectPtr self) { BitStream_Get_Custom_PropIsReading(self); },
        [&](ScriptingObjectPtr self) { BitStream_Get_Custom_PropIsWriting(self); },
        [&](ScriptingObjectPtr self) { BitStream_CUSTOM_Serialize(self, &text); },
    };
    for (const auto& member : members)
    {
        EXPECT_EQ("System.NullReferenceException: CHECK_PTR", RaisedBy([&] { member(cleared); }));
        EXPECT_EQ("System.NullReferenceException: CHECK_PTR", RaisedBy([&] { member(nullptr); }));
    }
}

TEST_F(NetworkBindingsTests, ViewIDsCompareAndPrintAndTheManagerAnswersForThem)
{
    // Starts with non-zero parts, so the comparison with the unassigned ID holds only if the
    // native really overwrites them.
    NetworkViewID unassigned{1, 1, 1};
    NetworkViewID_CUSTOM_INTERNAL_get_unassigned(&unassigned);
    const NetworkViewID other = NetworkViewID::GetUnassignedViewID();
    EXPECT_TRUE(NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(&unassigned, &other));
    const NetworkViewID scene = NetworkViewID::Scene(5, 2);
    EXPECT_FALSE(NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(&unassigned, &scene));
    // The two arguments of Scene appear in order: 5 as the scene ID and 2 as the level prefix. The
    // unassigned ID prints in the other form, as an allocated ID of 0.
    EXPECT_EQ("SceneID: 5 Level Prefix: 2", Utf8(NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(&scene)));
    EXPECT_EQ("AllocatedID: 0", Utf8(NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(&unassigned)));
    EXPECT_EQ(nullptr, NetworkMessageInfo_CUSTOM_NullNetworkView());

    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The lookups below ask the manager found in the context, so it has to be registered before
    // the first of them runs.
    SetManagerInContext(kNetworkManager, manager);
    {
        // The capture lives in its own block and covers just the failed lookup. An unknown ID
        // gives null and exactly one warning, not an exception.
        LogCapture log;
        const NetworkViewID unknown = NetworkViewID::Allocated(77);
        EXPECT_EQ(nullptr, NetworkView_CUSTOM_INTERNAL_CALL_Find(&unknown));
        EXPECT_EQ(1u, log.CountContaining("View ID AllocatedID: 77 not found during lookup. Strange behaviour may occur"));
    }
    // Starts at a value that is not expected, so the 0 below shows that the native wrote the
    // owner.
    int32_t owner = -5;
    NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(&scene, &owner);
    EXPECT_EQ(0, owner) << "scene views belong to the server";
    EXPECT_EQ("0", Utf8(NetworkPlayer_CUSTOM_Internal_GetGUID(3))) << "a player the manager does not know";
    EXPECT_EQ(0, NetworkPlayer_CUSTOM_Internal_GetLocalPort()) << "not active";
    EXPECT_EQ(0, NetworkPlayer_CUSTOM_Internal_GetExternalPort()) << "not connected to a server";
    // The context is cleared before the manager is deleted. In the other order it would hold a
    // dangling pointer for a while.
    SetManagerInContext(kNetworkManager, nullptr);
    DeleteObject(manager);
}
