/*
 * Checks that a PhysicMaterial carries its settings to the kit material it creates, and that it
 * reads and writes its stored form. Setters change only the object; AwakeFromLoad is the step
 * after which the tests look for the values in the kit. Colliders without a usable material fall
 * back to gKitMaterialA, which the physics manager fills from its default material. That kit
 * material and the kit's material count are shared by the whole program, so tests that change them
 * put them back.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/DestroyObject.h"

#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Older data named the bounce "bouncyness".
struct FormerPhysicMaterial
{
    // Takes the type name of the real class, so that the tree made from this record passes for a
    // stored PhysicMaterial.
    static const char* GetTypeString() { return "PhysicMaterial"; }
    ConstantString name;
    // None of these equals the default of a new material, 0.6 for both frictions and 0 for the
    // bounce, so a field that is not read shows up.
    float dynamicFriction = 0.2f, staticFriction = 0.3f, bouncyness = 0.75f;
    int frictionCombine = 1, bounceCombine = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        // The name can have any length, so the floats after it need an alignment step. The order
        // of the calls is the order of the stored bytes.
        transfer.Align();
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};
}

TEST(PhysicMaterialTests, DefaultsAndKitMaterial)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    EXPECT_EQ(0.6f, material->GetDynamicFriction());
    EXPECT_EQ(0.6f, material->GetStaticFriction());
    EXPECT_EQ(0.0f, material->GetBounciness());
    EXPECT_EQ(0, material->GetFrictionCombine());
    EXPECT_EQ(nullptr, material->GetKitMaterial());
    material->SetDynamicFriction(0.25f);
    material->SetFrictionCombine(3);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, material->GetKitMaterial());
    EXPECT_EQ(0.25f, material->GetKitMaterial()->getDynamicFriction());
    EXPECT_EQ(physx::PxCombineMode::eMAX, material->GetKitMaterial()->getFrictionCombineMode());
    // Counted after the awake, so the number includes this material's kit object; deleting the
    // material must release it and lower the count by one.
    const physx::PxU32 materials = gPhysicsSDK->getNbMaterials();
    DeleteObject(material);
    EXPECT_EQ(materials - 1, gPhysicsSDK->getNbMaterials());
}

TEST(PhysicMaterialTests, BouncinessIsClampedForTheKit)
{
    const struct { float bounciness, restitution; } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& c : cases)
    {
        PhysicMaterial* material = NewObject<PhysicMaterial>();
        material->SetBounciness(c.bounciness);
        // Starts after SetBounciness, so only messages from the awake count. None may appear: 1.5
        // becomes 1 and -0.2 becomes 0 without a warning.
        LogCapture log;
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.restitution, material->GetKitMaterial()->getRestitution()) << c.bounciness;
        EXPECT_EQ(0u, log.Count()) << c.bounciness;
        DeleteObject(material);
    }
}

TEST(PhysicMaterialTests, TheFormerBounceNameIsRead)
{
    FormerPhysicMaterial stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    // The tree describes the old layout, so fields are matched by name: 0.75 stored as bouncyness
    // has to arrive as the bounciness.
    ReadObjectWithTypeTree(tree, WriteBytes(stored), *material);
    EXPECT_EQ(0.75f, material->GetBounciness());
    EXPECT_EQ(0.3f, material->GetStaticFriction());
    EXPECT_EQ(3, material->GetBounceCombine());
    DeleteObject(material);
}

TEST(PhysicMaterialTests, StreamedRoundTrip)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->SetBounciness(0.5f);
    material->SetBounceCombine(2);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*material);
    PhysicMaterial* copy = NewObject<PhysicMaterial>();
    ReadObjectBytes<StreamedReader>(*copy, bytes);
    EXPECT_EQ(0.5f, copy->GetBounciness());
    EXPECT_EQ(2, copy->GetBounceCombine());
    // Writing the copy again and comparing all bytes covers the fields that have no check of their
    // own here.
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
    DeleteObject(material);
    DeleteObject(copy);
}

TEST(PhysicMaterialTests, ADefaultMaterialRefillsTheKitsFirstMaterial)
{
    ScopedPhysicsManager manager;
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->SetDynamicFriction(0.1f);
    material->SetStaticFriction(0.2f);
    material->SetBounciness(0.9f);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->SetDefaultMaterial(PPtr<PhysicMaterial>(material));
    // The manager takes up the new default here. It copies the values into the existing kit
    // material, so the pointer gKitMaterialA stays the same.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(material, manager->GetResolvedDefaultMaterial());
    EXPECT_EQ(0.1f, gKitMaterialA->getDynamicFriction());
    EXPECT_EQ(0.9f, gKitMaterialA->getRestitution());

    // A collider without a material uses the kit's first material.
    Kemra::GameObject* box = CreateGameObject("Box", "Transform", "BoxCollider");
    EXPECT_EQ(gKitMaterialA, ShapeOf(*box->QueryComponent<Collider>()).getMaterial());
    // Later changes of the default material reach it too.
    material->SetDynamicFriction(0.3f);
    // No call to the manager follows: awaking the material is enough to carry the change from 0.1
    // to 0.3 into gKitMaterialA.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(0.3f, gKitMaterialA->getDynamicFriction());
    DestroyObjectImmediate(box, false);
    // The default is cleared and resolved before the material is deleted, so the manager does not
    // keep a reference to it, and gKitMaterialA is back at 0.6 for later tests.
    manager->SetDefaultMaterial(PPtr<PhysicMaterial>());
    manager->ResolveDefaultMaterial();
    EXPECT_EQ(0.6f, gKitMaterialA->getDynamicFriction());
    DeleteObject(material);
}

TEST(PhysicMaterialTests, AKitWithoutRoomLogsAndCollidersUseTheFirstMaterial)
{
    std::vector<physx::PxMaterial*> filler;
    // Creates materials until the kit returns null. The pointers are kept because they must be
    // released again to make room. The kit's own count reaches 65535, which includes materials
    // that existed before the loop.
    while (physx::PxMaterial* kit = gPhysicsSDK->createMaterial(0.5f, 0.5f, 0.0f))
        filler.push_back(kit);
    EXPECT_EQ(65535u, gPhysicsSDK->getNbMaterials());
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    {
        LogCapture log;
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(nullptr, material->GetKitMaterial());
        ASSERT_EQ(1u, log.CountContaining(
            "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed."));
        EXPECT_EQ(material->GetInstanceID(), log.Entries()[0].instanceID);
    }
    Kemra::GameObject* box = CreateGameObject("Box", "Transform");
    BoxCollider* collider = NewObject<BoxCollider>();
    // Set before the component is added and awoken, so the collider already finds a material whose
    // kit object is null and has to fall back.
    collider->m_Material = PPtr<PhysicMaterial>(material);
    box->AddComponentAndAwake(collider);
    EXPECT_EQ(gKitMaterialA, ShapeOf(*collider).getMaterial());
    DestroyObjectImmediate(box, false);
    for (physx::PxMaterial* kit : filler)
        kit->release();
    // A failed creation is not final: once there is room, another awake creates the kit material.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(nullptr, material->GetKitMaterial());
    DeleteObject(material);
}
