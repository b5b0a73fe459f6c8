/*
 * Keeps a sorted table that maps a resource name and class to an instance ID, and resolves the ID
 * to an object on request. Start-up registers the fixed list, sorts it, and only then installs the
 * hooks that let shader code search it. A look-up is a binary search followed by a dereference and
 * a class check. Cleanup runs the other way round: hooks off, objects deleted, table emptied, so
 * that start-up can run again.
 */
#include "Runtime/Player/Managers/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
RuntimeStatic<BuiltinResourceManager> s_BuiltinResources(kMemResource, 16, "", "BuiltinResourceManager");
// Set once the table is built and the hooks are installed, and cleared by cleanup; it keeps the
// list from being registered twice.
bool s_Initialized = false;

struct BuiltinEntry
{
    // Part of the key, because names repeat: "Arial.ttf" is listed under classes 28, 21 and 128.
    int32_t classID;
    // Identifies the object within the resource file; together with the file's path it yields the
    // instance ID.
    int64_t fileID;
    const char* name;
};

// The names are the stored ones, misspelling included.
const BuiltinEntry kBuiltinResources[] = {
    {48, 17, "Internal-ErrorShader.shader"}, {48, 62, "Camera-DepthNormalTexture.shader"},
    {48, 63, "Internal-DeferredShading.shader"}, {48, 64, "Internal-PrePassCollectShadows.shader"}, {48, 65, "Internal-CombineDepthNormals.shader"},
    {48, 66, "Internal-BlitCopy.shader"}, {48, 67, "Internal-PrePassLighting.shader"},
    {48, 68, "Internal-Clear.shader"}, {48, 69, "Internal-Colored.shader"},
    {48, 70, "Internal-SplashShadowCaster.shader"}, {48, 71, "Internal-SplashShadowBlur.shader"},
    {48, 72, "Internal-SplashShadowReceiver.shader"}, {48, 73, "Internal-SplashShadowReceiverSimple.shader"},
    {48, 102, "Internal-Flare.shader"}, {48, 105, "Internal-Halo.shader"}, {48, 9000, "Internal-GUITextureClip.shader"},
    {48, 9001, "Internal-GUITextureClipText.shader"}, {48, 9002, "Internal-GUITexture.shader"},
    {48, 9003, "Internal-GUITextureBlit.shader"}, {48, 10101, "Font.shader"}, {48, 10753, "Sprites-Default.shader"},
    {28, 10001, "Soft.psd"}, {28, 10103, "Arial.ttf"}, {28, 10401, "EscToExit_back.png"}, {28, 10402, "EscToExit_text.png"},
    {28, 11001, "GameSkin/box.png"}, {28, 11002, "GameSkin/button active.png"}, {28, 11003, "GameSkin/button hover.png"},
    {28, 11004, "GameSkin/button on hover.png"}, {28, 11005, "GameSkin/button on.png"}, {28, 11006, "GameSkin/button.png"},
    {28, 11007, "GameSkin/horizontal scrollbar thumb.png"}, {28, 11008, "GameSkin/horizontal scrollbar.png"},
    {28, 11009, "GameSkin/horizontalslider.png"}, {28, 11010, "GameSkin/slider thumb active.png"},
    {28, 11011, "GameSkin/slider thumb.png"}, {28, 11012, "GameSkin/slidert humb hover.png"},
    {28, 11013, "GameSkin/toggle active.png"}, {28, 11014, "GameSkin/toggle hover.png"},
    {28, 11015, "GameSkin/toggle on hover.png"}, {28, 11016, "GameSkin/toggle on.png"},
    {28, 11017, "GameSkin/toggle on active.png"}, {28, 11018, "GameSkin/toggle.png"},
    {28, 11019, "GameSkin/vertical scrollbar thumb.png"}, {28, 11020, "GameSkin/vertical scrollbar.png"},
    {28, 11021, "GameSkin/verticalslider.png"}, {28, 11022, "GameSkin/window on.png"}, {28, 11023, "GameSkin/window.png"},
    {28, 11024, "GameSkin/textfield.png"}, {28, 11025, "GameSkin/textfield on.png"},
    {28, 11026, "GameSkin/textfield hover.png"}, {21, 10100, "Arial.ttf"}, {21, 10754, "Sprites-Default.mat"},
    {128, 10102, "Arial.ttf"}, {43, 10200, "Sphere.fbx"}, {43, 10202, "Cube.fbx"}, {43, 10203, "Cylinder.fbx"},
    {43, 10204, "Plane.fbx"}, {43, 10205, "Capsule.fbx"}, {43, 10206, "New-Cylinder.fbx"}, {43, 10207, "New-Sphere.fbx"},
    {43, 10208, "New-Capsule.fbx"}, {43, 10209, "New-Plane.fbx"}, {43, 10210, "Quad.fbx"}, {43, 10211, "icosphere.fbx"},
    {43, 10212, "icosahedron.fbx"}, {43, 10213, "pyramid.fbx"}, {114, 11000, "GameSkin/GameSkin.guiskin"},
    {115, 11998, "DeveloperConsole"}, {115, 11999, "UserAuthorizationDialog"}, {115, 12001, "GUISkin"},
    // The reflection probes' cube blend, blur and copy, and the deferred reflections, ours.
    {48, 12100, "Internal-CubeBlend.shader"}, {48, 12101, "Internal-CubeBlur.shader"},
    {48, 12102, "Internal-CubeCopy.shader"}, {48, 12103, "Internal-DeferredReflections.shader"}};

Object* GetBuiltinShaderResource(int classID, const char* name)
{
    return GetBuiltinResourceManager().GetResource(classID, name);
}

// Shader assets find the error and clear shaders among the built-in resources.
const ShaderAssetHooks kShaderAssetHooks = {&GetBuiltinShaderResource, &Material::RefreshAllForShaderChange};

// Orders by name first and by class ID among equal names, so the three "Arial.ttf" entries stand
// as 21, 28, 128. The sort and the search both use this function; if their orders differed, the
// binary search would miss entries.
bool ResourceLess(const BuiltinResourceManager::Resource& resource, const char* name, int32_t classID)
{
    const int order = std::strcmp(resource.name, name);
    return order < 0 || (order == 0 && resource.classID < classID);
}
}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    // Set before the loop, since RegisterResource builds each instance ID from this path.
    m_ResourceFile = kResourceFile;
    for (const BuiltinEntry& entry : kBuiltinResources)
        RegisterResource(entry.classID, entry.fileID, entry.name);
    // FindResource searches by lower bound, so an entry registered after this sort would need
    // another sort before it could be found reliably.
    std::sort(m_Resources.begin(), m_Resources.end(),
        [](const Resource& a, const Resource& b) { return ResourceLess(a, b.name, b.classID); });
}

void BuiltinResourceManager::RegisterResource(int32_t classID, int64_t fileID, const char* name)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    // Without a persistent manager the entry gets ID 0, which FindResource callers can't tell from
    // a missing entry.
    const int32_t instanceID =
        persistent != nullptr ? persistent->GetInstanceIDFromPathAndFileID(m_ResourceFile.c_str(), fileID) : 0;
    // Only the name's pointer is kept, so the string must live as long as the table; the literals
    // in the built-in list do.
    m_Resources.push_back(Resource{name, classID, fileID, instanceID});
}

int32_t BuiltinResourceManager::FindResource(int32_t classID, const char* name) const
{
    if (name == nullptr)
        return 0;
    // This finds the first entry that is not less than the key, which need not be a match. Asking
    // for "Arial.ttf" with class 43 lands on the class 128 entry, and the test below turns it
    // down.
    Resources::const_iterator found = std::lower_bound(m_Resources.begin(), m_Resources.end(), name,
        [classID](const Resource& resource, const char* key) { return ResourceLess(resource, key, classID); });
    if (found == m_Resources.end() || found->classID != classID || std::strcmp(found->name, name) != 0)
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceManager::GetResource(int32_t classID, const char* name) const
{
    const int32_t instanceID = FindResource(classID, name);
    Object* object = instanceID != 0 ? PPtr<Object>::FromInstanceID(instanceID).Dereference() : nullptr;
    // The object's real class is checked against the class asked for, because callers may cast the
    // result on the strength of that class.
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), classID))
        return object;
    // A null name, an unknown entry, an object that did not load and one of the wrong class all
    // end here.
    LogError(FormatString("The resource %s could not be loaded from the resource file!", name != nullptr ? name : ""));
    return nullptr;
}

void BuiltinResourceManager::UnloadAll()
{
    for (const Resource& resource : m_Resources)
    {
        // Looks the pointer up by ID instead of dereferencing a PPtr, so that nothing is loaded
        // just to be deleted.
        if (Object* object = Object::IDToPointer(resource.instanceID))
            DeleteObject(object);
    }
    // Registering appends, so a table left filled would hold each entry twice after the next
    // start-up.
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Creation is requested on each access, so callers need no set-up step of their own before the
    // first one.
    s_BuiltinResources.Create();
    return *s_BuiltinResources.Get();
}

static void InstallShaderAssetHooks(bool install)
{
    SetShaderAssetHooks(install ? &kShaderAssetHooks : nullptr);
}

void InitializeBuiltinResources()
{
    if (s_Initialized)
        return;
    // The table comes before the hooks, since a shader look-up through them searches it at once.
    GetBuiltinResourceManager().RegisterBuiltinResources();
    InstallShaderAssetHooks(true);
    s_Initialized = true;
}

bool AreBuiltinResourcesInitialized()
{
    return s_Initialized;
}

void CleanupBuiltinResourceTable()
{
    // Hooks go first, so that shader code can't ask for a built-in resource while the objects are
    // being deleted.
    InstallShaderAssetHooks(false);
    GetBuiltinResourceManager().UnloadAll();
    s_Initialized = false;
}
