#pragma once

#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

// A chain of `depth` game objects with transforms, top first, each the only
// child of the one before. It is built in short runs hung one under another,
// as every parenting walks up from the new parent and down through the moved
// subtree. With `component`, each level is made with that component too,
// before it is hung: some components walk the hierarchy when added. The
// caller destroys the chain (the top takes the rest with it).
inline std::vector<Kemra::GameObject*> BuildGameObjectChain(int depth, const char* name = "Level",
    const char* component = nullptr)
{
    constexpr int kRun = 256;
    std::vector<Kemra::GameObject*> chain;
    chain.reserve(static_cast<size_t>(depth));
    for (int start = 0; start < depth; start += kRun)
    {
        const size_t runStart = chain.size();
        for (int i = start; i < depth && i < start + kRun; ++i)
        {
            chain.push_back(component != nullptr ? CreateGameObject(name, "Transform", component)
                                                 : CreateGameObjectWithTransform(name));
            if (chain.size() > runStart + 1)
                chain.back()->QueryTransform()->SetParent(chain[chain.size() - 2]->QueryTransform(),
                    kDisableTransformMessage);
        }
        if (runStart > 0)
            chain[runStart]->QueryTransform()->SetParent(chain[runStart - 1]->QueryTransform(), kDisableTransformMessage);
    }
    return chain;
}
