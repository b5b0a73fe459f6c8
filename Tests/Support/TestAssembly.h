/*
 * Lays out the native side of the script classes that the runtime's tests create, call and
 * collect. Reference classes derive from covane::Object and so begin with the object header, while
 * Point and Pair are bare values; kScriptTypeName ties a struct to the name its class is
 * registered under. TestAssembly.cpp enters the fields and methods in tables, so one added here
 * stays unknown to the runtime until it is entered there too.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

// A small script assembly, "CovaneTests.dll", for the runtime's tests.
namespace tests
{
constexpr const char* kAssembly = "CovaneTests.dll";

enum class SmallEnum : int16_t
{
    kFirst = 1,
    kSecond = 2,
};

struct Point
{
    float x;
    float y;
    static constexpr const char* kScriptTypeName = "Tests.Point";
};

// A value struct holding a reference, to see references inside structs walked.
struct Pair
{
    covane::Object* first;
    int32_t count;
    static constexpr const char* kScriptTypeName = "Tests.Pair";
};

// Other objects can be reached from here in three ways: directly through next, inside the embedded
// pair, and from the static s_Root.
struct Node : covane::Object
{
    int32_t value;
    Node* next;
    Pair pair;
    static Node* s_Root;
    static constexpr const char* kScriptTypeName = "Tests.Node";

    void SetValue(int32_t v) { value = v; }
    int32_t GetValue() { return value; }
    static int32_t Twice(int32_t v) { return v * 2; }
};

struct Shape : covane::Object
{
    int32_t sides;
    static constexpr const char* kScriptTypeName = "Tests.Shape";
    int32_t BaseOnly() { return 7; }
    // Not virtual in C++: called through a Shape pointer, a Circle still answers "shape". The
    // override exists only in the method tables, so it takes the runtime's dispatch to get
    // "circle".
    covane::String* Describe();
};

struct Circle : Shape
{
    float radius;
    static constexpr const char* kScriptTypeName = "Tests.Circle";
    covane::String* Describe();
};

struct Outer : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.Outer";
};

struct Inner : covane::Object
{
    int32_t depth;
    // The slash marks the nesting in the name; the C++ struct is declared beside Outer, not inside
    // it.
    static constexpr const char* kScriptTypeName = "Tests.Outer/Inner";
};

struct Calculator : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.Calculator";
    static int32_t AddInts(int32_t a, int32_t b) { return a + b; }
    static float AddFloats(float a, float b) { return a + b; }
    int32_t Add3(int32_t a, int32_t b, int32_t c) { return a + b + c; }
};

// Records what arrives, for the invoke tests.
struct Recorder : covane::Object
{
    bool flag;
    int32_t number;
    float real;
    covane::String* text;
    covane::Object* object;
    Point point;
    covane::Array* array;
    int32_t enumValue;
    int64_t wide;
    void* pointer;
    int32_t calls;
    static constexpr const char* kScriptTypeName = "Tests.Recorder";

    void TakeAll(bool b, int32_t i, float f, covane::String* s, covane::Object* o, Point* p, covane::Array* a,
        SmallEnum e, int64_t l, void* ptr);
    void Touch() { ++calls; }
    void TakeObject(Node* node) { object = node; ++calls; }
    bool IsPositive(int32_t v) { return v > 0; }
    void Throw(covane::String* message);
    void ThrowNative();
    void ThrowUnknown();
    void CallInner();
    void Inner();
    void SetPoint(Point* p) { point = *p; }
    void Construct() { number = 42; }
};

// Objects of this class count their finalisers.
struct Finalizable : covane::Object
{
    // Its low eight bits choose the slot of g_FinalizedByTag.
    int32_t tag;
    static constexpr const char* kScriptTypeName = "Tests.Finalizable";
};
extern int g_FinalizedCount;
extern int32_t g_LastFinalizedTag;
extern int g_FinalizedByTag[256];

struct MarkerAttribute : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.MarkerAttribute";
};

struct Handlers : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.Handlers";
    static void Count(covane::Object* sender, covane::UnhandledExceptionEventArgs* args);
    static void Throwing(covane::Object* sender, covane::UnhandledExceptionEventArgs* args);
};
extern int g_HandlerCalls;
extern covane::Object* g_HandlerLastException;

struct Routines : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.Routines";
    static covane::CoroutineEnumerator* Count(int32_t n);
    static covane::CoroutineEnumerator* KeepLocal(int32_t payload);
    static covane::CoroutineEnumerator* ThrowAfterOne(covane::String* message);
    // Adds one to *destroyed when the frame's local dies; the int must therefore outlive the
    // enumerator, including one dropped while suspended.
    static covane::CoroutineEnumerator* WithDestructor(int* destroyed);
};

// Starts the runtime when it is not running (the tests share one process).
void EnsureRuntime();
covane::Class* TestClass(const char* nameSpace, const char* name);
// Overwrites dead stack slots so the conservative scan finds no stale copies.
void ClearStack();
}

// An enum cannot hold a kScriptTypeName member as the structs do, so its script name is given
// here, outside the namespace.
COVANE_SCRIPT_TYPE_NAME(tests::SmallEnum, "Tests.SmallEnum")
