#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"

// The physics subsystem's classes; rigid bodies and joints are still placeholders.
class Rigidbody : public ObjectPlaceholder<54, Kemra::Component, "Rigidbody">
{
public:
    explicit Rigidbody(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Rigidbody() override {}
};
typedef ObjectPlaceholder<57, Kemra::Component, "Joint", true> Joint;
typedef ObjectPlaceholder<145, Joint, "SpringJoint"> SpringJoint;
