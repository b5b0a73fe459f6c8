/*
 * Compares the class registry with a hand-written table of 89 classes. The table is first held
 * against the generated list row by row, then against the records and callbacks the registry holds
 * after start-up. The remaining tests use that same filled registry to check factories, the
 * derivation matrix, lookups by name and ID, and the answers for IDs that no class has. A global
 * environment does the start-up once for the whole program, so the tests share one registry and
 * none of them registers or removes a class.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

namespace
{
// Initializing this variable adds the environment before main runs the tests, so its set-up comes
// before the first of them. GoogleTest takes ownership of the object, so nothing here deletes it.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup());

// One class as it should be registered. The last three flags only say whether a callback is
// present, not which function it is. A register callback has no flag because every row must have
// one.
struct ExpectedRow
{
    const char* name;
    int classID;
    int baseClassID;
    bool isAbstract;
    bool initialize;
    bool postInitialize;
    bool cleanup;
};

// The class list as the engine must register it, in registration order.
const ExpectedRow kExpectedClasses[] = {
    {"RenderSettings", 104, 3, false, true, true, true},
    {"LevelGameManager", 3, 9, true, false, false, false},
    {"GameManager", 9, 0, true, false, false, false},
    {"QualitySettings", 47, 6, false, true, false, true},
    {"GlobalGameManager", 6, 9, true, false, false, false},
    {"MeshFilter", 33, 2, false, true, false, true},
    {"Component", 2, 18, false, false, false, false},
    {"EditorExtension", 18, 0, false, false, false, false},
    {"Mesh", 43, 130, false, false, false, false},
    {"NamedObject", 130, 18, true, false, false, false},
    {"Renderer", 25, 2, true, true, true, true},
    {"GUITexture", 131, 133, false, true, false, true},
    {"GUIElement", 133, 8, true, false, false, false},
    {"Behaviour", 8, 2, true, true, false, true},
    {"GUILayer", 92, 8, false, true, false, true},
    {"Texture", 27, 130, true, true, false, true},
    {"Texture2D", 28, 27, false, true, false, true},
    {"RenderTexture", 84, 27, false, false, false, false},
    {"NetworkView", 148, 8, false, true, false, true},
    {"RectTransform", 224, 4, false, true, false, true},
    {"Transform", 4, 2, false, false, false, false},
    {"TextAsset", 49, 130, false, false, false, false},
    {"Shader", 48, 49, false, false, false, false},
    {"Material", 21, 130, false, true, false, true},
    {"Camera", 20, 8, false, true, false, true},
    {"MonoBehaviour", 114, 8, false, true, false, true},
    {"Light", 108, 8, false, true, false, true},
    {"Skybox", 45, 8, false, false, false, false},
    {"GameObject", 1, 18, false, true, false, true},
    {"ParticleSystem", 198, 2, false, true, false, true},
    {"ParticleEmitter", 88, 2, true, true, false, true},
    {"ParticleAnimator", 12, 2, false, true, false, true},
    {"Rigidbody", 54, 2, false, true, false, true},
    {"Joint", 57, 2, true, false, false, false},
    {"SpringJoint", 145, 57, false, false, false, false},
    {"Collider", 56, 2, true, true, false, true},
    {"BoxCollider", 65, 56, false, false, false, false},
    {"AudioClip", 83, 271, false, true, false, true},
    {"SampleClip", 271, 130, false, true, false, true},
    {"AudioMixer", 240, 130, false, false, false, false},
    {"AudioMixerGroup", 273, 130, false, false, false, false},
    {"AudioSource", 82, 180, false, true, false, true},
    {"AudioBehaviour", 180, 8, true, false, false, false},
    {"AnimationClip", 74, 207, false, true, false, true},
    {"Motion", 207, 130, true, false, false, false},
    {"Animation", 111, 8, false, true, false, true},
    {"Animator", 95, 320, false, true, false, true},
    {"Avatar", 90, 130, false, false, false, false},
    {"RuntimeAnimatorController", 93, 130, false, true, false, true},
    {"DirectorPlayer", 320, 8, true, false, false, false},
    {"Font", 128, 130, false, true, false, true},
    {"MeshRenderer", 23, 25, false, true, false, true},
    {"ParticleRenderer", 26, 25, false, false, false, false},
    {"AudioListener", 81, 180, false, true, false, true},
    {"SkinnedMeshRenderer", 137, 25, false, true, false, true},
    {"TrailRenderer", 96, 25, false, true, false, true},
    {"PhysicMaterial", 134, 130, false, true, false, true},
    {"PreloadData", 150, 130, false, false, false, false},
    {"Cubemap", 89, 28, false, false, false, false},
    {"Texture3D", 117, 27, false, false, false, false},
    {"TimeManager", 5, 6, false, false, false, false},
    {"AudioManager", 11, 6, false, true, false, true},
    {"InputManager", 13, 6, false, true, false, true},
    {"EllipsoidParticleEmitter", 15, 88, false, true, false, true},
    {"GraphicsSettings", 30, 6, false, true, false, true},
    {"PhysicsManager", 55, 6, false, true, false, true},
    {"TagManager", 78, 6, false, false, false, false},
    {"ScriptMapper", 94, 6, false, false, false, false},
    {"DelayedCallManager", 98, 6, false, false, false, false},
    {"MonoScript", 115, 49, false, false, false, false},
    {"MonoManager", 116, 6, false, false, false, false},
    {"FlareLayer", 124, 8, false, false, false, false},
    {"PlayerSettings", 129, 6, false, true, true, true},
    {"SphereCollider", 135, 56, false, false, false, false},
    {"BuildSettings", 141, 6, false, false, false, false},
    {"AssetBundle", 142, 130, false, false, false, false},
    {"ResourceManager", 147, 6, false, false, false, false},
    {"NetworkManager", 149, 6, false, true, false, true},
    {"MasterServerInterface", 155, 6, false, false, false, false},
    {"LightmapSettings", 157, 3, false, false, false, false},
    {"LightProbes", 310, 130, false, false, false, false},
    {"Flare", 311, 130, false, false, false, false},
    {"ReflectionProbe", 215, 8, false, false, false, false},
    {"ParticleSystemRenderer", 199, 25, false, true, false, false},
    {"RuntimeInitializeOnLoadManager", 300, 6, false, true, false, true},
    {"SubstanceArchive", 184, 130, false, false, false, false},
    {"ProceduralMaterial", 185, 21, false, false, false, false},
    {"ProceduralTexture", 186, 27, false, false, false, false},
    {"WindZone", 182, 2, false, false, false, false},
};
// Ties the table's length to the 89 that the tests below compare counts with, so a row added or
// dropped on this side alone fails at compile time.
static_assert(sizeof(kExpectedClasses) / sizeof(kExpectedClasses[0]) == 89);
}

TEST(ClassRegistryTests, GeneratedListMatchesTheClassTableRowByRow)
{
    // This has to be an ASSERT: the loop runs to the generated count but also indexes
    // kExpectedClasses, and a longer generated list would read past the table's end.
    ASSERT_EQ(89, kGeneratedClassCount);
    for (int i = 0; i < kGeneratedClassCount; ++i)
    {
        const ExpectedRow& expected = kExpectedClasses[i];
        const GeneratedClassRow& row = kGeneratedClassList[i];
        EXPECT_STREQ(expected.name, row.name) << i;
        EXPECT_EQ(expected.classID, row.classID) << expected.name;
        EXPECT_EQ(expected.baseClassID, row.baseClassID) << expected.name;
        EXPECT_EQ(expected.isAbstract, row.isAbstract) << expected.name;
        EXPECT_NE(nullptr, row.registerClass) << expected.name;
        // The pointer is reduced to present or absent here, so a row that names the wrong function
        // still passes.
        EXPECT_EQ(expected.initialize, row.initialize != nullptr) << expected.name;
        EXPECT_EQ(expected.postInitialize, row.postInitialize != nullptr) << expected.name;
        EXPECT_EQ(expected.cleanup, row.cleanup != nullptr) << expected.name;
    }
}

TEST(ClassRegistryTests, RegistryHoldsEveryListedClassWithItsRecord)
{
    EXPECT_EQ(89, GetRegisteredClassCallbackCount());
    // One more than the callback sets: the root Object, ID 0, has a class record but no callbacks
    // and no row in the table.
    EXPECT_EQ(90, GetRegisteredClassCount());
    int initialize = 0, postInitialize = 0, cleanup = 0;
    for (const ExpectedRow& expected : kExpectedClasses)
    {
        const ClassRTTI* rtti = ClassIDToRTTI(expected.classID);
        ASSERT_NE(nullptr, rtti) << expected.name;
        EXPECT_STREQ(expected.name, rtti->className);
        EXPECT_EQ(expected.isAbstract, rtti->isAbstract) << expected.name;
        // Holds for direct children of the root as well: their base is the record of ID 0, not
        // null. Only the root itself has no base, as checked at the end.
        ASSERT_NE(nullptr, rtti->base) << expected.name;
        EXPECT_EQ(expected.baseClassID, rtti->base->classID) << expected.name;
        EXPECT_EQ(expected.classID, Object::StringToClassID(expected.name));
        ClassCallback r, i, p, c;
        ASSERT_TRUE(GetClassCallbacks(expected.classID, r, i, p, c));
        // Each comparison adds 1 when the callback is present. The totals differ by one, 43
        // against 42, because ParticleSystemRenderer initializes without a cleanup.
        initialize += i != nullptr;
        postInitialize += p != nullptr;
        cleanup += c != nullptr;
    }
    EXPECT_EQ(43, initialize);
    // RenderSettings, Renderer and PlayerSettings.
    EXPECT_EQ(3, postInitialize);
    EXPECT_EQ(42, cleanup);
    const ClassRTTI* root = ClassIDToRTTI(0);
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("Object", root->className);
    EXPECT_EQ(nullptr, root->base);
    EXPECT_TRUE(root->isAbstract);
}

TEST(ClassRegistryTests, RecordsCarryTheHostSizeAndAFactoryThatHonoursAbstract)
{
    EXPECT_EQ(40u, sizeof(Object));
    EXPECT_EQ((int)sizeof(Transform), ClassIDToRTTI(4)->size);
    EXPECT_EQ((int)sizeof(GameObject), ClassIDToRTTI(1)->size);
    for (const ExpectedRow& expected : kExpectedClasses)
    {
        const ClassRTTI* rtti = ClassIDToRTTI(expected.classID);
        // The factory is called directly, without CreateObjectFromClassID, so the object has a
        // class and a memory label but its instance ID is still 0. That is also why it is released
        // with DestroyMemory and not with DeleteObject.
        Object* object = rtti->factory(kMemBaseObject, kCreateObjectDefault);
        // Works in both directions: an abstract class must give null, and a concrete one must not.
        EXPECT_EQ(expected.isAbstract, object == nullptr) << expected.name;
        if (object == nullptr)
            continue;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % 16) << expected.name;
        EXPECT_EQ(expected.classID, object->GetClassID());
        EXPECT_EQ(kMemBaseObject, object->GetMemoryLabel());
        EXPECT_EQ(0, object->GetInstanceID());
        Object::DestroyMemory(object);
    }
}

TEST(ClassRegistryTests, DerivationMatrix)
{
    // One bit for each pair of a class and itself or one of its ancestors, so the total is the sum
    // of all chain lengths. RectTransform adds 5: 224, 4, 2, 18 and 0. A new class raises the
    // total by the length of its own chain.
    EXPECT_EQ(389, CountDerivationMatrixBits());
    EXPECT_TRUE(IsDerivedFrom(224, 4));
    EXPECT_FALSE(IsDerivedFrom(4, 224));
    // Indirect: 95 derives from 320, which derives from 8.
    EXPECT_TRUE(IsDerivedFrom(95, 8));
    // The chain of 104 is 3, 9, 0. Managers branch off at the root and do not pass through
    // EditorExtension.
    EXPECT_FALSE(IsDerivedFrom(104, 18));
    std::vector<int> all;
    Object::FindAllDerivedClasses(0, all, false);
    EXPECT_EQ(90u, all.size());
    for (int classID : all)
    {
        // A registered class counts as derived from itself.
        EXPECT_TRUE(IsDerivedFrom(classID, classID)) << classID;
        EXPECT_TRUE(IsDerivedFrom(classID, 0)) << classID;
    }
}

TEST(ClassRegistryTests, OutOfRangeClassIDsDeriveFromNothing)
{
    // Either side may be out of range, and the extreme values would break a range check that does
    // arithmetic on the ID first. The pair of equal INT_MAX values shows that an unknown ID does
    // not even derive from itself. The last pair is in range but unrelated: 5 leads to 6, 9 and 0,
    // never to 2.
    const struct { int derived; int base; } cases[] = {
        {0, 327}, {1011, 6}, {-1, 0}, {327, 0}, {INT_MIN, 0}, {4, -1}, {INT_MAX, INT_MAX}, {5, 2}};
    for (const auto& c : cases)
        EXPECT_FALSE(IsDerivedFrom(c.derived, c.base)) << c.derived << " " << c.base;
}

TEST(ClassRegistryTests, FindAllDerivedComponentsSkipsAbstractOnes)
{
    std::vector<int> components;
    // The class asked for belongs to the result when it is concrete, so 2 comes first. Abstract
    // classes are left out but their children are still found: 8 is missing while 20 is there, and
    // 25 is missing while 23 is there. The result is in ascending order of ID.
    Object::FindAllDerivedClasses(2, components, true);
    const std::vector<int> expected = {2, 4, 12, 15, 20, 23, 26, 33, 45, 54, 65, 81, 82, 92, 95, 96, 108, 111, 114, 124,
        131, 135, 137, 145, 148, 182, 198, 199, 215, 224};
    EXPECT_EQ(expected, components);
    // The entry already in the vector must survive, since results are appended and a caller who
    // wants a fresh list has to clear it. With the filter off, the abstract 27, 130 and 207 appear
    // too.
    std::vector<int> appended = {-7};
    Object::FindAllDerivedClasses(130, appended, false);
    const std::vector<int> named = {-7, 21, 27, 28, 43, 48, 49, 74, 83, 84, 89, 90, 93, 115, 117, 128, 130, 134, 142, 150,
        184, 185, 186, 207, 240, 271, 273, 310, 311};
    EXPECT_EQ(named, appended);
}

TEST(ClassRegistryTests, NameLookupsAreExactAndSafe)
{
    EXPECT_EQ(4, Object::StringToClassID("Transform"));
    EXPECT_EQ(-1, Object::StringToClassID("transform"));
    // Case and trailing blanks count, and both null and an empty name give -1 just as an unknown
    // name does.
    EXPECT_EQ(-1, Object::CStringToClassID("Transform "));
    EXPECT_EQ(-1, Object::CStringToClassID(""));
    EXPECT_EQ(-1, Object::CStringToClassID(nullptr));
    EXPECT_STREQ("RectTransform", Object::ClassIDToName(224));
    // 7 is a gap between registered IDs, while the others lie outside the range. Both kinds get
    // the same answers: a null record, an empty but non-null name, and 0 as super class.
    const int unknown[] = {7, 327, 1011, -1, -300, INT_MIN, INT_MAX};
    for (int classID : unknown)
    {
        EXPECT_EQ(nullptr, ClassIDToRTTI(classID)) << classID;
        EXPECT_STREQ("", Object::ClassIDToName(classID)) << classID;
        EXPECT_EQ(0, Object::GetSuperClassID(classID)) << classID;
    }
}

TEST(ClassRegistryTests, SuperClassOfTheRootAndOfItsDirectChildrenIsZero)
{
    // A 0 from GetSuperClassID is ambiguous: the root, its direct children and unknown IDs all
    // give it. A caller who must tell them apart has to ask ClassIDToRTTI for the record first.
    EXPECT_EQ(0, Object::GetSuperClassID(0));
    EXPECT_EQ(0, Object::GetSuperClassID(18));
    EXPECT_EQ(0, Object::GetSuperClassID(9));
    EXPECT_EQ(4, Object::GetSuperClassID(224));
    EXPECT_EQ(320, Object::GetSuperClassID(95));
}
