#include "Runtime/Graphics/GraphicsClasses.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Material)
