#include "Tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
// One start-up for the whole program.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new AudioStartup());
}
