/*
 * Registers, for the box collider class, a function that marks the collider's material by instance
 * ID, so a material referenced just from there counts as in use during garbage collection.
 */
#include "Runtime/Physics/PhysicsClasses.h"

#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

namespace
{
void MarkBoxCollider(Object& object, GenericSlowGarbageCollector& collector)
{
    collector.MarkInstanceID(static_cast<const BoxCollider&>(object).m_Material.GetInstanceID());
}
}

void Collider::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(BoxCollider::kClassID, &MarkBoxCollider);
}

void Collider::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(BoxCollider::kClassID, nullptr);
}
