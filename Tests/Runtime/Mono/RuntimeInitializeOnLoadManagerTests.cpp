/*
 * Fires the global callbacks around a scene's awakening and checks which static script methods the
 * manager in the context calls, and in what order. A test adds rows to the manager's class and
 * method tables, puts the row indexes into its four order lists and then runs LoadScene. The probe
 * methods and LoadScene append to the shared list behind Calls(), which therefore holds the whole
 * sequence.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Mono/InitializeOnLoadProbes.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"

using initonloadprobes::Calls;

namespace
{
// Puts a fresh manager into the context for each test and puts the previous one back afterwards.
class InitializeOnLoadTest : public scriptloop::ScriptPlayerLoopFixture
{
protected:
    void SetUp() override
    {
        ScriptPlayerLoopFixture::SetUp();
        Calls().clear();
        manager = static_cast<RuntimeInitializeOnLoadManager*>(CreateObjectFromClassID(
            RuntimeInitializeOnLoadManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Rows refer to these names by index. The defaults of AddClass pick entry 0 of both lists,
        // so the class added below is "InitOnLoadProbe" in namespace "Probe" of the test assembly.
        // It becomes row 0, which is the default class of Method.
        manager->m_AssemblyNames = {kemratests::kAssembly, "Nowhere.dll"};
        manager->m_NamespaceNames = {"Probe", ""};
        AddClass("InitOnLoadProbe");
        m_Previous = GetManagerFromContext(kRuntimeInitializeOnLoadManager);
        SetManagerInContext(kRuntimeInitializeOnLoadManager, manager);
    }
    void TearDown() override
    {
        // The context gets its old manager back before this one is deleted, so it never holds a
        // dangling pointer.
        SetManagerInContext(kRuntimeInitializeOnLoadManager, m_Previous);
        DeleteObject(manager);
        ScriptPlayerLoopFixture::TearDown();
    }

    // Returns the new row's index. The name indexes are stored unchecked, which lets a test add
    // rows that point nowhere.
    int32_t AddClass(const char* name, int32_t assembly = 0, int32_t nameSpace = 0)
    {
        RuntimeInitializeClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = nameSpace;
        info.m_ClassName = name;
        manager->m_ClassInfos.push_back(info);
        return (int32_t)manager->m_ClassInfos.size() - 1;
    }
    // The index of a method of class `classIndex`.
    int32_t Method(const char* name, int32_t classIndex = 0)
    {
        RuntimeInitializeClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(info);
        return (int32_t)manager->m_ClassMethodInfos.size() - 1;
    }
    // The first scene's two callbacks around its awakening, as the load runs them.
    static void LoadScene(int loadMode)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GlobalCallbacks::Get().beforeSceneAwake.Invoke(0, queue, loadMode);
        // Marks the awakening itself, so that a test can tell the calls before it from those after
        // it.
        Calls().push_back("(awake)");
        GlobalCallbacks::Get().afterSceneAwake.Invoke(0, queue, loadMode);
    }

    RuntimeInitializeOnLoadManager* manager = nullptr;
    Object* m_Previous = nullptr;
};
}

TEST_F(InitializeOnLoadTest, TheEnginesListsRunBeforeTheGamesAroundTheAwakening)
{
    // One row stands in both "before" lists and is expected to run twice: an index is not dropped
    // because another list already ran it.
    const int32_t again = Method("Again");
    manager->m_BeforeKemraMethodExecutionOrders = {Method("EngineBefore"), again};
    manager->m_BeforeMethodExecutionOrders = {Method("GameBefore"), again};
    manager->m_AfterKemraMethodExecutionOrders = {Method("EngineAfter")};
    manager->m_AfterMethodExecutionOrders = {Method("GameAfter")};
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"engine before", "again", "game before", "again", "(awake)", "engine after",
                  "game after"}),
        Calls());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(InitializeOnLoadTest, OnlyLoadModesTwoAndFourCallAnything)
{
    manager->m_BeforeMethodExecutionOrders = {Method("GameBefore")};
    manager->m_AfterMethodExecutionOrders = {Method("GameAfter")};
    // The marker alone is expected for each of these modes, although both lists are filled.
    for (int mode : {0, 1, 3})
        LoadScene(mode);
    EXPECT_EQ((std::vector<std::string>{"(awake)", "(awake)", "(awake)"}), Calls());
    Calls().clear();
    LoadScene(4);
    EXPECT_EQ((std::vector<std::string>{"game before", "(awake)", "game after"}), Calls());
}

TEST_F(InitializeOnLoadTest, AThrowingMethodIsReportedAndTheRestStillRun)
{
    // The throwing method comes first, so "game before" shows that the same list goes on, and
    // "game after" that the later callback is not lost either.
    manager->m_BeforeMethodExecutionOrders = {Method("Throws"), Method("GameBefore")};
    manager->m_AfterMethodExecutionOrders = {Method("GameAfter")};
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"throws", "game before", "(awake)", "game after"}), Calls());
    EXPECT_EQ(1u, log.CountContaining("InvalidOperationException: thrown at load time"));
}

TEST_F(InitializeOnLoadTest, MissingClassesMethodsAndIndexesOutOfRangeAreSkippedSilently)
{
    // Each row is wrong in one way: a class that does not exist, an assembly index past the two
    // names, a negative namespace index, and a method row whose class index 42 has no class.
    const int32_t missingClass = AddClass("NoSuchProbe");
    const int32_t badAssembly = AddClass("InitOnLoadProbe", 7, 0);
    const int32_t badNamespace = AddClass("InitOnLoadProbe", 0, -1);
    const int32_t badClassMethod = Method("GameBefore", 42);
    // 99 and -1 are outside the method table itself. The one good entry stands last, so it runs
    // only if all the bad ones before it were passed over.
    manager->m_BeforeMethodExecutionOrders = {Method("GameBefore", missingClass), Method("NoSuchMethod"), 99, -1,
        Method("GameBefore", badAssembly), Method("GameBefore", badNamespace), badClassMethod, Method("GameBefore")};
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"game before", "(awake)"}), Calls());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(InitializeOnLoadTest, OfTwoOverloadsTheLookupsFirstIsCalled)
{
    // Nothing is logged for the ambiguous name: the lookup settles on one overload, and the other
    // does not run.
    manager->m_BeforeMethodExecutionOrders = {Method("Overload")};
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"overload first", "(awake)"}), Calls());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(InitializeOnLoadTest, InstanceMethodsAndMethodsWithParametersRaiseAndTheNextStillRuns)
{
    // Unlike a missing method, these two are found by name, so their failures are logged, one
    // exception of each kind, and the third entry still runs.
    manager->m_BeforeMethodExecutionOrders = {Method("Instance"), Method("OneParameter"), Method("GameBefore")};
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"game before", "(awake)"}), Calls());
    EXPECT_EQ(1u, log.CountContaining("NullReferenceException"));
    EXPECT_EQ(1u, log.CountContaining("ArgumentException"));
}

TEST_F(InitializeOnLoadTest, EmptyListsOrNoManagerCallNothing)
{
    LogCapture log;
    LoadScene(2);
    // The list is filled before the manager leaves the context, so the second load stays quiet for
    // want of a manager and not for want of entries. The fixture still owns the manager and
    // deletes it.
    manager->m_BeforeMethodExecutionOrders = {Method("GameBefore")};
    SetManagerInContext(kRuntimeInitializeOnLoadManager, nullptr);
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"(awake)", "(awake)"}), Calls());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(InitializeOnLoadTest, TheTablesReadBackAsWritten)
{
    manager->m_ClassInfos[0].m_NumOfMethods = 3;
    manager->m_ClassInfos[0].m_IsKemraClass = true;
    Method("GameBefore");
    manager->m_ClassMethodInfos[0].m_OrderNumber = -5;
    manager->m_BeforeKemraMethodExecutionOrders = {0};
    manager->m_AfterMethodExecutionOrders = {0, 0};
    const std::vector<uint8_t> bytes = WriteBytes(*manager);
    RuntimeInitializeOnLoadManager* read = static_cast<RuntimeInitializeOnLoadManager*>(CreateObjectFromClassID(
        RuntimeInitializeOnLoadManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The reader must consume exactly as many bytes as were written; a field skipped or read at
    // the wrong width would shift the count.
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, *read));
    // Writing the copy again compares the whole serialised state, including fields that have no
    // check of their own below, such as m_NumOfMethods.
    EXPECT_EQ(bytes, WriteBytes(*read));
    EXPECT_EQ("InitOnLoadProbe", read->m_ClassInfos[0].m_ClassName);
    EXPECT_TRUE(read->m_ClassInfos[0].m_IsKemraClass);
    EXPECT_EQ(-5, read->m_ClassMethodInfos[0].m_OrderNumber);
    EXPECT_EQ(2u, read->m_AfterMethodExecutionOrders.size());
    DeleteObject(read);
}
