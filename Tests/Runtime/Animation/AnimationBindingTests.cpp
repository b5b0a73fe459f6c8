#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// Serves attributes starting with "custom." on the classes it is registered for.
class PrefixBinding : public IAnimationBinding
{
public:
    // Keeps the pointer without copying the text, so the prefix must outlive the binding. The
    // tests pass string literals.
    explicit PrefixBinding(const char* prefix) : m_Prefix(prefix) {}
    // Returns the target pointer itself as a number. BindValue stores 7 there, so reading 7.0
    // proves that the call was routed to this class with the target it had bound.
    float GetFloatValue(const BoundValueTarget& target) const override
    {
        return (float)reinterpret_cast<intptr_t>(target.target);
    }
    // Reports nothing back about change. The interface method is const, which is why the recorded
    // value is mutable.
    void SetFloatValue(const BoundValueTarget&, float value) const override { lastWritten = value; }
    // The attribute hash is filled in before the prefix is compared, so it is set even when the
    // attribute is refused.
    bool GenerateBinding(const char* attribute, bool, GenericBinding& binding) const override
    {
        binding.attribute = BindingHash(attribute);
        return strncmp(attribute, m_Prefix, strlen(m_Prefix)) == 0;
    }
    int32_t BindValue(Object&, const GenericBinding&, BoundValueTarget& target) const override
    {
        target.target = reinterpret_cast<void*>((intptr_t)7);
        return kBoundFloatValue;
    }
    mutable float lastWritten = 0.0f;

private:
    const char* m_Prefix;
};

class AnimationBindingTests : public LegacyAnimationTest
{
protected:
    // Remembers how many class registrations existed before the test, which is the length TearDown
    // cuts the map back to.
    void SetUp() override
    {
        m_Registry = GetAnimationBindingRegistry();
        ASSERT_NE(nullptr, m_Registry);
        m_ClassMapSize = m_Registry->classMap.size();
    }
    void TearDown() override
    {
        // Registrations are appended, so shrinking to the old size removes just those of the test.
        // The slots are nulled as well because they point to bindings on the test's stack, which
        // are gone by now.
        m_Registry->classMap.resize_uninitialized(m_ClassMapSize);
        for (IAnimationBinding*& binding : m_Registry->bindings)
            binding = nullptr;
        LegacyAnimationTest::TearDown();
    }

    // An empty path addresses the object itself. Going through GenerateGenericBinding rather than
    // a handmade hash covers both halves, the generation and the lookup.
    int32_t BindField(Kemra::GameObject& gameObject, const char* attribute, BoundValueTarget& target)
    {
        const GenericBinding binding =
            GenerateGenericBinding(*m_Registry, "", BindingFixture::kClassID, 0, attribute, false);
        return BindFloatValue(*m_Registry, binding, gameObject, target);
    }

    AnimationBindingRegistry* m_Registry = nullptr;
    size_t m_ClassMapSize = 0;
};
}

TEST(AnimationBindingHashTests, PathAndAttributeHashesAreTheCrcOfTheJoinedNames)
{
    EXPECT_EQ(0xB3C0B709u, BindingHash("Body/Arm"));
    EXPECT_EQ(0x7C5A22F6u, BindingHash("m_IsActive"));
    // Feeds the path in pieces. The flag marks the first piece, which gets no separator; the
    // second call adds the '/' before "Arm", so the result equals the hash of "Body/Arm" in one
    // go.
    uint32_t state = ContinueBindingHash(CRC32::Init(), true, '/', "Body");
    state = ContinueBindingHash(state, false, '/', "Arm");
    EXPECT_EQ(0xB3C0B709u, FinishBindingHash(state));
}

TEST_F(AnimationBindingTests, TheRegistryHasItsSlotsTablesAndTheActiveFlagHash)
{
    // These sizes bound what a stored binding may name: custom slots run from 0 to 25 and class
    // IDs with a native table slot from 0 to 326. The out-of-range test further down picks its
    // numbers just to exceed them.
    EXPECT_EQ(26u, m_Registry->bindings.size());
    EXPECT_EQ(327u, m_Registry->nativeTables.size());
    EXPECT_EQ(0x7C5A22F6u, m_Registry->isActiveHash);
}

TEST_F(AnimationBindingTests, FixtureFieldsBindByTheirKind)
{
    Kemra::GameObject& gameObject = NewGameObject("Fixture");
    BindingFixture& fixture = Add<BindingFixture>(gameObject);
    struct Case
    {
        const char* attribute;
        int32_t result;
        int32_t kind;
        const void* address;
    };
    // A refused attribute has to leave the target as it was constructed, with the unbound kind and
    // a null address. Comparing addresses shows that the right field was found, not merely one of
    // the right type.
    const Case cases[] = {
        {"m_Speed", kBoundFloatValue, kBoundFloat, &fixture.m_Speed},
        {"m_Flag", kBoundBoolValue, kBoundBool, &fixture.m_Flag},
        {"m_Byte", kNotBound, kUnboundValue, nullptr},
        {"m_BoolByte", kBoundBoolValue, kBoundBool, &fixture.m_BoolByte},
        {"m_Hidden", kNotBound, kUnboundValue, nullptr},
        {"m_Color.r", kBoundFloatValue, kBoundFloat, &fixture.m_Color.r},
        {"m_Missing", kNotBound, kUnboundValue, nullptr},
    };
    for (const Case& c : cases)
    {
        BoundValueTarget target;
        EXPECT_EQ(c.result, BindField(gameObject, c.attribute, target)) << c.attribute;
        EXPECT_EQ(c.kind, target.kind) << c.attribute;
        EXPECT_EQ(c.address, target.target) << c.attribute;
    }
    // The tables are indexed directly by class ID.
    const PropertyBindingTable* table = m_Registry->nativeTables[BindingFixture::kClassID];
    ASSERT_NE(nullptr, table);
    // Strictly ascending hashes also mean that no two fields of the class share one.
    for (uint32_t i = 1; i < table->count; ++i)
        EXPECT_LT(table->entries[i - 1].attributeHash, table->entries[i].attributeHash);
}

TEST_F(AnimationBindingTests, BoolAndFloatWritesFollowTheThresholdAndReportChanges)
{
    Kemra::GameObject& gameObject = NewGameObject("Fixture");
    BindingFixture& fixture = Add<BindingFixture>(gameObject);
    BoundValueTarget flag;
    ASSERT_EQ(kBoundBoolValue, BindField(gameObject, "m_Flag", flag));
    // A bool is set by the size of the value, not its sign: 0.0005 counts as false and -0.002 as
    // true, so the limit lies between those two magnitudes. Reading back gives 1, not the value
    // written.
    SetBoundFloatValue(flag, 0.0005f);
    EXPECT_FALSE(fixture.m_Flag);
    EXPECT_TRUE(SetBoundFloatValue(flag, -0.002f));
    EXPECT_TRUE(fixture.m_Flag);
    EXPECT_EQ(1.0f, GetBoundFloatValue(flag));

    BoundValueTarget speed;
    ASSERT_EQ(kBoundFloatValue, BindField(gameObject, "m_Speed", speed));
    EXPECT_TRUE(SetBoundFloatValue(speed, 2.5f));
    // Writing the value that is already stored must report no change, which is what keeps callers
    // from notifying needlessly.
    EXPECT_FALSE(SetBoundFloatValue(speed, 2.5f));
    EXPECT_EQ(2.5f, fixture.m_Speed);
}

TEST_F(AnimationBindingTests, TheActiveFlagBindsBelowTheRootOnly)
{
    Kemra::GameObject& root = NewGameObject("Root");
    Kemra::GameObject& child = NewGameObject("Child", &root);
    BoundValueTarget target;
    // The empty path names the root that is being animated, and its own active flag is refused.
    // The same attribute with the path "Child" binds.
    GenericBinding own = GenerateGenericBinding(*m_Registry, "", 1, 0, "m_IsActive", false);
    EXPECT_EQ(kNotBound, BindFloatValue(*m_Registry, own, root, target));
    GenericBinding below = GenerateGenericBinding(*m_Registry, "Child", 1, 0, "m_IsActive", false);
    ASSERT_EQ(kBoundBoolValue, BindFloatValue(*m_Registry, below, child, target));
    EXPECT_EQ(kBoundGameObjectActive, target.kind);
    SetBoundFloatValue(target, 0.0f);
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_EQ(0.0f, GetBoundFloatValue(target));
}

TEST_F(AnimationBindingTests, StoredClassIDsAndSlotsOutsideTheRegistryBindNothing)
{
    Kemra::GameObject& gameObject = NewGameObject("Fixture");
    Add<BindingFixture>(gameObject);
    GenericBinding binding;
    // 400 is past the 327 native tables, and the slot 200 used below is past the 26 custom ones.
    // Both numbers can come from stored data, so they must be refused before they are used as an
    // index.
    binding.classID = 400;
    binding.attribute = BindingHash("m_Speed");
    BoundValueTarget target;
    EXPECT_EQ(kNotBound, BindFloatValue(*m_Registry, binding, gameObject, target));
    binding.classID = BindingFixture::kClassID;
    binding.customType = 200;
    EXPECT_EQ(kNotBound, BindFloatValue(*m_Registry, binding, gameObject, target));
    EXPECT_EQ(kUnboundValue, target.kind);
}

TEST_F(AnimationBindingTests, CustomBindingsAreTriedInRegistrationOrderForDerivedClasses)
{
    PrefixBinding first("custom.");
    // Both prefixes match "custom.a", so only the order of registration decides. The binding in
    // slot 20 was registered first and wins, although the other one has the longer prefix and
    // names the exact class.
    PrefixBinding second("custom.a");
    // Registered for Component: the fixture derives from it.
    RegisterAnimationBinding(*m_Registry, 2, 20, &first);
    RegisterAnimationBinding(*m_Registry, BindingFixture::kClassID, 21, &second);
    GenericBinding binding =
        GenerateGenericBinding(*m_Registry, "", BindingFixture::kClassID, 0, "custom.a", false);
    EXPECT_EQ(20, binding.customType);
    EXPECT_EQ(BindingHash("custom.a"), binding.attribute);
    // An attribute that no custom binding accepts keeps custom type 0.
    EXPECT_EQ(0, GenerateGenericBinding(*m_Registry, "", BindingFixture::kClassID, 0, "other", false).customType);

    Kemra::GameObject& gameObject = NewGameObject("Fixture");
    Add<BindingFixture>(gameObject);
    BoundValueTarget target;
    ASSERT_EQ(kBoundFloatValue, BindFloatValue(*m_Registry, binding, gameObject, target));
    // For a custom binding the kind is the slot number, which is how later reads and writes find
    // the binding again.
    EXPECT_EQ(20, target.kind);
    EXPECT_EQ(7.0f, GetBoundFloatValue(target));
    // The value is passed on, yet the result is false because a custom setter has no way to say
    // whether something changed.
    EXPECT_FALSE(SetBoundFloatValue(target, 3.0f));
    EXPECT_EQ(3.0f, first.lastWritten);
}

TEST_F(AnimationBindingTests, MuscleCurvesOfTheAnimatorAreMarkedByTheirIndex)
{
    // For these curves the attribute holds a small index instead of a name hash; "RootT.x" is
    // number 7.
    const GenericBinding binding = GenerateGenericBinding(*m_Registry, "", kAnimatorClassID, 0, "RootT.x", false);
    EXPECT_EQ(kHumanoidMuscleCustomType, binding.customType);
    EXPECT_EQ(7u, binding.attribute);
}

namespace
{
ScriptingObjectPtr FakeScriptObjectOf(Object* object)
{
    // Any distinct non-null value stands for the script object.
    return reinterpret_cast<ScriptingObjectPtr>((intptr_t)object->GetInstanceID() * 16);
}

// Undoes the multiplication by 16 above, so an ID survives the trip through the fake pointer.
int32_t FakeInstanceIDOf(ScriptingObjectPtr object)
{
    return (int32_t)(reinterpret_cast<intptr_t>(object) / 16);
}
}

TEST_F(AnimationBindingTests, AnObjectOfAnotherClassIsNeverStoredInAReferenceField)
{
    AnimationEventHooks hooks{};
    hooks.scriptObjectOf = &FakeScriptObjectOf;
    hooks.instanceIDOf = &FakeInstanceIDOf;
    SetAnimationEventHooks(&hooks);
    Object& texture = NewObject(28);
    Object& material = NewObject(Material::kClassID);
    // The target is built by hand around a local slot, so the class check and the storing are
    // tested without a bound field.
    ScriptingObjectPtr slot = nullptr;
    BoundValueTarget target;
    target.target = &slot;
    target.kind = kBoundScriptObjectReference;
    target.referencedClassID = Material::kClassID;

    EXPECT_TRUE(SetBoundObjectReference(target, material.GetInstanceID()));
    EXPECT_EQ(material.GetInstanceID(), GetBoundObjectReference(target));
    // The texture is not a Material, so null is stored in its place. The call still returns true
    // because the slot went from the material to null. Writing ID 0 afterwards finds null already
    // there and returns false.
    EXPECT_TRUE(SetBoundObjectReference(target, texture.GetInstanceID()));
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(0, GetBoundObjectReference(target));
    EXPECT_FALSE(SetBoundObjectReference(target, 0));
}

TEST_F(AnimationBindingTests, TheNotifyListDropsTheScriptTables)
{
    // The registry takes over the table; the test does not free it.
    m_Registry->scriptTables.push_back(AllocatePropertyBindingTable(0));
    GlobalCallbacks::Get().audioAndAnimationNotify.Invoke();
    EXPECT_TRUE(m_Registry->scriptTables.empty());
}
