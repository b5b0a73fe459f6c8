// Hierarchies arrive from files with any father and child links: loops,
// duplicates, children that name another father, fathers that do not list
// their child. After the awake step every query and re-parenting must return
// and stay inside the objects that exist.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

namespace
{
struct Input
{
    const uint8_t* data;
    size_t size;
    uint8_t Next()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

void StartEngine()
{
    GetMemoryManager().ThreadInitialize();
    StartObjectModel();
}

void Destroy(std::vector<GameObject*>& gameObjects, std::vector<Transform*>& transforms)
{
    // Links first, so no destructor follows a pointer to a freed transform.
    for (Transform* t : transforms)
    {
        t->GetChildrenInternal().clear();
        t->SetParentInternal(nullptr);
    }
    for (size_t i = 0; i < gameObjects.size(); ++i)
    {
        gameObjects[i]->GetComponentContainerInternal().clear();
        DeleteObject(transforms[i]);
        DeleteObject(gameObjects[i]);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    if (!started)
    {
        StartEngine();
        started = true;
    }
    Input in = {data, size};
    const size_t count = 1 + in.Next() % 32;
    // The consistency-checking awake repairs duplicate child entries; the
    // plain one (scene loads) trusts them, and a list that names a child k
    // times at every level multiplies every walk by k per level. Duplicates
    // go to the checking awake only.
    const bool checkConsistency = (in.Next() & 1) != 0;
    std::vector<GameObject*> gameObjects;
    std::vector<Transform*> transforms;
    for (size_t i = 0; i < count; ++i)
    {
        GameObject* g = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        int transformClass = (in.Next() & 7) == 0 ? RectTransform::kClassID : Transform::kClassID;
        Transform* t = static_cast<Transform*>(CreateObjectFromClassID(transformClass, 0, kMemBaseObject, kCreateObjectDefault));
        g->SetName((in.Next() & 1) != 0 ? "a" : "b");
        g->SetSelfActiveInternal((in.Next() & 3) != 0);
        g->AddComponentInternal(t);
        t->SetLocalTRSInternal(Vector3f((float)in.Next(), 0, 1), Quaternionf(0, 0, 0, 1),
            Vector3f(1, (float)(in.Next() % 3), 1));
        gameObjects.push_back(g);
        transforms.push_back(t);
    }
    // Arbitrary links, as a damaged file holds them.
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t father = in.Next();
        if (father < 2 * count && father % 2 == 0)
            transforms[i]->SetParentInternal(transforms[(father / 2) % count]);
        const int children = in.Next() % 4;
        for (int c = 0; c < children; ++c)
        {
            Transform* child = transforms[in.Next() % count];
            if (checkConsistency || transforms[i]->FindChild(child) == (size_t)transforms[i]->GetChildrenCount())
                transforms[i]->GetChildrenInternal().push_back(child);
        }
    }

    AwakeFromLoadQueue queue(kMemDynamicArray);
    for (size_t i = 0; i < count; ++i)
    {
        queue.Add(*gameObjects[i]);
        queue.Add(*transforms[i]);
    }
    if (checkConsistency)
        queue.AwakeFromLoad(kDefaultAwakeFromLoad, true);
    else
        queue.AwakeFromLoadSimple();

    while (in.size > 0)
    {
        Transform& t = *transforms[in.Next() % count];
        Transform& other = *transforms[in.Next() % count];
        switch (in.Next() % 8)
        {
            case 0: (void)t.GetPosition(); (void)t.GetRotation(); break;
            case 1: (void)t.GetLocalToWorldMatrix(); (void)t.InverseTransformPoint(Vector3f(1, 2, 3)); break;
            case 2: (void)t.GetRoot(); (void)t.GetDepth(); (void)t.CalculateTransformPath(nullptr); break;
            case 3: (void)t.GetGameObject().IsActiveInHierarchy(); (void)t.FindChildByPath("a/b/..", true); break;
            case 4: t.SetParent(&other, in.Next() & 9); break;
            case 5: t.SetParent(nullptr, in.Next() & 9); break;
            case 6: t.GetGameObject().SetActive((in.Next() & 1) != 0); break;
            case 7: t.SetLocalPosition(Vector3f((float)in.Next(), 1, 2)); (void)t.GetWorldToLocalMatrix(); break;
        }
    }
    Destroy(gameObjects, transforms);
    return 0;
}
