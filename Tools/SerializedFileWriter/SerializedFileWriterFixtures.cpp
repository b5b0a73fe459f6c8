/*
 * Builds small sets of live objects, gives them to WriteSerializedFile and destroys them again.
 * The first function loops over format versions, byte orders and type trees with one small set of
 * test objects, then calls WriteSceneFixtures for a pair of files that refer to each other. In
 * both, a file's name is also its path in the persistent manager, which ties each path ID to an
 * instance ID. The scene pair is written shared assets first and level second, and WriteAndDestroy
 * drops a file's objects and ID mappings once it is written.
 */
#include "Tools/SerializedFileWriter/SerializedFileWriterFixtures.h"

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Version 5 is written with trees only, giving 2 files, and the other seven versions give 4 each,
// so 30 files come before the scene pair. A failed write is remembered and the loops go on, but an
// object that cannot be created ends the function at once.
bool WriteSerializedFileFixtures(const char* dir)
{
    CreateDirectory(dir);
    const uint32_t versions[] = {5, 8, 9, 10, 11, 13, 14, 15};
    bool ok = true;
    for (uint32_t version : versions)
    {
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            for (int trees = 0; trees < 2; ++trees)
            {
                // Without trees a file needs the engine version text, which
                // versions below 7 do not store.
                if (version < 7 && trees == 0)
                    continue;
                // Each combination gets its own name, such as fixture_v8_big_plain.assets, so path
                // IDs 1, 2 and 5 belong to a different file in the manager every time.
                const EngineString name = FormatString("fixture_v%u_%s_%s.assets", version, bigEndian ? "big" : "little",
                    trees ? "trees" : "plain");
                std::vector<SerializedFileWriterObject> objects;
                // The gap after 2 keeps path IDs from matching positions in the object list.
                const int64_t pathIDs[] = {1, 2, 5};
                for (int64_t pathID : pathIDs)
                {
                    SerializedFileTestObject* object =
                        static_cast<SerializedFileTestObject*>(CreateObjectForFile(name.c_str(), SerializedFileTestObject::kClassID, pathID));
                    if (object == nullptr)
                        return false;
                    // Contents follow from the path ID, so a reader can check them: 5 gives value
                    // 500, scale 2.5, the text "object 5" and the numbers 0, 7, 14, 21, 28.
                    object->m_Value = (int32_t)(pathID * 100);
                    object->m_Scale = 0.5f * (float)pathID;
                    object->m_Text = FormatString("object %lld", (long long)pathID);
                    for (int i = 0; i < (int)pathID; ++i)
                        object->m_Numbers.push_back(i * 7);
                    objects.push_back(SerializedFileWriterObject{object, pathID, 0, -1});
                }
                // Object 1 points at object 5, a reference that stays inside the file and leads to
                // a later entry.
                static_cast<SerializedFileTestObject*>(objects[0].object)->m_Reference = PPtr<Object>(objects[2].object);
                SerializedFileWriterOptions options;
                options.version = version;
                options.bigEndian = bigEndian != 0;
                options.typeTrees = trees != 0;
                // Takes local file ID 1, so the external table has an entry although the reference
                // set above stays inside the file.
                options.externals.push_back(FileIdentifier{EngineString("other.assets"), 0, {{0, 0, 0, 0}}});
                const EngineString path = EngineString(dir) + "/" + name;
                // The write stands before the && so that it still runs after an earlier
                // combination has failed.
                ok = WriteSerializedFile(name.c_str(), objects, options, path.c_str()) && ok;
                for (SerializedFileWriterObject& item : objects)
                    DeleteObject(item.object);
            }
        }
    }
    return WriteSceneFixtures(dir) && ok;
}

namespace
{
// Returns null when creation fails. Callers may list the result unchecked, because WriteAndDestroy
// looks for nulls.
SerializedFileTestObject* MakeSceneTestObject(const char* file, int64_t pathID, const char* text)
{
    SerializedFileTestObject* object =
        static_cast<SerializedFileTestObject*>(CreateObjectForFile(file, SerializedFileTestObject::kClassID, pathID));
    if (object != nullptr)
    {
        object->m_Value = (int32_t)pathID;
        object->m_Text = text;
    }
    return object;
}

// Writes the listed objects to dir/name and then deletes them, so the caller's pointers are dead
// after a write, whether it succeeded or not.
bool WriteAndDestroy(const char* dir, const char* name, std::vector<SerializedFileWriterObject>& objects, bool typeTrees)
{
    // The whole list is checked first, so one object that could not be created means no file at
    // all.
    for (const SerializedFileWriterObject& item : objects)
    {
        if (item.object == nullptr)
            return false;
    }
    SerializedFileWriterOptions options;
    options.typeTrees = typeTrees;
    const EngineString path = EngineString(dir) + "/" + name;
    const bool ok = WriteSerializedFile(name, objects, options, path.c_str());
    // Children first: a transform's destruction looks at its father.
    for (size_t i = objects.size(); i-- > 0;)
        DeleteObject(objects[i].object);
    // Writing converts references through these mappings, so they can go only after it.
    GetPersistentManager().RemoveFileMappings(name);
    return ok;
}

// Answers null unless both objects exist, so a caller that gets a game object may use the
// transform as well.
GameObject* MakeGameObject(const char* file, int64_t gameObjectPathID, int64_t transformPathID, const char* name,
    Transform*& transform)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectForFile(file, GameObject::kClassID, gameObjectPathID));
    transform = static_cast<Transform*>(CreateObjectForFile(file, Transform::kClassID, transformPathID));
    if (gameObject == nullptr || transform == nullptr)
        return nullptr;
    gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    return gameObject;
}
}

// The level is attempted even when the shared file failed, and the result is true only if both
// were written.
bool WriteSceneFixtures(const char* dir, const char* levelName, const char* sharedAssetsName)
{
    using namespace SceneFixture;
    CreateDirectory(dir);

    std::vector<SerializedFileWriterObject> shared;
    PreloadData* preload = static_cast<PreloadData*>(CreateObjectForFile(sharedAssetsName, PreloadData::kClassID, kPreloadData));
    SerializedFileTestObject* assetA = MakeSceneTestObject(sharedAssetsName, kSharedAssetA, "shared A");
    SerializedFileTestObject* assetB = MakeSceneTestObject(sharedAssetsName, kSharedAssetB, "shared B");
    // If one is null the list stays empty, and the null entry added below makes WriteAndDestroy
    // refuse the file.
    if (preload != nullptr && assetA != nullptr && assetB != nullptr)
    {
        preload->m_Assets.push_back(PPtr<Object>(assetA));
        preload->m_Assets.push_back(PPtr<Object>(assetB));
        preload->m_Assets.push_back(PPtr<Object>(assetA));
    }
    shared.push_back({preload, kPreloadData, 0, -1});
    shared.push_back({assetA, kSharedAssetA, 0, -1});
    shared.push_back({assetB, kSharedAssetB, 0, -1});
    for (int i = 0; i < kSharedAssetsUnlistedCount; ++i)
    {
        // Runs from 4 to 33, which with the three objects above makes the 33 of
        // kSharedAssetsObjectCount.
        const int64_t pathID = kSharedAssetUnlisted + i;
        shared.push_back({MakeSceneTestObject(sharedAssetsName, pathID, "shared unlisted"), pathID, 0, -1});
    }
    const bool sharedOK = WriteAndDestroy(dir, sharedAssetsName, shared, true);

    std::vector<SerializedFileWriterObject> level;
    Transform* rootTransform = nullptr;
    Transform* childTransform = nullptr;
    GameObject* root = MakeGameObject(levelName, kRootGameObject, kRootTransform, "Root", rootTransform);
    GameObject* child = MakeGameObject(levelName, kChildGameObject, kChildTransform, "Child", childTransform);
    if (root != nullptr && child != nullptr)
        childTransform->SetParent(rootTransform, 0);
    SerializedFileTestObject* sceneObject = MakeSceneTestObject(levelName, kSceneObject, "scene object");
    // Shared asset A was already destroyed by WriteAndDestroy, so the reference is made from the
    // instance ID that the manager gives its path and path ID, with no live object behind it.
    if (sceneObject != nullptr)
        sceneObject->m_Reference = PPtr<Object>::FromInstanceID(
            GetPersistentManager().GetInstanceIDFromPathAndFileID(sharedAssetsName, kSharedAssetA));
    level.push_back({CreateObjectForFile(levelName, Object::StringToClassID("RenderSettings"), kRenderSettings), kRenderSettings, 0, -1});
    level.push_back({CreateObjectForFile(levelName, Object::StringToClassID("QualitySettings"), kGlobalManager), kGlobalManager, 0, -1});
    // The order matters for destruction, which runs from the end of the list: the child's
    // transform must stand after the root's to be deleted before its father.
    level.push_back({root, kRootGameObject, 0, -1});
    level.push_back({rootTransform, kRootTransform, 0, -1});
    level.push_back({child, kChildGameObject, 0, -1});
    level.push_back({childTransform, kChildTransform, 0, -1});
    level.push_back({CreateObjectForFile(levelName, Object::StringToClassID("Texture2D"), kTexture), kTexture, 0, -1});
    level.push_back({sceneObject, kSceneObject, 0, -1});
    // Without type trees, as player data is built: the managers and the texture
    // are still placeholders that describe no fields of their own.
    const bool levelOK = WriteAndDestroy(dir, levelName, level, false);
    // Asking for shared asset A's instance ID mapped the shared file again after WriteAndDestroy
    // had cleared it, so it is cleared a second time.
    GetPersistentManager().RemoveFileMappings(sharedAssetsName);
    return sharedOK && levelOK;
}
