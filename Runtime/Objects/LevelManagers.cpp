/*
 * Gives each scene its own set of level managers and puts them into the global manager slots.
 * LoadFromScene clears the scene's IDs, takes managers from the awake queue and creates those
 * still missing; AssignFromScene later copies the live ones into the context. Index i of a scene
 * stands for slot kSceneSettings + i throughout, and a class ID of -1 means that slot has no class
 * to load or create.
 */
#include "Runtime/Objects/LevelManagers.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"

namespace
{
Object* LiveObject(int32_t instanceID)
{
    // Map only: the managers of a scene are either loaded with it or made here.
    return instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
}

void TakeLoadedManagers(KemraScene& scene, const AwakeFromLoadQueue& loaded)
{
    for (int index = 0; index < KemraScene::kLevelManagerCount; ++index)
    {
        const int classID = GetManagerContext().GetClassID(kSceneSettings + index);
        if (classID == -1)
            continue;
        // The IDs were cleared first, so what the scene holds now came from
        // this list; its objects need not be in the map yet.
        bool taken = false;
        // The scan goes on after a match so that duplicates get reported; the first in bucket
        // order wins.
        for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        {
            for (size_t i = 0; i < loaded.GetItemCount(bucket); ++i)
            {
                const AwakeFromLoadQueue::Item& item = loaded.GetItem(bucket, i);
                if (item.classID != classID)
                    continue;
                if (taken)
                {
                    LogError(FormatString("Multiple managers are loaded of type: %s", Object::ClassIDToName(classID)));
                    continue;
                }
                scene.SetLevelManager(index, item.instanceID);
                taken = true;
            }
        }
    }
}

void CreateMissingManagers(KemraScene& scene)
{
    for (int index = 0; index < KemraScene::kLevelManagerCount; ++index)
    {
        const int classID = GetManagerContext().GetClassID(kSceneSettings + index);
        if (classID == -1 || scene.GetLevelManager(index) != 0)
            continue;
        // Creation can fail, and the scene's ID then stays 0.
        Object* manager = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // Reset comes before AwakeFromLoad, so the object wakes with its default values.
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(Object::ClassIDToName(classID));
        scene.SetLevelManager(index, manager->GetInstanceID());
    }
}
}

void LevelManagers::LoadFromScene(KemraScene& scene, const AwakeFromLoadQueue* loaded)
{
    // An ID left from earlier would make CreateMissingManagers skip that kind.
    for (int index = 0; index < KemraScene::kLevelManagerCount; ++index)
        scene.SetLevelManager(index, 0);
    if (loaded != nullptr)
        TakeLoadedManagers(scene, *loaded);
    CreateMissingManagers(scene);
}

void LevelManagers::AssignFromScene(const KemraScene& scene)
{
    for (int index = 0; index < KemraScene::kLevelManagerCount; ++index)
    {
        // An ID of 0 and an ID whose object is gone both give null here.
        Object* manager = LiveObject(scene.GetLevelManager(index));
        if (manager != nullptr)
            SetManagerInContext(kSceneSettings + index, manager);
    }
}
