#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The physics subsystem's classes, until it builds them.
typedef ObjectPlaceholder<54, Component, "Rigidbody"> Rigidbody;
typedef ObjectPlaceholder<55, GlobalGameManager, "PhysicsManager"> PhysicsManager;
typedef ObjectPlaceholder<56, Component, "Collider", true> Collider;
typedef ObjectPlaceholder<57, Component, "Joint", true> Joint;
typedef ObjectPlaceholder<65, Collider, "BoxCollider"> BoxCollider;
typedef ObjectPlaceholder<134, NamedObject, "PhysicMaterial"> PhysicMaterial;
typedef ObjectPlaceholder<135, Collider, "SphereCollider"> SphereCollider;
typedef ObjectPlaceholder<145, Joint, "SpringJoint"> SpringJoint;
