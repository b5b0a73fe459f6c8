/*
 * Looks up the container entries of one path when the request is made, and resolves them to
 * objects on each call that asks for assets. Both getters go through the collecting function,
 * which owns the done check, the main-asset case and the type filter.
 */
#include "Runtime/Player/Managers/AssetBundleRequest.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ScriptingSeam.h"

namespace
{
// The class of the script object that stands for `object`.
ScriptingClassPtr ScriptClassOf(const Object& object)
{
    const IScriptingSeam& scripting = GetScriptingSeam();
    // Script components share one class ID, so that ID can't tell one script class from another;
    // the object itself has to be asked.
    if (object.GetClassID() == kMonoBehaviourClassID)
        return scripting.GetBehaviourClass(object);
    return scripting.GetClassForClassID(object.GetClassID());
}
}

AssetBundleRequest::AssetBundleRequest(AssetBundle& bundle, const char* path, ScriptingClassPtr type, bool mainAsset)
    : m_Bundle(&bundle), m_Type(type), m_MainAsset(mainAsset), m_Done(true)
{
    std::pair<AssetBundle::AssetMap::const_iterator, AssetBundle::AssetMap::const_iterator> range =
        bundle.m_Container.equal_range(EngineString(path != nullptr ? path : ""));
    m_Begin = range.first;
    m_End = range.second;
}

void AssetBundleRequest::CollectAssets(AssetBundleRequest& request, std::vector<Object*>& out, bool firstOnly)
{
    out.clear();
    AssetBundle* bundle = request.m_Bundle;
    // The bundle is checked before the stored range is used, because those iterators point into
    // the bundle's container.
    if (!request.IsDone() || bundle == nullptr)
        return;
    if (request.m_MainAsset)
    {
        // The requested type isn't checked here, and a null main asset still makes a list of one
        // element.
        out.push_back(request.m_Bundle->m_MainAsset.asset.Dereference());
        return;
    }
    for (AssetBundle::AssetMap::const_iterator entry = request.m_Begin; entry != request.m_End; ++entry)
    {
        Object* asset = entry->second.asset.Dereference();
        if (asset == nullptr || !GetScriptingSeam().IsSubclassOf(ScriptClassOf(*asset), request.m_Type))
            continue;
        out.push_back(asset);
        if (firstOnly)
            return;
    }
}

Object* AssetBundleRequest::GetAsset(AssetBundleRequest& request)
{
    std::vector<Object*> found;
    CollectAssets(request, found, true);
    return found.empty() ? nullptr : found[0];
}

void AssetBundleRequest::GetAllAssets(AssetBundleRequest& request, std::vector<Object*>& out)
{
    CollectAssets(request, out, false);
}
