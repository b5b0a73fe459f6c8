#include "Runtime/Physics/PhysicsClasses.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
