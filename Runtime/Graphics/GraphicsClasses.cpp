#include "Runtime/Graphics/GraphicsClasses.h"

#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
void MarkMaterialDependencies(Object& object, GenericSlowGarbageCollector& collector)
{
    static_cast<const Material&>(object).MarkDependencies(collector);
}
}

IMPLEMENT_OBJECT_SERIALIZE(Material)

void Material::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkMaterialDependencies);
}

void Material::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
}
