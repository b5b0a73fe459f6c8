/*
 * Checks the script classes behind components and coroutines from the engine's side: their layout,
 * the cached lookups, and the helper methods the engine invokes by name. Calls go through
 * RuntimeInvoke, which hands a script exception back through an out parameter, so a refusal is
 * compared like any other result. The coroutine tests pair a script handle with a native record
 * and follow who frees the record when the handle is released or finalised. Because finalisation
 * depends on a conservative collector, those tests clear the stack first and accept a minimum
 * rather than an exact count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/Coroutines.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

using namespace monotests;

namespace
{
using covane::Class;
using covane::Method;

// ---- Test classes: targets of InvokeMember ----

struct InvokeBase : covane::Object
{
    // The bodies note their call in `last`, one static string that the derived class shares, so it
    // has to be cleared before each call that is checked.
    static constexpr const char* kScriptTypeName = "Tests.InvokeBase";
    static inline std::string last;
    covane::String* Describe() { return covane::StringNew("base"); }
    void TakeBase(InvokeBase* value) { last = value == this ? "self" : "other"; }
    void BaseOnly() { last = "base only"; }
};

// Offers one target for each rule of the member lookup: an override, two methods registered under
// the same name, a private method, one that throws and a static one.
struct InvokeTarget : InvokeBase
{
    static constexpr const char* kScriptTypeName = "Tests.InvokeTarget";
    covane::String* Describe() { return covane::StringNew("derived"); }
    int32_t Twice(int32_t value) { return value * 2; }
    void PickInt(int32_t value) { last = "int " + std::to_string(value); }
    void PickString(covane::String* value) { last = "string " + covane::StringToUTF8(value); }
    void Hidden() { last = "hidden"; }
    void Fail() { covane::RaiseNew("System", "InvalidOperationException", "failed inside"); }
    static void StaticOne() { last = "static"; }
};

// BaseOnly is private in the base class, so calling it on an InvokeTarget shows that the search
// climbs to parents and ignores access.
constexpr covane::MethodDef kInvokeBaseMethods[] = {
    COVANE_METHOD(InvokeBase, Describe, covane::kMethodPublic | covane::kMethodVirtual),
    COVANE_METHOD(InvokeBase, TakeBase, covane::kMethodPublic),
    COVANE_METHOD(InvokeBase, BaseOnly, covane::kMethodPrivate),
};
constexpr covane::ClassDef kInvokeBase = covane::WithMethods(covane::DeclareClass(kMonoTestAssembly, "Tests",
    "InvokeBase", "System.Object", covane::kTypePublic, sizeof(InvokeBase)), kInvokeBaseMethods);
COVANE_REGISTER_CLASS(InvokeBase, kInvokeBase)

constexpr covane::MethodDef kInvokeTargetMethods[] = {
    COVANE_METHOD(InvokeTarget, Describe, covane::kMethodPublic | covane::kMethodVirtual),
    COVANE_METHOD(InvokeTarget, Twice, covane::kMethodPublic),
    COVANE_METHOD_NAMED("Pick", &InvokeTarget::PickInt, covane::kMethodPublic),
    COVANE_METHOD_NAMED("Pick", &InvokeTarget::PickString, covane::kMethodPublic),
    COVANE_METHOD(InvokeTarget, Hidden, covane::kMethodPrivate),
    COVANE_METHOD(InvokeTarget, Fail, covane::kMethodPublic),
    COVANE_METHOD(InvokeTarget, StaticOne, covane::kMethodPublic),
};
// The parent is given by its full script name, which has to match the namespace and name declared
// for InvokeBase above.
constexpr covane::ClassDef kInvokeTarget = covane::WithMethods(covane::DeclareClass(kMonoTestAssembly, "Tests",
    "InvokeTarget", "Tests.InvokeBase", covane::kTypePublic, sizeof(InvokeTarget)), kInvokeTargetMethods);
COVANE_REGISTER_CLASS(InvokeTarget, kInvokeTarget)

// A coroutine body: two steps, then the end.
covane::CoroutineEnumerator* TwoSteps()
{
    // Two yields mean that advancing succeeds twice and reports the end on the third try.
    co_yield nullptr;
    co_yield nullptr;
}

// Finds only static methods with exactly `params` parameters; an instance method of the same name
// gives null.
const Method* StaticMethod(const char* className, const char* name, int32_t params)
{
    return covane::ClassGetMethod(EngineClass(className), name, params, covane::kLookupStaticOnly);
}

// Null gives an empty string, so "no exception" can be compared as text with an expected class
// name.
std::string ClassNameOf(covane::Object* object)
{
    return object != nullptr ? object->m_Class->fullName.c_str() : "";
}

// The cast is unchecked: `exception` must be a script exception and not null.
std::string MessageOf(covane::Object* exception)
{
    return covane::ExceptionGetMessage(static_cast<covane::Exception*>(exception));
}

// Records for the finaliser tests, made as the coroutine code makes them. A
// finished record with a script handle is the handle's to free; a running one
// only loses its handle mark. Records a stray handle may still reach later
// stay reachable here, so they are neither freed under it nor reported as leaks.
std::vector<Coroutine*> s_KeptRecords;

Coroutine* NewRecord(bool finished, List<Coroutine>* list)
{
    Coroutine* record = KEMRA_NEW(Coroutine, kMemNewDelete)();
    record->m_HasScriptWrapper = true;
    record->m_IsFinished = finished;
    // A finished record has no references left, so releasing the handle may free it. A running one
    // starts with a single reference, which the test has to drop itself through
    // Coroutine::Release.
    record->m_RefCount = finished ? 0 : 1;
    // Being listed is separate from being finished: a null list leaves the record's node unlinked.
    if (list != nullptr)
        list->push_back(record->m_CoroutineListNode);
    return record;
}

// Handles made in a frame of their own, so no reference stays on the stack:
// index % 4 == 0 a finished record still listed in `list`, == 2 a running
// record, odd indices no record.
__attribute__((noinline)) void MakeCoroutineHandles(size_t count, List<Coroutine>& list,
    std::vector<Coroutine*>& running)
{
    // With a count of 64 this makes 16 finished records in `list`, 16 running ones and 32 handles
    // without a record. The running ones go into `running`, since no list leads to them.
    Class* klass = EngineClass("Coroutine");
    for (size_t i = 0; i < count; ++i)
    {
        auto* handle = static_cast<KemraEngine::Coroutine*>(covane::NewObject(klass));
        Coroutine* record = nullptr;
        if (i % 4 == 0)
            record = NewRecord(true, &list);
        else if (i % 4 == 2)
            running.push_back(record = NewRecord(false, nullptr));
        // From here on the handle's finaliser can reach the record.
        handle->nativeCoroutine = record;
    }
}

// Stale pointers on the stack would keep handles alive, so the stack is cleared before collecting.
// The finalisers run last, once the collections have found the dead handles, and their effects are
// visible when this returns.
void CollectAndFinalize()
{
    tests::ClearStack();
    for (int round = 0; round < 3; ++round)
        covane::CollectGarbage();
    covane::RunPendingFinalizers();
}

class ScriptComponentClassesTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // Runs finalisers left over from an earlier test now, so that their reports do not land in
        // a log this test captures.
        covane::RunPendingFinalizers();
    }
};
}

TEST_F(ScriptComponentClassesTest, TheClassesDeriveAsTheEngineExpectsWithTheirFieldsAfterTheHeader)
{
    // The expected layout, one row per class. `field` covers only what the class itself declares,
    // while the size includes inherited fields: AssetBundleRequest names no field but is eight
    // bytes larger than the header, because it inherits m_Ptr. WaitForSeconds also grows by eight
    // bytes, although its float needs four.
    const struct
    {
        const char* name;
        const char* parent;
        const char* field;      // first own field, or null
        const char* fieldType;
        size_t instanceSize;
    } cases[] = {
        {"Component", "KemraEngine.Object", nullptr, nullptr, sizeof(ScriptingEngineObject)},
        {"Behaviour", "KemraEngine.Component", nullptr, nullptr, sizeof(ScriptingEngineObject)},
        {"MonoBehaviour", "KemraEngine.Behaviour", nullptr, nullptr, sizeof(ScriptingEngineObject)},
        {"ScriptableObject", "KemraEngine.Object", nullptr, nullptr, sizeof(ScriptingEngineObject)},
        {"StateMachineBehaviour", "KemraEngine.ScriptableObject", nullptr, nullptr, sizeof(ScriptingEngineObject)},
        {"YieldInstruction", "System.Object", nullptr, nullptr, covane::kObjectHeaderSize},
        {"Coroutine", "KemraEngine.YieldInstruction", "nativeCoroutine", "System.IntPtr", covane::kObjectHeaderSize + 8},
        {"WaitForSeconds", "KemraEngine.YieldInstruction", "seconds", "System.Single", covane::kObjectHeaderSize + 8},
        {"WaitForFixedUpdate", "KemraEngine.YieldInstruction", nullptr, nullptr, covane::kObjectHeaderSize},
        {"WaitForEndOfFrame", "KemraEngine.YieldInstruction", nullptr, nullptr, covane::kObjectHeaderSize},
        {"AsyncOperation", "KemraEngine.YieldInstruction", "m_Ptr", "System.IntPtr", covane::kObjectHeaderSize + 8},
        // The requests derive from the operation and keep its handle.
        {"AssetBundleRequest", "KemraEngine.AsyncOperation", nullptr, nullptr, covane::kObjectHeaderSize + 8},
        {"SetupCoroutine", "System.Object", nullptr, nullptr, covane::kObjectHeaderSize},
        {"AttributeHelperEngine", "System.Object", nullptr, nullptr, covane::kObjectHeaderSize},
    };
    for (const auto& c : cases)
    {
        Class* klass = EngineClass(c.name);
        ASSERT_NE(nullptr, klass) << c.name;
        // Checked with ASSERT because the next line reads the parent's name.
        ASSERT_NE(nullptr, klass->parent) << c.name;
        EXPECT_STREQ(c.parent, klass->parent->fullName.c_str()) << c.name;
        EXPECT_EQ(c.instanceSize, klass->instanceSize) << c.name;
        if (c.field == nullptr)
        {
            EXPECT_TRUE(klass->fields.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(1u, klass->fields.size()) << c.name;
        EXPECT_STREQ(c.field, klass->fields[0].name) << c.name;
        // The first own field starts directly after the object header, where native code that
        // overlays a struct on the object expects it.
        EXPECT_EQ(covane::kObjectHeaderSize, klass->fields[0].offset) << c.name;
        EXPECT_EQ(c.fieldType, covane::TypeGetName(klass->fields[0].type)) << c.name;
    }
    // MonoBehaviour reaches Component through Behaviour, so this needs a walk over more than one
    // parent. ScriptableObject branches off at Object and must fail the same question.
    EXPECT_TRUE(covane::ClassIsSubclassOf(EngineClass("MonoBehaviour"), EngineClass("Component")));
    EXPECT_FALSE(covane::ClassIsSubclassOf(EngineClass("ScriptableObject"), EngineClass("Component")));
}

TEST_F(ScriptComponentClassesTest, TheEngineFindsEveryClassAndMethodItLooksUpByName)
{
    LogCapture log;
    // The cached classes must be the very ones a direct lookup by name finds, not merely non-null.
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(EngineClass("Coroutine"), common.coroutine);
    EXPECT_EQ(EngineClass("MonoBehaviour"), common.monoBehaviour);
    EXPECT_EQ(EngineClass("ScriptableObject"), common.scriptableObject);
    EXPECT_EQ(EngineClass("SetupCoroutine"), common.setupCoroutine);
    EXPECT_EQ(EngineClass("AsyncOperation"), common.asyncOperation);
    EXPECT_EQ(EngineClass("Component"), common.component);
    const ScriptingMethod* methods[] = {&common.invokeMember, &common.invokeMoveNext, &common.checkIsEditorScript,
        &common.getParentTypeDisallowingMultipleInclusion, &common.getRequiredComponents};
    // The methods are only checked for having been resolved; the tests further down invoke them.
    for (const ScriptingMethod* method : methods)
        EXPECT_NE(nullptr, method->method);
    EXPECT_EQ(0u, log.CountContaining("Unable to find"));
}

TEST_F(ScriptComponentClassesTest, WaitForSecondsKeepsTheSecondsItIsMadeWith)
{
    Class* klass = EngineClass("WaitForSeconds");
    // The constructor is looked up under its metadata name with one parameter and invoked
    // separately on the new object.
    const Method* constructor = covane::ClassGetMethod(klass, ".ctor", 1, covane::kLookupInstanceOnly);
    ASSERT_NE(nullptr, constructor);
    auto* wait = static_cast<KemraEngine::WaitForSeconds*>(covane::NewObject(klass));
    float seconds = 0.25f;
    // A value-type argument is passed by the address of its value, here the float itself.
    void* args[] = {&seconds};
    covane::Object* exception = nullptr;
    covane::RuntimeInvoke(constructor, wait, args, 1, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    // 0.25 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(0.25f, wait->seconds);
}

TEST_F(ScriptComponentClassesTest, ReleaseCoroutineFreesAFinishedRecordAndOnlyUnmarksARunningOne)
{
    LogCapture log;
    Class* klass = EngineClass("Coroutine");
    // One handle serves for every case; callRelease gives it a different record each time.
    auto* handle = static_cast<KemraEngine::Coroutine*>(covane::NewObject(klass));
    // No handle, no record: nothing to do.
    Coroutine_CUSTOM_ReleaseCoroutine(nullptr);
    Coroutine_CUSTOM_ReleaseCoroutine(handle);

    // Through the script member, which finds the native by its requested name.
    const Method* release = covane::ClassGetMethod(klass, "ReleaseCoroutine", 0, covane::kLookupInstanceOnly);
    ASSERT_NE(nullptr, release);
    // Detaches the record again after the call. The handle will be finalised some day, and a
    // pointer left in it would then lead to a record that is already freed.
    auto callRelease = [&](Coroutine* record) {
        handle->nativeCoroutine = record;
        covane::Object* exception = nullptr;
        covane::RuntimeInvoke(release, handle, nullptr, 0, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
        handle->nativeCoroutine = nullptr;
    };

    // Running: the record stays, without its handle mark; its last release frees it.
    Coroutine* running = NewRecord(false, nullptr);
    callRelease(running);
    // The record may still be read because the reference from NewRecord keeps it alive; only the
    // handle mark is gone.
    EXPECT_FALSE(running->m_HasScriptWrapper);
    EXPECT_EQ(1, running->m_RefCount);
    Coroutine::Release(running);

    // Finished but still listed: reported, unlinked, freed (the list stays sound).
    List<Coroutine> list;
    Coroutine* listed = NewRecord(true, &list);
    callRelease(listed);
    // The record has to leave the list before its memory goes, or the list would keep a node
    // inside freed memory.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(1u, log.CountContaining("coroutine->IsInList()"));

    // Finished and unlisted: freed silently.
    callRelease(NewRecord(true, nullptr));
    // The log counts over the whole test, so a total still at 1 means that this last release added
    // no report.
    EXPECT_EQ(1u, log.CountContaining("coroutine->IsInList()"));
}

TEST_F(ScriptComponentClassesTest, TheCollectorsFinalisationOfHandlesReleasesTheirRecords)
{
    LogCapture log;
    const size_t count = 64;
    List<Coroutine> list;
    std::vector<Coroutine*> running;
    MakeCoroutineHandles(count, list, running);
    // Confirms the starting point of 16 listed records, from which the freed ones are computed
    // below.
    ASSERT_EQ(count / 4, list.size_slow());
    CollectAndFinalize();

    // Conservative scanning may keep a stray handle; most must be finalised.
    // Each finished record leaves the list once, with one report.
    const size_t left = list.size_slow();
    // For example, 3 records still listed mean that 13 were freed, and exactly 13 reports are
    // expected. At least 4 of the 16 must have gone.
    const size_t freed = count / 4 - left;
    EXPECT_GE(freed, count / 16);
    EXPECT_EQ(freed, log.CountContaining("coroutine->IsInList()"));
    size_t unmarked = 0;
    for (Coroutine* record : running)
    {
        // Finalising a handle must not take a reference from a running record: whether or not its
        // handle was collected, the count stays at 1.
        EXPECT_EQ(1, record->m_RefCount);
        unmarked += !record->m_HasScriptWrapper;
    }
    EXPECT_GE(unmarked, count / 16);

    // Whatever a stray handle may still reach stays allocated and reachable.
    while (ListNode<Coroutine>* node = list.front())
    {
        // The data is taken before the node is unlinked. Unlinking also moves the loop on, because
        // front() then gives the next record. The vector only keeps the records reachable; its
        // entries are not read again, so a late finaliser may free one.
        s_KeptRecords.push_back(node->GetData());
        node->RemoveFromList();
    }
    // A record that still has its mark may have a living handle that points to it, so it is kept.
    // One without the mark belongs to this test alone, and its last reference is dropped here.
    for (Coroutine* record : running)
        if (record->m_HasScriptWrapper)
            s_KeptRecords.push_back(record);
        else
            Coroutine::Release(record);
}

TEST_F(ScriptComponentClassesTest, InvokeMoveNextStoresEachStepsResultAndRefusesBadArguments)
{
    const Method* invokeMoveNext = StaticMethod("SetupCoroutine", "InvokeMoveNext", 2);
    ASSERT_NE(nullptr, invokeMoveNext);
    covane::CoroutineEnumerator* enumerator = TwoSteps();
    ASSERT_NE(nullptr, enumerator);
    std::vector<int> results;
    for (int step = 0; step < 3; ++step)
    {
        // Starts at a value that is neither 0 nor 1, so a step that stored nothing would show up
        // as 170 in the results.
        uint8_t result = 0xAA;
        void* address = &result;
        // The enumerator is a reference and is passed as it is. The second parameter is a
        // pointer-sized value, so the array holds the address of the variable that contains the
        // address of `result`.
        void* args[] = {enumerator, &address};
        covane::Object* exception = nullptr;
        covane::RuntimeInvoke(invokeMoveNext, nullptr, args, 2, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
        results.push_back(result);
    }
    // The final 0 is written as well: the end of the routine is stored in the byte, not signalled
    // by an exception.
    EXPECT_EQ((std::vector<int>{1, 1, 0}), results);

    // The third row settles the order of the checks: with both arguments bad, the address is
    // refused first.
    const struct
    {
        bool nullEnumerator;
        bool zeroAddress;
        const char* exceptionClass;
    } refusals[] = {
        {false, true, "System.ArgumentException"},
        {true, false, "System.NullReferenceException"},
        {true, true, "System.ArgumentException"},
    };
    for (const auto& r : refusals)
    {
        uint8_t result = 0xAA;
        void* address = r.zeroAddress ? nullptr : &result;
        void* args[] = {r.nullEnumerator ? nullptr : TwoSteps(), &address};
        covane::Object* exception = nullptr;
        covane::RuntimeInvoke(invokeMoveNext, nullptr, args, 2, nullptr, &exception);
        EXPECT_EQ(r.exceptionClass, ClassNameOf(exception)) << r.nullEnumerator << r.zeroAddress;
        // A refused call must leave the result byte untouched, even when its address was valid and
        // only the enumerator was null.
        EXPECT_EQ(0xAA, result);
    }
}

TEST_F(ScriptComponentClassesTest, InvokeMemberCallsTheInstanceMethodWhoseParameterTakesTheArgument)
{
    const Method* invokeMember = StaticMethod("SetupCoroutine", "InvokeMember", 3);
    ASSERT_NE(nullptr, invokeMember);
    Class* targetClass = MonoTestClass("InvokeTarget");
    ASSERT_NE(nullptr, targetClass);
    covane::Object* target = covane::NewObject(targetClass);
    covane::Object* other = covane::NewObject(targetClass);
    Class* int32Class = covane::ClassFromFullName("System.Int32");
    // Arguments travel as objects, so an int has to be boxed; its class then decides which
    // overload of Pick takes it.
    auto boxed = [&](int32_t value) { return covane::BoxValue(int32Class, &value); };

    // A null argument goes with methods that take no parameter: Hidden and Describe run, while
    // Twice is reported missing. Twice also refuses the string "21", as nothing is converted.
    // Boxed 5 and the string "a" reach different overloads of Pick. TakeBase accepts an object of
    // the derived class and notes "other" because it is not the target. StaticOne exists but
    // counts as missing, since only instance methods are searched.
    const struct
    {
        const char* method;
        covane::Object* argument;
        const char* recorded;        // what the called method noted, or null
        const char* result;          // "int N", "string S" or null
        const char* exceptionClass;  // or null
    } cases[] = {
        {"Hidden", nullptr, "hidden", nullptr, nullptr},
        {"BaseOnly", nullptr, "base only", nullptr, nullptr},
        {"Describe", nullptr, nullptr, "string derived", nullptr},
        {"Twice", boxed(21), nullptr, "int 42", nullptr},
        {"Pick", covane::StringNew("a"), "string a", nullptr, nullptr},
        {"Pick", boxed(5), "int 5", nullptr, nullptr},
        {"TakeBase", other, "other", nullptr, nullptr},
        {"Twice", covane::StringNew("21"), nullptr, nullptr, "System.MissingMethodException"},
        {"Twice", nullptr, nullptr, nullptr, "System.MissingMethodException"},
        {"Missing", nullptr, nullptr, nullptr, "System.MissingMethodException"},
        {"StaticOne", nullptr, nullptr, nullptr, "System.MissingMethodException"},
        {"Fail", nullptr, nullptr, nullptr, "System.InvalidOperationException"},
    };
    for (const auto& c : cases)
    {
        // Without this, a call that failed would still show the previous row's note.
        InvokeBase::last.clear();
        covane::String* name = covane::StringNew(c.method);
        void* args[] = {target, name, c.argument};
        covane::Object* exception = nullptr;
        covane::Object* result = covane::RuntimeInvoke(invokeMember, nullptr, args, 3, nullptr, &exception);
        // For Fail this expects the class of the exception thrown inside the method, so it must
        // come through without a wrapper.
        EXPECT_EQ(c.exceptionClass != nullptr ? c.exceptionClass : "", ClassNameOf(exception)) << c.method;
        EXPECT_EQ(c.recorded != nullptr ? c.recorded : "", InvokeBase::last) << c.method;
        std::string got;
        // The result is turned into text so that one column can hold ints, strings and nothing.
        // Any object that is not an Int32 is cast to a string without a check, so a new row may
        // return only these two kinds.
        if (result != nullptr && result->m_Class == int32Class)
            got = "int " + std::to_string(*static_cast<int32_t*>(covane::UnboxValue(result)));
        else if (result != nullptr)
            got = "string " + covane::StringToUTF8(static_cast<covane::String*>(result));
        EXPECT_EQ(c.result != nullptr ? c.result : "", got) << c.method;
    }

    // No target.
    void* args[] = {nullptr, covane::StringNew("Hidden"), nullptr};
    covane::Object* exception = nullptr;
    covane::RuntimeInvoke(invokeMember, nullptr, args, 3, nullptr, &exception);
    // The member name is valid here, so the missing target alone causes the exception.
    EXPECT_EQ("System.NullReferenceException", ClassNameOf(exception));
    args[0] = target;
    args[1] = covane::StringNew("Missing");
    // `exception` still holds the one from the call before; the message below can match only if
    // this call replaced it. The message names the target's own class in full, followed by the
    // member.
    covane::RuntimeInvoke(invokeMember, nullptr, args, 3, nullptr, &exception);
    EXPECT_EQ("Method 'Tests.InvokeTarget.Missing' not found.", MessageOf(exception));
}

TEST_F(ScriptComponentClassesTest, TheAttributeHelperAnswersThatNoComponentClassDeclaresAttributes)
{
    covane::Object* type = covane::ClassGetReflectionType(EngineClass("MonoBehaviour"));
    // The return types matter to the reading below: a boolean comes back boxed, whereas a type or
    // an array of types can be null.
    const struct
    {
        const char* method;
        const char* returnType;
    } cases[] = {
        {"GetParentTypeDisallowingMultipleInclusion", "System.Type"},
        {"GetRequiredComponents", "System.Type[]"},
        {"CheckIsEditorScript", "System.Boolean"},
    };
    for (const auto& c : cases)
    {
        // Each helper must be static and take exactly one parameter, or this lookup gives null.
        const Method* method = StaticMethod("AttributeHelperEngine", c.method, 1);
        ASSERT_NE(nullptr, method) << c.method;
        EXPECT_EQ(c.returnType, covane::TypeGetName(method->returnType)) << c.method;
        EXPECT_EQ("System.Type", covane::TypeGetName(method->params[0])) << c.method;
        void* args[] = {type};
        covane::Object* exception = nullptr;
        covane::Object* result = covane::RuntimeInvoke(method, nullptr, args, 1, nullptr, &exception);
        EXPECT_EQ(nullptr, exception) << c.method;
        // "No" is a boxed false here, so the result itself must not be null.
        if (std::strcmp(c.method, "CheckIsEditorScript") == 0)
        {
            ASSERT_NE(nullptr, result);
            EXPECT_FALSE(*static_cast<bool*>(covane::UnboxValue(result)));
        }
        else
        {
            // For GetRequiredComponents the answer is null too, not an empty array.
            EXPECT_EQ(nullptr, result) << c.method;
        }
    }
}
