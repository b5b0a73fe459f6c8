#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

// The physics subsystem's classes; joints are still placeholders.
typedef ObjectPlaceholder<57, Kemra::Component, "Joint", true> Joint;
typedef ObjectPlaceholder<145, Joint, "SpringJoint"> SpringJoint;
