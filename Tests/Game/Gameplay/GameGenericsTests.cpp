/*
 * Checks the templated helpers: path iterators over nodes, random picks without repeats, and the
 * one-per-type component. The iterators are driven through GetEnumerator, MoveNext and get_Current
 * as a script loop would do, with Walk gathering the points. TestSingleton is registered together
 * with the closed generic base it derives from, and its static counter shows how often the
 * initialising hook ran.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/NodeIterators.h"
#include "Game/Gameplay/RandomPick.h"
#include "Game/Gameplay/SingletonBehaviour.h"
#include "Runtime/Core/RandomState.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

// A single-instance component of the tests: counts its initialisations.
struct TestSingleton : SingletonBehaviour<TestSingleton>
{
    static constexpr const char* kScriptTypeName = "TestSingleton";
    static int32_t initialized;
    void Construct() { SingletonBehaviour::Construct(); }
    void Initialize() { ++initialized; }
};
int32_t TestSingleton::initialized = 0;

// The base is registered under its full generic name, which the class declaration below repeats as
// its parent; the two texts must match.
KEMRA_SINGLETON_CLASS(TestSingletonBase, TestSingleton, "SingletonBehaviour`1<TestSingleton>")

namespace
{
using namespace covane;
// Initialize is listed as virtual so that the base's set-up can reach this class's version.
constexpr MethodDef kTestSingletonMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TestSingleton::Construct, kMethodPublic),
    COVANE_METHOD(TestSingleton, Initialize, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(TestSingletonClass, WithMethods(Game::DeclareGameClass("TestSingleton",
    "SingletonBehaviour`1<TestSingleton>", kTypePublic | kTypeSerializable, sizeof(TestSingleton)), kTestSingletonMethods))
}

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

template<class Iterator>
std::vector<Vector3> Walk(Iterator* iterator, size_t limit = 100)
{
    std::vector<Vector3> points;
    auto* walked = static_cast<Iterator*>(iterator->GetEnumerator());
    // The limit stops a path that never ends from hanging the test; its result would then hold 100
    // points and fail the size check.
    while (points.size() < limit && walked->MoveNext())
        points.push_back(Interpolation::VectorOf(walked->get_Current()));
    return points;
}

covane::Array* VectorNodes(std::initializer_list<Vector3> values)
{
    covane::Array* nodes = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector3"), values.size());
    // Elements are written in place, which works because the array's element class is the Vector3
    // value type and its values lie side by side.
    auto* at = reinterpret_cast<Vector3*>(covane::ArrayElements(nodes));
    for (const Vector3& value : values)
        *at++ = value;
    return nodes;
}

void ExpectNear(const Vector3& expected, const Vector3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

using GameGenericsTest = RunWorldTest;

TEST_F(GameGenericsTest, ACatmullRomPathEndsEachSegmentOnItsNodeAndALoopClosesOnTheFirst)
{
    const Vector3 a(0, 0, 0), b(10, 0, 0), c(10, 0, 10);
    auto* open = CatmullRomNodeIterator<Vector3>::Create(VectorNodes({a, b, c}), 1, false);
    const std::vector<Vector3> points = Walk(open);
    // The first node is one point, and each of the 2 segments adds 1 point between its nodes and 1
    // on its end: 1 + 2 * 2 = 5. Nodes therefore fall on the even indices.
    ASSERT_EQ(5u, points.size());
    ExpectNear(a, points[0]);
    ExpectNear(b, points[2]);
    ExpectNear(c, points[4]);
    EXPECT_GT(points[1].x, 0.0f);
    EXPECT_LT(points[1].x, 10.0f);

    const std::vector<Vector3> looped = Walk(CatmullRomNodeIterator<Vector3>::Create(VectorNodes({a, b, c}), 1, true));
    // Closing the loop adds a third segment from c back to a, so there are 1 + 3 * 2 = 7 points
    // and the last lies on the first node.
    ASSERT_EQ(7u, looped.size()) << "a looped path ends";
    ExpectNear(b, looped[2]);
    ExpectNear(c, looped[4]);
    ExpectNear(a, looped[6]);
}

TEST_F(GameGenericsTest, AnIteratorWalksItselfFirstThenFreshCopiesAndCannotBeReset)
{
    auto* path = CatmullRomNodeIterator<Vector3>::Create(VectorNodes({Vector3(0, 0, 0), Vector3(4, 0, 0)}), 3, false);
    // The first request hands out the iterator itself and later ones a new copy, so a second walk
    // starts from the beginning.
    EXPECT_EQ(path, path->GetEnumerator());
    auto* again = path->GetEnumerator();
    EXPECT_NE(path, again);
    // Two nodes with 3 points between them give 1 + 4 = 5.
    EXPECT_EQ(5u, Walk(static_cast<CatmullRomNodeIterator<Vector3>*>(again)).size());
    EXPECT_EQ("System.NotSupportedException", RaisedBy([&] { path->Reset(); }).className);
}

TEST_F(GameGenericsTest, ABezierPathFollowsMovingNodesAndOneNodeGivesNothing)
{
    KemraEngine::GameObject* first = MakeObject("First");
    KemraEngine::GameObject* second = MakeObject("Second");
    TransformOf(second)->set_position(Vector3(10, 0, 0));
    covane::Array* nodes = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Transform"), 2);
    covane::ArraySetObject(nodes, 0, TransformOf(first));
    covane::ArraySetObject(nodes, 1, TransformOf(second));
    covane::Array* steps = covane::ArrayNew(covane::ClassFromFullName("System.Single"), 2);
    // The steps are read against the duration of 1, so the path is sampled at its half and at its
    // end.
    reinterpret_cast<float*>(covane::ArrayElements(steps))[0] = 0.5f;
    reinterpret_cast<float*>(covane::ArrayElements(steps))[1] = 1.0f;
    auto* path = BezierNodeIterator<KemraEngine::Transform>::Create(Interpolation::EaseType::Linear, nodes, 1.0f, steps);
    ASSERT_TRUE(path->MoveNext());
    ExpectNear(Vector3(5, 0, 0), Interpolation::VectorOf(path->get_Current()));
    // Positions are read from the transforms at each step, so moving a node in mid-walk shifts the
    // points still to come: the end is now 20, not 10.
    TransformOf(second)->set_position(Vector3(20, 0, 0));
    ASSERT_TRUE(path->MoveNext());
    ExpectNear(Vector3(20, 0, 0), Interpolation::VectorOf(path->get_Current()));
    // The two steps are used up, which ends the path.
    EXPECT_FALSE(path->MoveNext());

    covane::Array* one = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Transform"), 1);
    covane::ArraySetObject(one, 0, TransformOf(first));
    EXPECT_TRUE(Walk(BezierNodeIterator<KemraEngine::Transform>::Create(Interpolation::EaseType::Linear, one, 1.0f, steps)).empty());
}

TEST_F(GameGenericsTest, NoRepeatPicksAlternateOverTwoAndKeepTheOnlyOne)
{
    covane::ListObject* list = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<System.Object>"));
    covane::Object* first = covane::StringNew("first");
    covane::Object* second = covane::StringNew("second");
    covane::ListAdd(list, &first);
    // -1 matches no index, so the first pick excludes nothing; each pick then stores its own index
    // for the next call.
    int32_t last = -1;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first, RandomPick::RandomElementNoRepeat(list, &last));
    covane::ListAdd(list, &second);
    covane::Object* previous = RandomPick::RandomElementNoRepeat(list, &last);
    for (int i = 0; i < 20; ++i)
    {
        covane::Object* next = RandomPick::RandomElementNoRepeat(list, &last);
        // With two elements, excluding the last pick leaves just one choice, so the result is the
        // same whatever the random state.
        EXPECT_NE(previous, next) << i;
        previous = next;
    }
    covane::Array* none = covane::ArrayNew(covane::ClassFromFullName("System.Object"), 0);
    EXPECT_EQ(nullptr, RandomPick::RandomElement(none));
}

TEST_F(GameGenericsTest, OneInstancePerTypeAndADuplicateIsToldButStillInitialised)
{
    TestSingleton::initialized = 0;
    // The static may hold an instance from earlier, so it is cleared before checking that
    // HasInstance creates nothing, while Instance makes the object on demand.
    SingletonBehaviour<TestSingleton>::instance = nullptr;
    EXPECT_FALSE(TestSingleton::HasInstance());
    TestSingleton* made = TestSingleton::Instance();
    ASSERT_TRUE(Game::IsLive(made));
    EXPECT_EQ("TestSingleton (Singleton)", covane::StringToUTF8(made->get_gameObject()->get_name()));
    EXPECT_EQ(made, TestSingleton::Instance()) << "no second object";
    EXPECT_EQ(1, TestSingleton::initialized);
    LogCapture log;
    TestSingleton* duplicate = MakeWith<TestSingleton>("Duplicate");
    EXPECT_EQ(1u, log.CountContaining("A second TestSingleton was set up"));
    // The duplicate gives up its claim to be the instance, and the first one goes on answering.
    EXPECT_FALSE(duplicate->registerAsInstance);
    EXPECT_EQ(2, TestSingleton::initialized) << "the duplicate's hook still runs";
    EXPECT_EQ(made, TestSingleton::Instance());
    KemraEngine::Object::DestroyImmediateNow(made->get_gameObject());
    // The static does not clear itself when the object dies here, so it is reset for whatever uses
    // the type next.
    SingletonBehaviour<TestSingleton>::instance = nullptr;
}
}
}
