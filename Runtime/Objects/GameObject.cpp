#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/PlaceholderClasses.h"

void GameObject::CleanupClass()
{
    MessageRegistry::Destroy();
}
