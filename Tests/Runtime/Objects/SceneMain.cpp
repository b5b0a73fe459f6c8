#include "Tests/Runtime/Objects/SceneTestSupport.h"

testing::Environment* const s_SceneStartup = testing::AddGlobalTestEnvironment(new SceneStartup());
