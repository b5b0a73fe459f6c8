#pragma once

#include "Runtime/Serialize/PreloadManager.h"

// Unloads every asset nothing references any more, as a preload operation so
// that it never races a load: the loading thread first closes serialized
// files without live objects, then waits while the main thread runs the
// collection, and only then takes the next operation.
//
// Thread safety: as PreloadManagerOperation; the flag is fixed at creation.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Creates the operation and queues it in the process-wide preload manager.
    // The caller owns one reference (the queue holds its own) and releases it.
    // `includeScripts`: whether script objects take part in the collection.
    static UnloadUnusedAssetsOperation* Create(bool includeScripts);

    // Loading thread.
    void Perform() override;
    // Main thread.
    void IntegrateMainThread() override;
    // The collection must see no load in progress.
    bool CanPerformNextBeforeIntegration() override { return false; }

    bool GetIncludeScripts() const { return m_IncludeScripts; }

private:
    explicit UnloadUnusedAssetsOperation(bool includeScripts) : m_IncludeScripts(includeScripts) {}

    bool m_IncludeScripts;
};
