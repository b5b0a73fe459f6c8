#include "Runtime/Graphics/RendererClasses.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
