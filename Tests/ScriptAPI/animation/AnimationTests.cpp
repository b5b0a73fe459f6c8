/*
 * Checks the script-side animation and playable classes as C++ objects inside a scripting world
 * that is started once for the program. Calls on the legacy animation component end in recording
 * functions that write their arguments to one shared record, which the tests then read. Playables
 * use the real natives, with a counter in front of the connect call, and their fixture disposes
 * them before it destroys the director. Since the record outlives each test, a test has to reset
 * what it reads, either through NewAnimation or by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Animator/DirectorManager.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Playable.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/ScriptingWorld.h"
#include "artifacts/generated/common/runtime/KemraEnginePlayableBindings.h"

namespace
{
using namespace covane;
using KemraEngine::Animation;
using KemraEngine::AnimationEvent;
using KemraEngine::AnimationState;
using KemraEngine::Animator;
using KemraEngine::AnimatorStateInfo;
using KemraEngine::AnimatorTransitionInfo;
using KemraEngine::Experimental::Director::FrameData;
using ScriptPlayable = KemraEngine::Experimental::Director::Playable;

constexpr const char* kAssembly = "ScriptAPIAnimationTests.dll";

// A script playable of the test assembly with a frame callback of its own.
struct CountingPlayable : ScriptPlayable
{
    // New<T> finds the class by this name, so it has to agree with the namespace and class name in
    // the declaration below.
    static constexpr const char* kScriptTypeName = "ScriptAPIAnimationTests.CountingPlayable";
    int32_t frames;
    void PrepareFrame(FrameData) { ++frames; }
};
constexpr FieldDef kCountingFields[] = {COVANE_FIELD(CountingPlayable, frames, kFieldPrivate)};
// PrepareFrame is the only method declared, so the director should find this callback and no
// other.
constexpr MethodDef kCountingMethods[] = {
    COVANE_METHOD(CountingPlayable, PrepareFrame, kMethodPublic | kMethodVirtual),
};
// The base class is given by its script name, and the instance size comes from the C++ struct, so
// the added field has room in each object.
constexpr ClassDef kCounting = With(DeclareClass(kAssembly, "ScriptAPIAnimationTests", "CountingPlayable",
    ScriptPlayable::kScriptTypeName, kTypePublic, sizeof(CountingPlayable)), kCountingFields, kCountingMethods);
COVANE_REGISTER_CLASS(CountingPlayable, kCounting)

// What the stand-in natives of the legacy component saw.
struct AnimationCalls
{
    std::string name;
    // The numeric arguments in call order; PlayQueued's integer queue is stored here as a float.
    std::vector<float> floats;
    // Starts at -1 because 0 is the default the tests expect, so a call that never arrived cannot
    // pass for one.
    int32_t mode = -1;
    std::vector<ScriptingObjectPtr> states;
    int32_t countReads = 0;
    int32_t connects = 0;
};
// One record for the whole program, made on first use. NewAnimation clears it, but the playable
// tests do not call that and reset their counter themselves.
AnimationCalls& Calls()
{
    static AnimationCalls s_Calls;
    return s_Calls;
}

void StandInCrossFade(ScriptingObjectPtr, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    Calls().name = StringToUTF8(name);
    Calls().floats = {fadeLength};
    Calls().mode = mode;
}
void StandInBlend(ScriptingObjectPtr, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    Calls().name = StringToUTF8(name);
    Calls().floats = {targetWeight, fadeLength};
}
// Returns null because the tests look only at the arguments that arrive.
ScriptingObjectPtr StandInPlayQueued(ScriptingObjectPtr, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    Calls().name = StringToUTF8(name);
    Calls().floats = {float(queue)};
    Calls().mode = mode;
    return nullptr;
}
// Counts the reads as well as answering, so a test can tell whether the enumerator asks again at
// each step or remembers the count.
int32_t StandInStateCount(ScriptingObjectPtr)
{
    ++Calls().countReads;
    return int32_t(Calls().states.size());
}
ScriptingObjectPtr StandInStateAt(ScriptingObjectPtr, int32_t index)
{
    // at() throws on an index outside the list, so a walk that runs too far fails instead of
    // reading stray memory.
    return Calls().states.at(size_t(index));
}
// The real connection, counted.
bool CountedConnect(ScriptingObjectPtr source, ScriptingObjectPtr target, int32_t sourcePort, int32_t targetPort)
{
    // Counted before the real call, so the number is how many connections got past the script-side
    // checks, whether or not they succeed afterwards.
    ++Calls().connects;
    return Playable_CUSTOM_ConnectInternal(source, target, sourcePort, targetPort);
}

// Scripting once per program; the legacy component's natives are stand-ins
// (the component needs no engine object behind it then), the rest are real.
class AnimationWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        // The world is started before the natives below are registered, so the recording functions
        // are put in place on top of a running script engine.
        m_Manager = StartScriptingWorld(kAssembly);
        RegisterInternalCallTyped("KemraEngine.Animation::CrossFade", &StandInCrossFade);
        RegisterInternalCallTyped("KemraEngine.Animation::Blend", &StandInBlend);
        RegisterInternalCallTyped("KemraEngine.Animation::PlayQueued", &StandInPlayQueued);
        RegisterInternalCallTyped("KemraEngine.Animation::GetStateCount", &StandInStateCount);
        RegisterInternalCallTyped("KemraEngine.Animation::GetStateAtIndex", &StandInStateAt);
        RegisterInternalCallTyped("KemraEngine.Experimental.Director.Playable::ConnectInternal", &CountedConnect);
    }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// Registered during static initialisation, which is before the tests run. GoogleTest owns the
// environment from here on and deletes it.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new AnimationWorld());

// Only allocates the object. Classes whose defaults matter need their Construct called afterwards,
// as the event and playable tests do.
template<class T>
T* New()
{
    return static_cast<T*>(NewObject(ClassFromFullName(T::kScriptTypeName)));
}

// Clears the shared record too, so a test has to fill Calls().states after this call, not before.
Animation* NewAnimation()
{
    Calls() = AnimationCalls();
    return New<Animation>();
}

AnimationState* NewState()
{
    auto* state = New<AnimationState>();
    state->m_Ptr = state;  // any address: the walk only hands states on
    return state;
}
}

// The short forms have to reach the natives with every argument filled in: a fade of 0.3 and mode
// 0 for CrossFade, weight 1 and fade 0.3 for Blend, queue 0 and mode 0 for PlayQueued. The floats
// are compared exactly because they are handed on without arithmetic.
TEST(AnimationScriptTests, ShortOverloadsPassTheirDefaults)
{
    Animation* animation = NewAnimation();
    animation->CrossFadeNamed(StringNew("Run"));
    EXPECT_EQ("Run", Calls().name);
    ASSERT_EQ(1u, Calls().floats.size());
    EXPECT_EQ(0.3f, Calls().floats[0]);
    EXPECT_EQ(0, Calls().mode);

    animation->BlendNamed(StringNew("Jump"));
    EXPECT_EQ("Jump", Calls().name);
    EXPECT_EQ((std::vector<float>{1.0f, 0.3f}), Calls().floats);

    animation->PlayQueuedNamed(StringNew("Slide"));
    EXPECT_EQ("Slide", Calls().name);
    EXPECT_EQ((std::vector<float>{0.0f}), Calls().floats);
    EXPECT_EQ(0, Calls().mode);
}

TEST(AnimationScriptTests, TheEnumeratorReadsTheCountEveryStepAndSeesAStateAddedOnTheWay)
{
    Animation* animation = NewAnimation();
    Calls().states = {NewState(), NewState(), NewState()};
    Animation::Enumerator* walk = animation->GetEnumerator();
    // The walk starts before the first state, so MoveNext has to be called before get_Current.
    EXPECT_EQ(-1, walk->currentIndex);
    std::vector<ScriptingObjectPtr> seen;
    while (walk->MoveNext())
        seen.push_back(walk->get_Current());
    EXPECT_EQ(Calls().states, seen);
    // Three steps that find a state and a fourth that finds the end, each with its own read of the
    // count.
    EXPECT_EQ(4, Calls().countReads);

    walk->Reset();
    seen.clear();
    while (walk->MoveNext())
    {
        seen.push_back(walk->get_Current());
        // The list grows during the walk. The enumerator keeps an index and rereads the count, so
        // the new state is reached as well: 3 + 1 = 4 seen.
        if (seen.size() == 1)
            Calls().states.push_back(NewState());
    }
    EXPECT_EQ(4u, seen.size());
    EXPECT_EQ(Calls().states.back(), seen.back());

    // The enumerator reads states through its owner, so without one get_Current raises instead of
    // returning null.
    walk->outer = nullptr;
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { walk->get_Current(); }).className);
}

// Null and the empty string both hash to 0, and a path is hashed as one string, so "Base
// Layer.Idle" and "Idle" have unrelated values. The result is signed and is cast to compare with
// the unsigned table.
TEST(AnimationScriptTests, StringToHashIsTheCrcOfTheUtf8Bytes)
{
    const struct
    {
        const char* text;
        uint32_t hash;
    } rows[] = {
        {nullptr, 0u},
        {"", 0u},
        {"Idle", 0x7C161A2Bu},
        {"Base Layer.Idle", 0x55694079u},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.hash, uint32_t(Animator::StringToHash(row.text != nullptr ? StringNew(row.text) : nullptr)))
            << (row.text != nullptr ? row.text : "null");
}

// Both structs hold hashes, not names, so a match means hashing the argument and comparing. The
// fields are filled by hand with StringToHash to show which ones each query looks at.
TEST(AnimationScriptTests, StateAndTransitionInfoMatchNamesInTheirOrder)
{
    AnimatorStateInfo state{};
    state.m_FullPath = Animator::StringToHash(StringNew("Base Layer.Idle"));
    state.m_Name = Animator::StringToHash(StringNew("Idle"));
    state.m_Path = Animator::StringToHash(StringNew("Base Layer"));
    state.m_Tag = Animator::StringToHash(StringNew("Calm"));
    // Any of the three stored forms is accepted as the name: full path, short name and path. The
    // tag is matched only by IsTag.
    for (const char* name : {"Base Layer.Idle", "Idle", "Base Layer"})
        EXPECT_TRUE(state.IsName(StringNew(name))) << name;
    EXPECT_FALSE(state.IsName(StringNew("Run")));
    EXPECT_TRUE(state.IsTag(StringNew("Calm")));
    EXPECT_FALSE(state.get_loop());
    // 7 shows that any non-zero value counts as looping, not just 1.
    state.m_Loop = 7;
    EXPECT_TRUE(state.get_loop());

    AnimatorTransitionInfo transition{};
    transition.m_Name = Animator::StringToHash(StringNew("Idle -> Run"));
    transition.m_FullPath = Animator::StringToHash(StringNew("Base Layer.Idle -> Base Layer.Run"));
    transition.m_UserName = Animator::StringToHash(StringNew("start"));
    transition.m_TransitionType = 2;
    EXPECT_TRUE(transition.IsName(StringNew("Idle -> Run")));
    EXPECT_TRUE(transition.IsName(StringNew("Base Layer.Idle -> Base Layer.Run")));
    // The user name is kept apart: IsName does not find it, only IsUserName does.
    EXPECT_FALSE(transition.IsName(StringNew("start")));
    EXPECT_TRUE(transition.IsUserName(StringNew("start")));
    EXPECT_TRUE(transition.get_entry());
    EXPECT_FALSE(transition.get_exit());
    // A transition type of 2 read as entry and not exit; 4 is the reverse.
    transition.m_TransitionType = 4;
    EXPECT_FALSE(transition.get_entry());
    EXPECT_TRUE(transition.get_exit());
}

TEST(AnimationScriptTests, ANewEventHasItsDefaultsAndLogsMisuseOfTheInfoGetters)
{
    auto* event = New<AnimationEvent>();
    event->Construct();
    EXPECT_EQ("", StringToUTF8(event->get_functionName()));
    // Checked on its own because the text comparison above does not by itself show that the string
    // object exists.
    EXPECT_NE(nullptr, event->get_functionName());
    EXPECT_EQ("", StringToUTF8(event->get_data()));
    // Compares the string objects, not their text: data and stringParameter are two names for one
    // value.
    EXPECT_EQ(event->get_data(), event->get_stringParameter());
    EXPECT_EQ(0.0f, event->get_time());
    EXPECT_FALSE(event->get_isFiredByLegacy());
    EXPECT_FALSE(event->get_isFiredByAnimator());
    {
        LogCapture log;
        // The event was fired by neither source, so each of the three getters logs one message and
        // still returns an empty value instead of raising.
        EXPECT_EQ(nullptr, event->get_animationState());
        EXPECT_EQ(0, event->get_animatorStateInfo().m_FullPath);
        EXPECT_EQ(0.0f, event->get_animatorClipInfo().m_Weight);
        EXPECT_EQ(3u, log.Count());
        EXPECT_TRUE(log.Contains("animationState"));
        EXPECT_TRUE(log.Contains("animatorClipInfo"));
    }
    // With the animator as source, its two getters fall silent while the legacy state getter still
    // logs, so each getter checks for its own source.
    event->m_Source = AnimationEvent::kFiredByAnimator;
    {
        LogCapture log;
        EXPECT_TRUE(event->get_isFiredByAnimator());
        event->get_animatorStateInfo();
        event->get_animatorClipInfo();
        EXPECT_EQ(0u, log.Count());
        event->get_animationState();
        EXPECT_EQ(1u, log.Count());
    }
    // Written through one name and read back through the other.
    event->set_stringParameter(StringNew("coin"));
    EXPECT_EQ("coin", StringToUTF8(event->get_data()));
}

// The attribute table's rows for these classes apply now that their members
// exist (a value type's members are C++ members, so its rows wait).
TEST(AnimationScriptTests, TheTablesRecordsReachTheNewMembers)
{
    const auto obsoleteText = [](const char* owner, const char* property) {
        MetaVector<covane::Object*> found;
        covane::Object* exception = nullptr;
        EXPECT_TRUE(GetAttributesOfKind(GetPropertyAttributes(ClassFromFullName(owner), property),
            ClassFromFullName("System.ObsoleteAttribute"), found, &exception));
        // The cast relies on the filter above, which lets through only ObsoleteAttribute objects.
        // None or several give an empty string, which fails the caller's comparison.
        return found.size() == 1 ? StringToUTF8(static_cast<ObsoleteAttributeObject*>(found[0])->message)
                                 : std::string();
    };
    EXPECT_EQ("Use stringParameter instead", obsoleteText("KemraEngine.AnimationEvent", "data"));
    EXPECT_GT(AttributeRecordCount(GetClassAttributes(ClassFromFullName("KemraEngine.Animation"))), 0);
}

TEST(AnimationScriptTests, GetHashMixesTheNameAndTheTimesBits)
{
    auto* a = New<AnimationEvent>();
    auto* b = New<AnimationEvent>();
    a->Construct();
    b->Construct();
    for (AnimationEvent* event : {a, b})
    {
        event->set_functionName(StringNew("OnStep"));
        event->set_time(0.25f);
    }
    EXPECT_EQ(a->GetHash(), b->GetHash());
    int32_t bits = 0;
    const float time = 0.25f;
    // Copies the bit pattern instead of converting the value: 0.25f gives 0x3E800000, where a
    // conversion would give 0.
    std::memcpy(&bits, &time, sizeof(bits));
    // The hash is 33 times the name's hash plus the time's bits, done unsigned so that overflow
    // wraps instead of being undefined.
    EXPECT_EQ(int32_t(33u * uint32_t(StringGetHashCode(a->get_functionName())) + uint32_t(bits)), a->GetHash());
    // 0.5f has the bits 0x3F000000, so the sum moves by 0x800000 and the hashes must differ even
    // after wrapping.
    b->set_time(0.5f);
    EXPECT_NE(a->GetHash(), b->GetHash());
    b->set_functionName(nullptr);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { b->GetHash(); }).className);
}

namespace
{
// Remembers every playable a test makes, so that their nodes are gone before the director is
// destroyed.
class PlayableScriptTests : public testing::Test
{
protected:
    void TearDown() override
    {
        // Some tests have already disposed a playable that is still in this list, so Dispose has
        // to accept a second call.
        for (ScriptPlayable* playable : m_Playables)
            playable->Dispose();
        DestroyDirectorManager();
    }

    // With withNode false the object is constructed without a node of its own, so a test can point
    // it at another's.
    template<class T = ScriptPlayable>
    T* NewPlayable(bool withNode = true)
    {
        auto* playable = New<T>();
        playable->Construct(withNode);
        m_Playables.push_back(playable);
        return playable;
    }

    std::vector<ScriptPlayable*> m_Playables;
};
}

TEST_F(PlayableScriptTests, EqualityFollowsTheNodesAndDeadOnesEqualNull)
{
    ScriptPlayable* a = NewPlayable();
    ScriptPlayable* same = NewPlayable(false);
    same->m_Ptr = a->m_Ptr;  // a second script object over a's node
    ScriptPlayable* b = NewPlayable();
    // The ids belong to the script objects, so they differ even though both objects share one node
    // and compare equal.
    EXPECT_NE(a->get_uniqueId(), same->get_uniqueId());
    EXPECT_TRUE(ScriptPlayable::op_Equality(a, same));
    EXPECT_TRUE(a->Equals(same));
    EXPECT_FALSE(ScriptPlayable::op_Equality(a, b));
    EXPECT_TRUE(ScriptPlayable::op_Implicit(b));
    EXPECT_EQ(b->get_uniqueId(), b->GetHashCode());

    // Takes the borrowed node away again, so that TearDown disposes it only once, through a. It
    // also leaves a second playable without a node for the comparison below.
    same->m_Ptr = nullptr;
    b->Dispose();
    EXPECT_EQ(nullptr, b->m_Ptr);
    // Disposing clears m_Ptr, and a playable without a node equals null, equals another such
    // playable and converts to false, although the script object still exists.
    EXPECT_TRUE(ScriptPlayable::op_Equality(b, nullptr));
    EXPECT_TRUE(ScriptPlayable::op_Equality(b, same));
    EXPECT_FALSE(ScriptPlayable::op_Implicit(b));
    EXPECT_FALSE(a->Equals(b));
    // An object of another class compares unequal; the cast inside must not raise.
    EXPECT_FALSE(a->Equals(StringNew("not a playable")));
}

TEST_F(PlayableScriptTests, ConnectChecksValidityAndPortsBeforeConnecting)
{
    ScriptPlayable* leaf = NewPlayable();
    ScriptPlayable* mixer = NewPlayable();
    // The counter is shared by the whole program, so it is cleared here before it is compared.
    Calls().connects = 0;

    const Raised nullSource = RaisedBy([&] { ScriptPlayable::ConnectAny(nullptr, mixer); });
    EXPECT_EQ("System.NullReferenceException", nullSource.className);
    EXPECT_NE(std::string::npos, nullSource.message.find("source")) << nullSource.message;
    ScriptPlayable* released = NewPlayable();
    released->Dispose();
    EXPECT_NE(std::string::npos, RaisedBy([&] { ScriptPlayable::ConnectAny(leaf, released); }).message.find("target"));
    // A leaf has its one output port and no inputs.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { ScriptPlayable::Connect(leaf, mixer, 1, -1); }).className);
    // The refused calls above raised before reaching the native, so no half-made connection can be
    // left behind.
    EXPECT_EQ(0, Calls().connects);

    // A target port of -1 asks for a new input. This call and ConnectAny each add one, which gives
    // the mixer the two inputs checked below.
    EXPECT_TRUE(ScriptPlayable::Connect(leaf, mixer, 0, -1));
    EXPECT_TRUE(ScriptPlayable::ConnectAny(NewPlayable(), mixer));
    EXPECT_EQ(2, Calls().connects);
    EXPECT_EQ(2, mixer->get_inputCount());
    // The source port of -1 is accepted, so the error is about target port 5 on a mixer with 2
    // inputs. The message has to contain both numbers.
    const Raised beyond = RaisedBy([&] { ScriptPlayable::Connect(NewPlayable(), mixer, -1, 5); });
    EXPECT_EQ("System.IndexOutOfRangeException", beyond.className);
    EXPECT_NE(std::string::npos, beyond.message.find("5")) << beyond.message;
    EXPECT_NE(std::string::npos, beyond.message.find("2")) << beyond.message;
    EXPECT_EQ(2, Calls().connects);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { ScriptPlayable::Disconnect(nullptr, 0); }).className);
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { ScriptPlayable::Disconnect(mixer, -1); }).className);
    // With two inputs the valid indices are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { mixer->GetInputWeight(2); }).className);
    mixer->SetInputWeight(1, 0.25f);
    EXPECT_EQ(0.25f, mixer->GetInputWeight(1));
}

TEST_F(PlayableScriptTests, TheListFormsClearTheListFirst)
{
    ScriptPlayable* mixer = NewPlayable();
    ASSERT_TRUE(ScriptPlayable::ConnectAny(NewPlayable(), mixer));
    Class* listClass = ClassFromFullName("System.Collections.Generic.List`1<KemraEngine.Experimental.Director.Playable>");
    ASSERT_NE(nullptr, listClass);
    ListObject* list = ListNew(listClass);
    ScriptPlayable* stale = NewPlayable();
    // ListAdd takes the address of the element, hence the reference to the pointer variable.
    ListAdd(list, &stale);
    ListAdd(list, &stale);
    mixer->GetInputsIntoList(list);
    // Two stale entries went in and the mixer has one input. Appending would give 3, so a size of
    // 1 shows that the list was emptied first.
    EXPECT_EQ(1, list->_size);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { mixer->GetInputsIntoList(nullptr); }).className);
}

TEST_F(PlayableScriptTests, TheDirectorFindsASubclassesFrameCallbackAndNoneOnTheBase)
{
    NewPlayable<CountingPlayable>();
    DirectorManager& director = GetDirectorManager();
    const int16_t index = director.GetScriptMethodIndex(ClassFromFullName(CountingPlayable::kScriptTypeName));
    // A class with a callback of its own gets a positive index into the director's method tables;
    // the base class gets -1 below.
    ASSERT_GT(index, 0);
    const PlayableScriptMethods* methods = director.GetScriptMethods(index);
    ASSERT_NE(nullptr, methods);
    EXPECT_FALSE(methods->methods[PlayableScriptMethods::kPrepareFrame].IsNull());
    // CountingPlayable declares no ProcessFrame, so its slot stays null and does not fall back to
    // a base method.
    EXPECT_TRUE(methods->methods[PlayableScriptMethods::kProcessFrame].IsNull());
    EXPECT_EQ(-1, director.GetScriptMethodIndex(ClassFromFullName(ScriptPlayable::kScriptTypeName)));
}
