#include "Runtime/Mesh/MeshClasses.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
