#pragma once

#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ScriptingTypes.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Serialize/AsyncOperation.h"

// A request for a loaded bundle's assets of one path that are of one script
// type (or for its main asset). The assets are read when asked for; the
// request is done once made.
// Thread safety: main thread.
class AssetBundleRequest : public AsyncOperation
{
public:
    // The entries of `path` in the bundle's container; `mainAsset` asks for
    // the main asset instead.
    AssetBundleRequest(AssetBundle& bundle, const char* path, ScriptingClassPtr type, bool mainAsset);

    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
    void SetDone(bool done) { m_Done = done; }

    // The main asset (null kept), else the matching assets in container
    // order; nothing while the request is not done.
    static void CollectAssets(AssetBundleRequest& request, std::vector<Object*>& out, bool firstOnly);
    static Object* GetAsset(AssetBundleRequest& request);
    static void GetAllAssets(AssetBundleRequest& request, std::vector<Object*>& out);

private:
    PPtr<AssetBundle> m_Bundle;
    ScriptingClassPtr m_Type;
    AssetBundle::AssetMap::const_iterator m_Begin;
    AssetBundle::AssetMap::const_iterator m_End;
    bool m_MainAsset;
    bool m_Done;
};
