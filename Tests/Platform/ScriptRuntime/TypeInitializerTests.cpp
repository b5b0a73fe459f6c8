// Static constructors: run before the first use of their class, whichever
// use comes first, once across threads, and a failure that sticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace typeinittests
{
// One class per kind of first use, so that each starts uninitialised: its
// static constructor sets `value` to 42 and counts its runs.
template<int N>
struct Counted : Object
{
    // The field table below holds the address of this variable, so the runtime's reads and writes
    // land here, while a test can look at it from C++ without going through the runtime and
    // starting the constructor.
    static inline int32_t value = 0;
    static inline int32_t runs = 0;
    static void StaticConstruct()
    {
        ++runs;
        value = 42;
    }
    // Called through RuntimeInvoke in the test, so that the invoke is the first use; a direct C++
    // call would return 0 and start nothing.
    static int32_t Get() { return value; }
};

// Builds the metadata for Counted<N>. The tables are static constexpr members because the class
// definition refers to them and is itself a constant.
template<int N>
struct CountedDef
{
    static constexpr FieldDef fields[] = {
        FieldDef{"value", "System.Int32", 0, kFieldPublic | kFieldStatic, &Counted<N>::value, nullptr},
    };
    static constexpr MethodDef methods[] = {
        COVANE_METHOD_NAMED(".cctor", &Counted<N>::StaticConstruct, kMethodPrivate | kMethodStatic),
        COVANE_METHOD_NAMED("Get", &Counted<N>::Get, kMethodPublic | kMethodStatic),
    };
    // Indexed by N, so a further class needs a name here as well as its own registration below.
    static constexpr char const* names[] = {"Counted0", "Counted1", "Counted2", "Counted3", "Counted4", "Counted5"};
    // Only the registered parent makes Counted5 a derived class of Counted4. In C++ both derive
    // straight from Object, and the size stays sizeof(Object) because the state is all static.
    static constexpr ClassDef def = With(DeclareClass("TypeInitTests.dll", "TypeInitTests", names[N],
        N == 5 ? "TypeInitTests.Counted4" : "System.Object", kTypePublic, sizeof(Object)), fields, methods);
};
COVANE_REGISTER_CLASS(Counted0, CountedDef<0>::def)
COVANE_REGISTER_CLASS(Counted1, CountedDef<1>::def)
COVANE_REGISTER_CLASS(Counted2, CountedDef<2>::def)
COVANE_REGISTER_CLASS(Counted3, CountedDef<3>::def)
COVANE_REGISTER_CLASS(Counted4, CountedDef<4>::def)
COVANE_REGISTER_CLASS(Counted5, CountedDef<5>::def)

// A static constructor that throws.
struct Failing : Object
{
    // Stays 0 until the constructor starts, becomes 1 when it has started, and would be 3 if the
    // test's later write got through.
    static inline int32_t value = 0;
    static inline int32_t runs = 0;
    static void StaticConstruct()
    {
        ++runs;
        value = 1;
        // Leaves the constructor by an exception. The test expects to find this one as the inner
        // exception of the failure that the uses report.
        RaiseNew("System", "InvalidOperationException", "no configuration");
    }
};
constexpr FieldDef kFailingFields[] = {
    FieldDef{"value", "System.Int32", 0, kFieldPublic | kFieldStatic, &Failing::value, nullptr},
};
constexpr MethodDef kFailingMethods[] = {
    COVANE_METHOD_NAMED(".cctor", &Failing::StaticConstruct, kMethodPrivate | kMethodStatic),
};
constexpr ClassDef kFailing = With(DeclareClass("TypeInitTests.dll", "TypeInitTests", "Failing", "System.Object",
    kTypePublic, sizeof(Object)), kFailingFields, kFailingMethods);
COVANE_REGISTER_CLASS(Failing, kFailing)

Class* Cls(const char* name)
{
    return ClassFromFullName(name);
}

// Reads a static through the runtime, which makes the call itself a use of the class: on a fresh
// class the static constructor runs before the value is copied out. The result starts at -1, so a
// read that stores nothing is not taken for the 0 of an uninitialised static.
int32_t ReadStatic(const char* klass, const char* field)
{
    int32_t value = -1;
    EXPECT_TRUE(FieldGetStaticValue(ClassGetFieldByName(Cls(klass), field), &value));
    return value;
}

// A static constructor that publishes a half-made value, then takes its time:
// a thread that does not wait would read -1.
struct Slow : Object
{
    static inline int32_t value = 0;
    // Atomic because several threads arrive at once: if more than one got into the constructor,
    // the count still has to be right for the test to show it.
    static inline std::atomic<int32_t> runs{0};
    static void StaticConstruct()
    {
        ++runs;
        value = -1;
        // Holds the half-made -1 in place long enough for the other threads to reach the class
        // while the constructor is still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        value = 7;
    }
};
constexpr FieldDef kSlowFields[] = {
    FieldDef{"value", "System.Int32", 0, kFieldPublic | kFieldStatic, &Slow::value, nullptr},
};
constexpr MethodDef kSlowMethods[] = {
    COVANE_METHOD_NAMED(".cctor", &Slow::StaticConstruct, kMethodPrivate | kMethodStatic),
};
constexpr ClassDef kSlow = With(DeclareClass("TypeInitTests.dll", "TypeInitTests", "Slow", "System.Object",
    kTypePublic, sizeof(Object)), kSlowFields, kSlowMethods);
COVANE_REGISTER_CLASS(Slow, kSlow)

// A static constructor that uses its own class: it sees the statics as they
// stand and makes an instance without waiting for itself.
struct SelfUsing : Object
{
    static inline int32_t value = 0;
    // Starts at a value the constructor never assigns to `value`, so -1 here means that the inner
    // read stored nothing.
    static inline int32_t seen = -1;
    static inline int32_t runs = 0;
    static inline Object* instance = nullptr;
    static void StaticConstruct()
    {
        ++runs;
        value = 5;
        // Goes through the runtime instead of reading the C++ variable, so that the read meets the
        // initialisation check while this thread is still inside the constructor. The 5 was stored
        // just before, so `seen` becomes 5.
        FieldGetStaticValue(ClassGetFieldByName(Cls("TypeInitTests.SelfUsing"), "value"), &seen);
        instance = NewObject(Cls("TypeInitTests.SelfUsing"));
    }
};
constexpr FieldDef kSelfUsingFields[] = {
    FieldDef{"value", "System.Int32", 0, kFieldPublic | kFieldStatic, &SelfUsing::value, nullptr},
};
constexpr MethodDef kSelfUsingMethods[] = {
    COVANE_METHOD_NAMED(".cctor", &SelfUsing::StaticConstruct, kMethodPrivate | kMethodStatic),
};
constexpr ClassDef kSelfUsing = With(DeclareClass("TypeInitTests.dll", "TypeInitTests", "SelfUsing", "System.Object",
    kTypePublic, sizeof(Object)), kSelfUsingFields, kSelfUsingMethods);
COVANE_REGISTER_CLASS(SelfUsing, kSelfUsing)

// Two static constructors on two threads, each reaching the other's class
// once both have started: a runtime that waited in both would never return.
std::atomic<bool> s_FirstStarted{false};
std::atomic<bool> s_SecondStarted{false};
// Spins without a time limit. The Crossing constructors therefore have to run on two threads: one
// started alone would wait here for ever.
void AwaitFlag(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}
template<int N>
struct Crossing : Object
{
    static inline int32_t value = 0;
    static inline int32_t other = -1;
    static void StaticConstruct()
    {
        (N == 0 ? s_FirstStarted : s_SecondStarted).store(true);
        // Each side raises its own flag before it waits for the other's. With the order turned
        // round, both would wait for a flag that nobody raises.
        AwaitFlag(N == 0 ? s_SecondStarted : s_FirstStarted);
        FieldGetStaticValue(ClassGetFieldByName(Cls(N == 0 ? "TypeInitTests.Crossing1" : "TypeInitTests.Crossing0"),
            "value"), &other);
        // Set only after the other class has been read. A thread that goes on without waiting thus
        // finds 0 in the other class, and one that waits finds the finished 10 or 11.
        value = 10 + N;
    }
};
template<int N>
struct CrossingDef
{
    static constexpr FieldDef fields[] = {
        FieldDef{"value", "System.Int32", 0, kFieldPublic | kFieldStatic, &Crossing<N>::value, nullptr},
    };
    static constexpr MethodDef methods[] = {
        COVANE_METHOD_NAMED(".cctor", &Crossing<N>::StaticConstruct, kMethodPrivate | kMethodStatic),
    };
    static constexpr ClassDef def = With(DeclareClass("TypeInitTests.dll", "TypeInitTests",
        N == 0 ? "Crossing0" : "Crossing1", "System.Object", kTypePublic, sizeof(Object)), fields, methods);
};
COVANE_REGISTER_CLASS(Crossing0, CrossingDef<0>::def)
COVANE_REGISTER_CLASS(Crossing1, CrossingDef<1>::def)

// Runs `body` on a new thread attached to the runtime.
std::thread AttachedThread(std::function<void()> body)
{
    // Keeps its own copy of `body`, since the thread can outlive the call that made it. The thread
    // attaches before `body` touches the runtime and detaches after it. An exception must not
    // leave `body`: it would skip the detach and end the process, as with any std::thread.
    return std::thread([body] {
        Thread* thread = ThreadAttach(GetRootDomain());
        body();
        ThreadDetach(thread);
    });
}
}

using namespace typeinittests;

TEST(ScriptRuntimeTypeInitializer, EveryKindOfFirstUseRunsTheStaticConstructorFirstAndOnce)
{
    tests::EnsureRuntime();
    struct Use
    {
        const char* klass;
        // Points at the C++ counter, so that checking the number of runs is not itself a use of
        // the class.
        int32_t* runs;
        std::function<int32_t()> firstUse;  // answers what the use saw of `value`
    };
    const Use uses[] = {
        {"TypeInitTests.Counted0", &Counted<0>::runs, [] { return ReadStatic("TypeInitTests.Counted0", "value"); }},
        {"TypeInitTests.Counted1", &Counted<1>::runs,
            [] {
                const int32_t written = 9;
                EXPECT_TRUE(FieldSetStaticValue(ClassGetFieldByName(Cls("TypeInitTests.Counted1"), "value"), &written));
                return Counted<1>::value;  // the write lands after the constructor: 9
            }},
        {"TypeInitTests.Counted2", &Counted<2>::runs,
            [] {
                EXPECT_NE(nullptr, NewObject(Cls("TypeInitTests.Counted2")));
                return Counted<2>::value;
            }},
        {"TypeInitTests.Counted3", &Counted<3>::runs,
            [] {
                Object* exception = nullptr;
                // The int32 result comes back as a boxed object and has to be unboxed. A null
                // result becomes -1, which fails the comparison instead of crashing.
                Object* boxed = RuntimeInvoke(ClassGetMethod(Cls("TypeInitTests.Counted3"), "Get", 0), nullptr, nullptr,
                    0, nullptr, &exception);
                EXPECT_EQ(nullptr, exception);
                return boxed != nullptr ? *static_cast<int32_t*>(UnboxValue(boxed)) : -1;
            }},
        // An instance of a derived class is a use of its base too.
        {"TypeInitTests.Counted4", &Counted<4>::runs,
            [] {
                // Only the derived class is named here. Counted4 is never touched directly, so its
                // 42 can come only from the runtime initialising the base as well.
                EXPECT_NE(nullptr, NewObject(Cls("TypeInitTests.Counted5")));
                EXPECT_EQ(1, Counted<5>::runs);
                return Counted<4>::value;
            }},
    };
    // In the order of `uses`. Counted1 gives 9 and not 42 because its constructor runs first and
    // the requested write then replaces the 42.
    const int32_t expected[] = {42, 9, 42, 42, 42};
    for (size_t i = 0; i < std::size(uses); ++i)
    {
        SCOPED_TRACE(uses[i].klass);
        // Finding the class and asking about its state must not count as a use, otherwise the run
        // count on the next line would already be 1. A class has only one first use per process,
        // so other tests have to leave the Counted classes alone.
        EXPECT_FALSE(ClassTypeInitializerHasRun(Cls(uses[i].klass)));
        EXPECT_EQ(0, *uses[i].runs);
        EXPECT_EQ(expected[i], uses[i].firstUse());
        EXPECT_EQ(1, *uses[i].runs);
        EXPECT_TRUE(ClassTypeInitializerHasRun(Cls(uses[i].klass)));
        // Later uses of every kind leave it alone.
        ReadStatic(uses[i].klass, "value");
        NewObject(Cls(uses[i].klass));
        EXPECT_EQ(1, *uses[i].runs);
    }
    EXPECT_TRUE(ClassTypeInitializerHasRun(Cls("System.Object"))) << "a class without one counts as initialised";
}

TEST(ScriptRuntimeTypeInitializer, AThrowingStaticConstructorFailsThatAndEveryLaterUseWithOneException)
{
    tests::EnsureRuntime();
    // Looked up outside the try blocks: finding a field is not a use, so it does not raise the
    // failure.
    Field* field = ClassGetFieldByName(Cls("TypeInitTests.Failing"), "value");
    std::vector<Exception*> raised;
    // The first entry runs the constructor and makes it fail; the other three meet a class that
    // has already failed. They cover a read, a write, a new instance and an explicit request to
    // initialise.
    const std::function<void()> uses[] = {
        [&] { int32_t v; FieldGetStaticValue(field, &v); },
        [&] { const int32_t v = 3; FieldSetStaticValue(field, &v); },
        [&] { NewObject(Cls("TypeInitTests.Failing")); },
        [&] { ClassRunTypeInitializer(Cls("TypeInitTests.Failing")); },
    };
    for (const auto& use : uses)
    {
        try
        {
            use();
            ADD_FAILURE() << "the use went through";
        }
        catch (const ExceptionCarrier& carrier)
        {
            raised.push_back(carrier.Get());
        }
    }
    // Stops the test here if a use went through, because the first entry is dereferenced below.
    ASSERT_EQ(4u, raised.size());
    auto* first = static_cast<TypeInitializationException*>(raised[0]);
    EXPECT_EQ("System.TypeInitializationException", std::string(first->m_Class->fullName.c_str()));
    EXPECT_EQ("The type initializer for 'TypeInitTests.Failing' threw an exception.", ExceptionGetMessage(first));
    EXPECT_EQ("TypeInitTests.Failing", StringToUTF8(first->_typeName));
    // The constant is too large for a positive int32_t, so the cast turns it into the negative
    // number with the same bits before the comparison.
    EXPECT_EQ(static_cast<int32_t>(0x80131534), first->_HResult);
    ASSERT_NE(nullptr, first->_innerException);
    EXPECT_EQ("System.InvalidOperationException", std::string(first->_innerException->m_Class->fullName.c_str()));
    EXPECT_EQ("no configuration", ExceptionGetMessage(first->_innerException));
    // Compares pointers, not contents: each later use has to raise the very same exception object.
    for (Exception* later : raised)
        EXPECT_EQ(first, later);
    EXPECT_EQ(1, Failing::runs);
    EXPECT_EQ(1, Failing::value) << "the failed write never happened";
    // A failed constructor does not count as having run, although it was entered once.
    EXPECT_FALSE(ClassTypeInitializerHasRun(Cls("TypeInitTests.Failing")));

    // Through an invoke the failure comes back as the call's exception.
    Object* exception = nullptr;
    // RuntimeInvoke hands the failure back through its last argument, where the direct uses above
    // throw an ExceptionCarrier. Naming the constructor itself still yields the kept exception
    // object.
    RuntimeInvoke(ClassGetMethod(Cls("TypeInitTests.Failing"), ".cctor", 0), nullptr, nullptr, 0, nullptr, &exception);
    EXPECT_EQ(first, exception);
}

TEST(ScriptRuntimeTypeInitializer, ThreadsThatArriveWhileItRunsWaitForItsEnd)
{
    tests::EnsureRuntime();
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    // Each thread writes only its own element, so no lock is needed, and the values are read after
    // the joins.
    std::vector<int32_t> seen(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.push_back(AttachedThread([&, i] {
            // A start line: no thread reads the class until all four have arrived, so their reads
            // fall close together and inside the constructor's sleep.
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            seen[size_t(i)] = ReadStatic("TypeInitTests.Slow", "value");
        }));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, Slow::runs.load());
    for (int32_t value : seen)
        EXPECT_EQ(7, value);
}

TEST(ScriptRuntimeTypeInitializer, AStaticConstructorUsingItsOwnClassDoesNotWaitForItself)
{
    tests::EnsureRuntime();
    // This read is the first use and runs the constructor. The lines after it look at the C++
    // statics directly, to see what happened inside.
    EXPECT_EQ(5, ReadStatic("TypeInitTests.SelfUsing", "value"));
    EXPECT_EQ(5, SelfUsing::seen) << "the statics as they stood";
    EXPECT_NE(nullptr, SelfUsing::instance);
    EXPECT_EQ(1, SelfUsing::runs);
}

TEST(ScriptRuntimeTypeInitializer, TwoThreadsWhoseConstructorsReachEachOthersClassBothFinish)
{
    tests::EnsureRuntime();
    // Each constructor waits for the other's flag, so both threads have to be started before
    // either is joined.
    std::thread first = AttachedThread([] { ClassRunTypeInitializer(Cls("TypeInitTests.Crossing0")); });
    std::thread second = AttachedThread([] { ClassRunTypeInitializer(Cls("TypeInitTests.Crossing1")); });
    first.join();
    second.join();
    EXPECT_TRUE(ClassTypeInitializerHasRun(Cls("TypeInitTests.Crossing0")));
    EXPECT_TRUE(ClassTypeInitializerHasRun(Cls("TypeInitTests.Crossing1")));
    // One of the two went on without waiting and saw the other's value
    // before it was set; the other waited and saw it set.
    const int32_t seenByFirst = Crossing<0>::other;
    const int32_t seenBySecond = Crossing<1>::other;
    // If the first thread goes on, it reads 0 from Crossing1 and the second waits and reads 10;
    // the other way round gives 11 and 0. Reading 11 and 10 together is impossible, since each
    // value is set after its own constructor's read. Two zeros would mean that neither thread
    // waited.
    EXPECT_TRUE((seenByFirst == 11 && seenBySecond == 0) || (seenByFirst == 0 && seenBySecond == 10))
        << seenByFirst << " " << seenBySecond;
}
