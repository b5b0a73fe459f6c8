/*
 * Brings up and shuts down the engine parts the builder needs, in a fixed order.
 */
#include "Tools/PlayerDataBuilder/BuilderEngine.h"

#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

void StartPlayerDataBuilderEngine()
{
    RuntimeInitialize();
    // Classes are registered before their initialize callbacks run below; on the way down, the
    // persistent manager goes before the class cleanup callbacks, and the runtime last.
    StartObjectModelClasses();
    MessageRegistry::Create();
    GetManagerContext().InitializeNames();
    CallClassInitializeCallbacks();
    CreateAsyncReadManager();
    CreatePersistentManager();
    SetWorldPlaying(false);
}

void StopPlayerDataBuilderEngine()
{
    CleanupPersistentManager();
    CallClassCleanupCallbacks();
    RuntimeCleanup();
}
