#include "Tests/Runtime/Objects/ObjectsStartup.h"

namespace
{
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup());
}
