// The natives of the director's script playables over the director's nodes,
// with the script bridge that scripting's start-up installs.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEnginePlayableBindings.h"

namespace
{
// Keeps a record of the script playables a test makes, so that their engine nodes can be released
// at the end. A wrapper and its node are separate: a wrapper can exist before it has a node and
// after it has lost it, and the tests use both states.
class PlayableBindingsTests : public BindingsTest
{
protected:
    void TearDown() override
    {
        // The nodes are released while the director still exists, and the director goes before the
        // base fixture is torn down. The list also holds wrappers that never had a node or were
        // released by the test, so releasing has to accept those too.
        for (ScriptingObjectPtr playable : m_Playables)
            Playable_CUSTOM_ReleaseEnginePlayable(playable);
        DestroyDirectorManager();
        BindingsTest::TearDown();
    }

    ScriptingObjectPtr NewWrapper()
    {
        // This makes the script object alone, with no engine node behind it. It serves as a
        // receiver without a node and as a plain list element.
        ScriptingObjectPtr wrapper = ScriptingNewObject(GetCommonScriptingClasses().playable);
        EXPECT_NE(nullptr, wrapper);
        m_Playables.push_back(wrapper);
        return wrapper;
    }
    // A script playable with its engine node.
    ScriptingObjectPtr NewPlayable()
    {
        ScriptingObjectPtr wrapper = NewWrapper();
        Playable_CUSTOM_InstantiateEnginePlayable(wrapper);
        EXPECT_NE(nullptr, Node(wrapper));
        return wrapper;
    }
    // Reads the node pointer stored in the script object. It is null until the node is
    // instantiated and null again after a release.
    static Playable* Node(ScriptingObjectPtr wrapper) { return ScriptingObjectRecordField<Playable>(wrapper); }

    static covane::ListObject* NewList(const char* elementClass, int capacity)
    {
        // The closed class is looked up by its full name, for example
        // "System.Collections.Generic.List`1<System.String>". The capacity sizes the backing array
        // only, and the list starts empty.
        covane::Class* klass =
            covane::ClassFromFullName(std::string("System.Collections.Generic.List`1<") + elementClass + ">");
        EXPECT_NE(nullptr, klass) << elementClass;
        return covane::ListNewWithCapacity(klass, capacity);
    }

    std::vector<ScriptingObjectPtr> m_Playables;
};
}

TEST_F(PlayableBindingsTests, ANullObjectOrNodeRaisesGetRef)
{
    ScriptingObjectPtr released = NewWrapper();
    for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), released})
    {
        // The calls capture the receiver by reference, so the list is built anew inside the loop,
        // once for the null object and once for the wrapper without a node.
        const std::vector<std::function<void()>> calls = {
            [&] { Playable_CUSTOM_GetUniqueIDInternal(self); },
            [&] { Playable_CUSTOM_GetInput(self, 0); },
            [&] { Playable_CUSTOM_GetOutputs(self); },
            [&] { Playable_Get_Custom_PropInputCount(self); },
            [&] { Playable_CUSTOM_SetInputWeightInternal(self, 0, 1.0f); },
            [&] { Playable_Get_Custom_PropTime(self); },
            [&] { Playable_CUSTOM_ClearInputs(self); },
        };
        // The index goes into the failure text, because the calls in the list have no names of
        // their own.
        for (size_t i = 0; i < calls.size(); ++i)
        {
            const Raised raised = RaisedBy(calls[i]);
            EXPECT_EQ("System.NullReferenceException", raised.className) << i;
            EXPECT_EQ("GetRef", raised.message) << i;
        }
    }
}

TEST_F(PlayableBindingsTests, ConnectedPlayablesAnswerEachOtherAtTheirPorts)
{
    ScriptingObjectPtr source = NewPlayable();
    ScriptingObjectPtr target = NewPlayable();
    // Port 0 is the source's output. The input port of -1 asks for a new input at the end, which
    // on a target without inputs becomes input 0.
    EXPECT_TRUE(Playable_CUSTOM_ConnectInternal(source, target, 0, -1));
    ASSERT_EQ(1, Playable_Get_Custom_PropInputCount(target));
    EXPECT_EQ(source, Playable_CUSTOM_GetInput(target, 0));
    EXPECT_EQ(target, Playable_CUSTOM_GetOutput(source, 0));
    // With one connection the only valid index is 0, so 1 is the first one past the end. Indexes
    // outside the range give null on both sides and don't raise.
    const struct
    {
        int index;
        const char* why;
    } outside[] = {{-1, "negative"}, {1, "the count"}, {1000, "far past"}};
    for (const auto& row : outside)
    {
        EXPECT_EQ(nullptr, Playable_CUSTOM_GetInput(target, row.index)) << row.why;
        EXPECT_EQ(nullptr, Playable_CUSTOM_GetOutput(source, row.index)) << row.why;
    }
    // A new connection starts with a weight of 1. The setter stores 0.25 but ignores -3, so 0.25
    // is still read afterwards even though both calls return true.
    EXPECT_EQ(1.0f, Playable_CUSTOM_GetInputWeightInternal(target, 0));
    EXPECT_TRUE(Playable_CUSTOM_SetInputWeightInternal(target, 0, 0.25f));
    EXPECT_EQ(0.25f, Playable_CUSTOM_GetInputWeightInternal(target, 0));
    EXPECT_TRUE(Playable_CUSTOM_SetInputWeightInternal(target, 0, -3.0f)) << "ignored, still true";
    EXPECT_EQ(0.25f, Playable_CUSTOM_GetInputWeightInternal(target, 0));
    // Input 1 doesn't exist, and -1 says so. The value can't be mistaken for the weight of a real
    // input here, as the setter didn't take a negative one.
    EXPECT_EQ(-1.0f, Playable_CUSTOM_GetInputWeightInternal(target, 1));

    ScriptingArrayPtr inputs = Playable_CUSTOM_GetInputs(target);
    ASSERT_EQ(1u, covane::ArrayLength(inputs));
    EXPECT_EQ(source, covane::ArrayGetObject(inputs, 0));
    // The array must have the exact class Playable[]. An array of plain objects would pass the
    // element checks above and still be the wrong type for script code.
    EXPECT_EQ(covane::ClassFromFullName("KemraEngine.Experimental.Director.Playable[]"),
        ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(inputs)));

    // Disconnecting empties the input, which then answers null like an index out of range.
    // ClearInputs is what is checked to bring the count down to 0.
    Playable_CUSTOM_DisconnectInternal(target, 0);
    EXPECT_EQ(nullptr, Playable_CUSTOM_GetInput(target, 0)) << "an empty input";
    Playable_CUSTOM_ClearInputs(target);
    EXPECT_EQ(0, Playable_Get_Custom_PropInputCount(target));
}

TEST_F(PlayableBindingsTests, AConnectionThatWouldLoopIsRefused)
{
    ScriptingObjectPtr a = NewPlayable();
    ScriptingObjectPtr b = NewPlayable();
    ASSERT_TRUE(Playable_CUSTOM_ConnectInternal(a, b, 0, -1));
    // Capturing starts after the valid connection, so the message belongs to the refused one. As a
    // already feeds b, feeding b into a would close a loop, and the refusal leaves a without
    // inputs.
    LogCapture log;
    EXPECT_FALSE(Playable_CUSTOM_ConnectInternal(b, a, 0, -1));
    EXPECT_TRUE(log.Contains("own input tree"));
    EXPECT_EQ(0, Playable_Get_Custom_PropInputCount(a));
    EXPECT_FALSE(Playable_CUSTOM_ConnectInternal(a, b, 5, 3)) << "ports out of range";
}

TEST_F(PlayableBindingsTests, ResultListsTakeTheCountAndKeepTheirTail)
{
    ScriptingObjectPtr target = NewPlayable();
    ScriptingObjectPtr first = NewPlayable();
    ScriptingObjectPtr second = NewPlayable();
    // Both connections ask for a new input, so first lands at input 0 and second at input 1. The
    // order of these two lines fixes the order expected in the list.
    ASSERT_TRUE(Playable_CUSTOM_ConnectInternal(first, target, 0, -1));
    ASSERT_TRUE(Playable_CUSTOM_ConnectInternal(second, target, 0, -1));

    covane::ListObject* longer = NewList("KemraEngine.Experimental.Director.Playable", 4);
    ScriptingObjectPtr tail = NewWrapper();
    for (int i = 0; i < 4; ++i)
        covane::ListAdd(longer, &tail);
    // The backing array and version are noted before the fill. Four slots are enough for two
    // inputs, so the array stays, the size drops from 4 to 2 and the version rises by exactly one.
    // Slots 2 and 3 lie past the size but keep their old entries.
    covane::Array* items = longer->_items;
    const int32_t version = longer->_version;
    Playable_CUSTOM_GetInputsInternal(target, reinterpret_cast<ScriptingObjectPtr>(longer));
    EXPECT_EQ(items, longer->_items) << "long enough: kept";
    EXPECT_EQ(2, longer->_size);
    EXPECT_EQ(version + 1, longer->_version);
    EXPECT_EQ(first, covane::ArrayGetObject(longer->_items, 0));
    EXPECT_EQ(second, covane::ArrayGetObject(longer->_items, 1));
    EXPECT_EQ(tail, covane::ArrayGetObject(longer->_items, 2));
    EXPECT_EQ(tail, covane::ArrayGetObject(longer->_items, 3));

    // A list of a base type is accepted as well. With no capacity it can't hold the one output, so
    // this covers the path where the backing array is replaced.
    covane::ListObject* shorter = NewList("System.Object", 0);
    Playable_CUSTOM_GetOutputsInternal(first, reinterpret_cast<ScriptingObjectPtr>(shorter));
    EXPECT_EQ(1, shorter->_size);
    ASSERT_EQ(1u, covane::ArrayLength(shorter->_items)) << "replaced by exactly the count";
    EXPECT_EQ(target, covane::ArrayGetObject(shorter->_items, 0));
}

TEST_F(PlayableBindingsTests, OnlyAListOfPlayablesIsFilled)
{
    ScriptingObjectPtr self = NewPlayable();
    const Raised null = RaisedBy([&] { Playable_CUSTOM_GetInputsInternal(self, nullptr); });
    EXPECT_EQ("System.ArgumentException", null.className);
    EXPECT_EQ("The results list cannot be null", null.message);

    // The single add leaves size and version at 1. Finding both unchanged, with the text still in
    // slot 0, shows that the list was refused before anything was written to it.
    covane::ListObject* strings = NewList("System.String", 2);
    ScriptingObjectPtr text = reinterpret_cast<ScriptingObjectPtr>(covane::StringNew("kept"));
    covane::ListAdd(strings, &text);
    const Raised wrongList =
        RaisedBy([&] { Playable_CUSTOM_GetOutputsInternal(self, reinterpret_cast<ScriptingObjectPtr>(strings)); });
    EXPECT_EQ("System.ArgumentException", wrongList.className);
    EXPECT_NE(std::string::npos, wrongList.message.find("List`1<System.String>")) << wrongList.message;
    EXPECT_EQ(1, strings->_size);
    EXPECT_EQ(1, strings->_version);
    EXPECT_EQ(text, covane::ArrayGetObject(strings->_items, 0));

    Kemra::GameObject& gameObject = NewGameObject("Holder");
    ScriptingObjectPtr transform = ScriptingObjectFromNative(gameObject.QueryTransform());
    ASSERT_NE(nullptr, transform);
    const size_t size = ScriptingObjectGetClass(transform)->instanceSize;
    // The native takes a plain object, so a transform can be passed where a list belongs.
    // Comparing all bytes of the instance before and after shows that it was not written to as if
    // it had list fields.
    const std::vector<char> before(reinterpret_cast<char*>(transform), reinterpret_cast<char*>(transform) + size);
    const Raised notAList = RaisedBy([&] { Playable_CUSTOM_GetInputsInternal(self, transform); });
    EXPECT_EQ("System.ArgumentException", notAList.className);
    EXPECT_EQ(before, std::vector<char>(reinterpret_cast<char*>(transform), reinterpret_cast<char*>(transform) + size));
}

TEST_F(PlayableBindingsTests, AReleaseClearsTheNodeOnceAndTheIdentityIsTheSerial)
{
    ScriptingObjectPtr playable = NewPlayable();
    EXPECT_EQ(int32_t(Node(playable)->GetSerial()), Playable_CUSTOM_GetUniqueIDInternal(playable));
    // The node pointer is kept aside because the release clears it in the wrapper. The node is
    // only queued for release at that point, which is why it can still be asked on the lines
    // below.
    Playable* node = Node(playable);
    Playable_CUSTOM_ReleaseEnginePlayable(playable);
    EXPECT_EQ(nullptr, Node(playable));
    EXPECT_TRUE(node->IsReleaseQueued());
    // A second release finds no node and does nothing, which the teardown also depends on. Other
    // members raise for the same wrapper.
    Playable_CUSTOM_ReleaseEnginePlayable(playable);
    EXPECT_EQ("GetRef", RaisedBy([&] { Playable_Get_Custom_PropOutputCount(playable); }).message);
}

TEST_F(PlayableBindingsTests, UniqueIdsFromEightThreadsAreDistinct)
{
    // The director is made on the main thread: scripts ask from there first.
    ASSERT_NE(0, Playable_CUSTOM_GenerateUniqueId());
    constexpr int kThreads = 8;
    constexpr int kIds = 1000;
    // Each thread fills a vector of its own, so the test needs no lock around the results. The
    // outer vector has its full size before the first thread starts and doesn't move later.
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kIds; ++i)
                ids[size_t(t)].push_back(Playable_CUSTOM_GenerateUniqueId());
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_NE(nullptr, GetDirectorManagerPtr());
    std::set<int32_t> distinct;
    for (const std::vector<int32_t>& list : ids)
        distinct.insert(list.begin(), list.end());
    // The set drops duplicates, so it has 8 * 1000 = 8000 entries only if no ID repeats within a
    // thread or between threads. The ID asked on the main thread is not counted.
    EXPECT_EQ(size_t(kThreads * kIds), distinct.size());
}
