#include "Runtime/Graphics/GraphicsClasses.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Material)
