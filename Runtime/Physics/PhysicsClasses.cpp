#include "Runtime/Physics/PhysicsClasses.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
