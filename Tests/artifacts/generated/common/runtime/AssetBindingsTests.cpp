// The text asset, resource and asynchronous-operation natives: text to the
// first zero byte against every byte, a null type refused before anything
// is read, and the handle members over a bundle load operation.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromAsyncOperation.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

namespace
{
class AssetBindingsTests : public BindingsTest
{
};
}

TEST_F(AssetBindingsTests, TextEndsAtTheFirstZeroByteWhileBytesKeepThemAll)
{
    // Own hands the asset to the fixture, which destroys it in TearDown.
    auto* text = static_cast<TextAsset*>(
        CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Own(*text);
    // The explicit length of 5 keeps the zero byte inside the string, giving a, b, 0, c, d.
    // Without it the literal would be read only up to the zero and the test would have no bytes
    // behind it.
    text->SetScriptText(EngineString("ab\0cd", 5));
    ScriptingObjectPtr script = ScriptingObjectFromNative(text);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("ab", covane::StringToUTF8(TextAsset_Get_Custom_PropText(script)));
    ScriptingArrayPtr bytes = TextAsset_Get_Custom_PropBytes(script);
    ASSERT_EQ(5u, covane::ArrayLength(bytes));
    // Index 2 holds the zero byte, so 'c' at index 3 shows that the copy went past it, while the
    // text above stopped after two characters.
    EXPECT_EQ('c', covane::ArrayElements(bytes)[3]);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { TextAsset_Get_Custom_PropText(nullptr); }).className);
}

TEST_F(AssetBindingsTests, LoadWithANullTypeRaisesBeforeReadingThePath)
{
    const Raised raised = RaisedBy([&] { Resources_CUSTOM_Load(nullptr, nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    // The message "(null)" marks a null argument. A null receiver raises the same exception class
    // with an empty message.
    EXPECT_EQ("(null)", raised.message);
}

TEST_F(AssetBindingsTests, OperationHandlesAnswerForTheirOperationAndRaiseGetRefWithoutOne)
{
    // A new operation carries one reference that belongs to the test, and the script handle made
    // next takes a second. That is why the count further down is 2.
    auto* operation = new AssetBundleLoadFromAsyncOperation("handle.bundle");
    ScriptingObjectPtr request =
        NewScriptAsyncOperation(GetCommonScriptingClasses().assetBundleCreateRequest, operation);
    ASSERT_NE(nullptr, request);
    {
        LogCapture log;
        AsyncOperation_Set_Custom_PropPriority(request, -5);
        EXPECT_EQ(1u, log.CountContaining("Priority can't be set to negative value"));
    }
    // The refused -5 reads back as 0, so a negative priority is never stored as given.
    EXPECT_EQ(0, AsyncOperation_Get_Custom_PropPriority(request));
    AsyncOperation_Set_Custom_PropPriority(request, 3);
    EXPECT_EQ(3, AsyncOperation_Get_Custom_PropPriority(request));
    // Nothing here drives the load, so the getters must answer for an unfinished operation: not
    // done, and no bundle yet, without raising.
    EXPECT_FALSE(AsyncOperation_Get_Custom_PropIsDone(request));
    EXPECT_TRUE(AsyncOperation_Get_Custom_PropAllowSceneActivation(request));
    EXPECT_EQ(nullptr, AssetBundleCreateRequest_Get_Custom_PropAssetBundle(request));
    AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(request);
    EXPECT_FALSE(operation->GetPerformCompatibilityChecks());

    EXPECT_EQ(2, operation->GetRefCount());
    AsyncOperation_CUSTOM_InternalDestroy(request);
    EXPECT_EQ(1, operation->GetRefCount());
    // The first handle is a live script object whose operation was taken away by InternalDestroy,
    // the second is no object at all. Both must fail with the same message.
    for (ScriptingObjectPtr handle : {request, static_cast<ScriptingObjectPtr>(nullptr)})
    {
        EXPECT_EQ("GetRef", RaisedBy([&] { AsyncOperation_Get_Custom_PropIsDone(handle); }).message);
        // A fresh capture for each handle keeps the expected count at exactly one.
        LogCapture log;
        EXPECT_EQ("GetRef", RaisedBy([&] { AsyncOperation_Set_Custom_PropPriority(handle, -1); }).message);
        // The message comes before the handle is looked at.
        EXPECT_EQ(1u, log.CountContaining("Priority can't be set to negative value"));
    }
    // This drops the test's own reference, the last one left after the handle gave up its share.
    operation->Release();
}

TEST_F(AssetBindingsTests, AFinalisedOperationHandleGivesItsOperationBackOnce)
{
    auto* operation = new AssetBundleLoadFromAsyncOperation("finalised.bundle");
    ScriptingObjectPtr request =
        NewScriptAsyncOperation(GetCommonScriptingClasses().assetBundleCreateRequest, operation);
    ASSERT_NE(nullptr, request);
    // The request class inherits the operation's finaliser.
    covane::Finalizer finalizer = covane::ObjectGetClass(request)->finalizer;
    ASSERT_NE(nullptr, finalizer);
    const int32_t held = operation->GetRefCount();
    // Calling the finaliser directly makes the release happen at a known point instead of whenever
    // the collector runs.
    finalizer(request);
    EXPECT_EQ(held - 1, operation->GetRefCount());
    EXPECT_EQ(nullptr, GetScriptAsyncOperationHandle(request));
    // A handle already destroyed by hand has nothing left to give back.
    finalizer(request);
    // The first run cleared the handle, so the second finds nothing to release. A second decrement
    // would take away the reference the test still holds.
    EXPECT_EQ(held - 1, operation->GetRefCount());
    operation->Release();
}
