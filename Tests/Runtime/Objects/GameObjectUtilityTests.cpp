/*
 * Exercises creating game objects, broadcasting messages, looking up tags and components, and
 * building the texts that describe objects, plus a download time estimate that needs no scene.
 * Scene tests build small hierarchies through the SceneTest fixture and compare what the engine
 * functions return. Script classes are faked: ScriptClassSeam installs itself as the scripting
 * seam while it lives and answers class questions from maps keyed by instance ID. A test must
 * therefore create its scripts first, since the maps can be filled only once the IDs are known.
 */
#include <cmath>
#include <map>

#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Stand-ins for script classes: only their addresses matter.
char s_RunnerClass;
char s_BossClass;
// The address of a static char gives a distinct, non-null handle; the seam compares such handles
// and does not read through them.
ScriptingClassPtr Runner() { return reinterpret_cast<ScriptingClassPtr>(&s_RunnerClass); }
ScriptingClassPtr Boss() { return reinterpret_cast<ScriptingClassPtr>(&s_BossClass); }

// Boss derives from Runner; both live in namespace "Game".
class ScriptClassSeam : public IScriptingSeam
{
public:
    // The constructor installs this object globally and the destructor sets null, not whatever was
    // installed before. Keep one seam alive at a time, or the inner one's end leaves none.
    ScriptClassSeam() { SetScriptingSeam(this); }
    ~ScriptClassSeam() override { SetScriptingSeam(nullptr); }

    ScriptingClassPtr GetBehaviourClass(const Object& behaviour) const override
    {
        // An ID that is not in the map yields null, meaning no class is known for that behaviour.
        auto found = behaviourClasses.find(behaviour.GetInstanceID());
        return found != behaviourClasses.end() ? found->second : nullptr;
    }
    ScriptingClassPtr GetScriptClass(const Object& script) const override
    {
        auto found = scriptClasses.find(script.GetInstanceID());
        return found != scriptClasses.end() ? found->second : nullptr;
    }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) const override
    {
        // The relation runs one way: Boss counts as a Runner, but Runner does not count as a Boss.
        return klass == base || (klass == Boss() && base == Runner());
    }
    const char* GetClassName(ScriptingClassPtr klass) const override { return klass == Boss() ? "Boss" : "Runner"; }
    const char* GetClassNamespace(ScriptingClassPtr klass) const override { (void)klass; return "Game"; }

    std::map<int32_t, ScriptingClassPtr> behaviourClasses;
    std::map<int32_t, ScriptingClassPtr> scriptClasses;
};

class GameObjectUtilityTests : public SceneTest
{
protected:
    // Records a game object made by the function under test in the fixture's two root lists.
    // Pointer and ID are pushed together so that both lists keep the same order. The argument is
    // dereferenced, so it must not be null.
    GameObject& Adopt(GameObject* gameObject)
    {
        m_Roots.push_back(gameObject);
        m_RootIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    // Lists class IDs in component index order, so comparing the result checks the order of the
    // components as well as which ones are there.
    static std::vector<int> ClassIDs(const GameObject& gameObject)
    {
        std::vector<int> ids;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            ids.push_back(gameObject.GetComponentClassIDAtIndex(i));
        return ids;
    }
    static Component& Add(GameObject& gameObject, int classID)
    {
        return *AddComponent(gameObject, classID, nullptr, nullptr);
    }
    // Builds the behaviour directly and attaches it with AddComponentInternal, so it carries no
    // script of its own; a test gives it a class through the seam's maps. The ID 0 asks for a
    // fresh run-time ID.
    static MonoBehaviour& AddScript(GameObject& gameObject)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject.AddComponentInternal(behaviour);
        return *behaviour;
    }
};

TEST_F(GameObjectUtilityTests, CreationGivesNamedGameObjectsTheirComponents)
{
    // A null name falls back to the default name instead of leaving the object unnamed.
    GameObject& plain = Adopt(CreateGameObjectWithTransform(nullptr));
    EXPECT_STREQ("New Game Object", plain.GetName());
    EXPECT_TRUE(plain.IsActiveInHierarchy());
    EXPECT_EQ((std::vector<int>{Transform::kClassID}), ClassIDs(plain));
    // Objects made at run time get negative IDs; positive ones belong to persistent objects.
    EXPECT_LT(plain.GetInstanceID(), 0);

    GameObject& named = Adopt(CreateGameObjectWithTransform("Player"));
    EXPECT_STREQ("Player", named.GetName());

    // Light needs a transform: it comes first though only the light was asked for.
    GameObject& sun = Adopt(CreateGameObject("Sun", "Light"));
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Light::kClassID}), ClassIDs(sun));
    // Index 1 is the light because the transform took index 0.
    EXPECT_TRUE(static_cast<Component&>(sun.GetComponentAtIndex(1)).IsActive());

    GameObject& hidden = Adopt(CreateGameObjectWithHideFlags("Hidden", 0, 1, "Transform", "Camera"));
    // The 0 makes the object inactive and the 1 becomes its hide flags; the two numbers are easily
    // swapped in a call.
    EXPECT_FALSE(hidden.IsActiveInHierarchy());
    EXPECT_EQ(1, hidden.GetHideFlags());
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Camera::kClassID}), ClassIDs(hidden));
}

TEST_F(GameObjectUtilityTests, CreationLogsAnUnknownComponentAndStillAnswersTheGameObject)
{
    LogCapture log;
    GameObject* gameObject = CreateGameObject("Odd", "Transform", "NoSuchThing", "Light");
    // Must stay ahead of Adopt, which dereferences the pointer. The unknown name sits between two
    // good ones, so the light proves that creation goes on after the failure.
    ASSERT_NE(nullptr, gameObject);
    Adopt(gameObject);
    EXPECT_TRUE(log.Contains("Can't add component because class 'NoSuchThing' doesn't exist!"));
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Light::kClassID}), ClassIDs(*gameObject));
}

TEST_F(GameObjectUtilityTests, MessageToAllReachesActiveGameObjectsOnceAndSurvivesAHandlerDestroyingAnother)
{
    GameObject& first = Make("First");
    GameObject& victim = Make("Victim");
    GameObject& last = Make("Last");
    GameObject& asleep = Make("Asleep", nullptr, Transform::kClassID, false);
    GameObject& child = Make("Child", &T(first));
    for (GameObject* g : {&first, &victim, &last, &asleep, &child})
        AddProbe(*g);
    // Static so that the handler below can read it without a capture.
    static int32_t s_VictimID;
    s_VictimID = victim.GetInstanceID();
    // Whoever hears it first destroys the victim; the victim's own delivery may come before that.
    ProbeComponent::onMessage = [](ProbeComponent& probe, int) {
        // The victim leaves itself alone; otherwise it would be destroyed in the middle of its own
        // delivery.
        if (probe.GetGameObjectPtr()->GetInstanceID() == s_VictimID)
            return;
        // Looked up by ID each time: after the first destruction the lookup gives null and later
        // hearers do nothing.
        if (Object* target = Object::IDToPointer(s_VictimID))
            DestroyObjectImmediate(target, false);
    };
    // Drops events recorded while the scene was being built, which would upset the counts.
    ProbeEvents().clear();

    MessageData data;
    SendMessageToAllGameObjects(kLayerChanged, data);

    const std::vector<std::string> heard = Filter(ProbeEvents(), ":OnLayersChanged");
    auto count = [&heard](const char* name) { return std::count(heard.begin(), heard.end(), std::string(name) + ":OnLayersChanged"); };
    EXPECT_EQ(1, count("First"));
    EXPECT_EQ(1, count("Last"));
    EXPECT_EQ(1, count("Child"));
    EXPECT_EQ(0, count("Asleep"));
    // Zero or one, depending on the order of delivery: if First hears the message before Victim's
    // turn, Victim is gone and hears nothing.
    EXPECT_LE(count("Victim"), 1);
    EXPECT_EQ(nullptr, Object::IDToPointer(s_VictimID));
}

TEST_F(GameObjectUtilityTests, TagLookupsAndTheMainCamera)
{
    // Each object differs in one respect: Asleep is inactive, Disabled is active with its camera
    // switched off, and Untagged has a working camera but no tag.
    GameObject& asleep = Make("Asleep", nullptr, Transform::kClassID, false);
    GameObject& disabled = Make("Disabled");
    GameObject& main = Make("Main");
    GameObject& untagged = Make("Untagged");
    for (GameObject* g : {&asleep, &disabled, &main, &untagged})
        Add(*g, Camera::kClassID);
    for (GameObject* g : {&asleep, &disabled, &main})
        g->SetTag(5);
    static_cast<Behaviour&>(disabled.GetComponentAtIndex(1)).SetEnabled(false);

    GameObjectPtrArray tagged(kMemTempAlloc);
    FindGameObjectsWithTag(5, tagged);
    // The tag search looks at the game object's activity, not its components: Disabled is found,
    // Asleep is not.
    EXPECT_EQ(2u, tagged.size());
    EXPECT_NE(tagged.end(), std::find(tagged.begin(), tagged.end(), &disabled));
    EXPECT_NE(tagged.end(), std::find(tagged.begin(), tagged.end(), &main));
    GameObjectPtrArray none(kMemTempAlloc);
    // Tag 0 stands for no tag, so asking for it finds nothing even though Untagged exists.
    FindGameObjectsWithTag(0, none);
    EXPECT_TRUE(none.empty());

    EXPECT_EQ(&main, FindMainCameraObject());
    main.Deactivate(0);
    // Disabled still has the tag and Untagged still has an enabled camera; neither is enough
    // without the other.
    EXPECT_EQ(nullptr, FindMainCameraObject());
}

TEST_F(GameObjectUtilityTests, ComponentLookupsInParentsAndByScriptClass)
{
    GameObject& root = Make("Root");
    GameObject& middle = Make("Middle", &T(root));
    GameObject& leaf = Make("Leaf", &T(middle));
    Component& rootLight = Add(root, Light::kClassID);
    // The search climbs two levels here. Once Middle has its own light, the nearer one wins.
    EXPECT_EQ(&rootLight, QueryComponentInParents(leaf, Light::kClassID));
    Component& middleLight = Add(middle, Light::kClassID);
    // The search begins at the object itself, not at its parent.
    EXPECT_EQ(&middleLight, QueryComponentInParents(middle, Light::kClassID));
    EXPECT_EQ(&middleLight, QueryComponentInParents(leaf, Light::kClassID));
    EXPECT_EQ(nullptr, QueryComponentInParents(leaf, Camera::kClassID));
    // Exact class: a light is a behaviour, but not exactly one.
    EXPECT_EQ(nullptr, QueryComponentInParents(leaf, Behaviour::kClassID));

    ScriptClassSeam seam;
    MonoBehaviour& runner = AddScript(leaf);
    MonoBehaviour& boss = AddScript(middle);
    seam.behaviourClasses[runner.GetInstanceID()] = Runner();
    seam.behaviourClasses[boss.GetInstanceID()] = Boss();
    Object* runnerScript = CreateObjectFromClassID(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* bossScript = CreateObjectFromClassID(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    seam.scriptClasses[runnerScript->GetInstanceID()] = Runner();
    seam.scriptClasses[bossScript->GetInstanceID()] = Boss();

    EXPECT_EQ(&runner, QueryComponentImplementation(leaf, MonoBehaviour::kClassID, runnerScript));
    EXPECT_EQ(&boss, QueryComponentImplementation(middle, MonoBehaviour::kClassID, runnerScript)) << "derived class";
    EXPECT_EQ(nullptr, QueryComponentImplementation(leaf, MonoBehaviour::kClassID, bossScript)) << "base is no boss";
    // Without a script to match, a behaviour is not returned even though Leaf has one.
    EXPECT_EQ(nullptr, QueryComponentImplementation(leaf, MonoBehaviour::kClassID, nullptr));
    // Unlike the search in parents, this one accepts derived classes. Middle holds both a light
    // and a script behaviour, and the light was added first.
    EXPECT_EQ(&middleLight, QueryComponentImplementation(middle, Behaviour::kClassID, nullptr));
    EXPECT_EQ("Leaf (Game.Runner)", GetObjectDisplayText(&runner));
    // The scripts belong to no game object, so they are deleted by hand.
    DeleteObject(runnerScript);
    DeleteObject(bossScript);
}

TEST_F(GameObjectUtilityTests, DisplayTextsAndHierarchyPaths)
{
    GameObject& sun = Make("Sun");
    Component& light = Add(sun, Light::kClassID);
    GameObject& body = Make("Body");
    GameObject& arm = Make("Arm", &T(body));
    GameObject& hand = Make("Hand", &T(arm));
    Object* material = CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    material->SetName("Glass");

    // A component has no name of its own to show, so its game object's name is used.
    EXPECT_EQ("Sun (KemraEngine.Light)", GetObjectDisplayText(&light));
    EXPECT_EQ("Sun (KemraEngine.GameObject)", GetObjectDisplayText(&sun));
    EXPECT_EQ("Glass (KemraEngine.Material)", GetObjectDisplayText(material));
    EXPECT_EQ("null", GetObjectDisplayText(nullptr));

    EXPECT_EQ("Body/Arm/Hand", GetSceneHierarchyPath(hand));
    EXPECT_EQ("Body/Arm/Hand", GetSceneHierarchyPath(T(hand)));
    EXPECT_EQ("Body", GetSceneHierarchyPath(body));
    // A material has no place in the hierarchy and gives an empty path, and likewise an empty
    // message.
    EXPECT_EQ("", GetSceneHierarchyPath(*material));
    EXPECT_EQ("Scene hierarchy path \"Body/Arm\"", GetSceneHierarchyPathMessage(arm));
    EXPECT_EQ("", GetSceneHierarchyPathMessage(*material));
    DeleteObject(material);
}

TEST(DownloadEstimateTests, SecondsRemainingAtTheRateSoFar)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The estimate is the bytes left divided by the average rate. 500 of 1000 in 5 s is 100 a
    // second, so 5 s remain; 100 of 1100 in 0.05 s counts as 0.1 s, or 1000 a second, so 1 s
    // remains. A finished download gives 0 even when nothing was expected.
    const struct { uint64_t received, expected; double elapsed, seconds; } cases[] = {
        {0, 1000, 5, inf},
        {500, 1000, 5, 5},
        {100, 1100, 0.05, 1},  // elapsed counts as at least 0.1 s
        {2000, 1000, 3, 0},
        {1000, 1000, 3, 0},
        {0, 0, 5, 0},
    };
    for (const auto& c : cases)
    {
        // The function takes a start time, so the elapsed time is subtracted from now. The clock
        // moves on before it is read again, hence the tolerance below.
        const double result = EstimateDownloadSecondsRemaining(c.received, c.expected, GetTimeSinceStartup() - c.elapsed);
        // Infinity is tested apart, because the difference of two infinities is not a number.
        if (std::isinf(c.seconds))
            EXPECT_TRUE(std::isinf(result) && result > 0) << c.received << "/" << c.expected;
        else
            EXPECT_NEAR(c.seconds, result, 1e-3) << c.received << "/" << c.expected;
    }
}
}
