/*
 * Queues a clean-up that closes idle serialized files in Perform, then collects unreferenced
 * assets in IntegrateMainThread.
 */
#include "Runtime/Serialize/UnloadUnusedAssetsOperation.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/PersistentManager.h"

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::Create(bool includeScripts)
{
    UnloadUnusedAssetsOperation* operation = KEMRA_NEW(UnloadUnusedAssetsOperation, kMemNewDelete)(includeScripts);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void UnloadUnusedAssetsOperation::Perform()
{
    // Before start-up, or in tools without one, there are no files to close.
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // Runs after Perform, so a file whose last live object is collected here is not closed by this
    // same operation.
    CollectUnusedAssets(m_IncludeScripts);
    SetProgress(1.0f);
}
