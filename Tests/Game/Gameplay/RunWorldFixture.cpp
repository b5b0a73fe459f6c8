/*
 * Sets up a small world for run tests, with a run controller, an audio controller, section pieces
 * and, on request, a player with two costumes, and takes it down again. SetUp notes which game
 * objects and materials exist, and TearDown destroys those that have appeared since. What the
 * helpers make is also registered with Own as it is created. The engine's screen and resource
 * managers are created only if there are none yet. NewPlayer needs the run from SetUp, as it
 * attaches the player to it.
 */
#include "Tests/Game/Gameplay/RunWorldFixture.h"

#include <algorithm>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ScreenBase.h"
#include "Runtime/Core/RandomState.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

namespace gameplay
{
namespace
{
// These statics outlive a test and would point at objects already destroyed, so they are cleared
// both before and after one. The time scale is among them because a test may have frozen time.
void ClearRunInstances()
{
    RunController::Instance = nullptr;
    PlayerCharacter::Instance = nullptr;
    AudioController::Instance = nullptr;
    AudioHelper::Instance = nullptr;
    ScreenBase::heldScreen = nullptr;
    HudScreen::Instance = nullptr;
    FrameTime::timeScale = 1.0f;
}
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object)
{
    return static_cast<KemraEngine::Transform*>(object->get_transform());
}

namespace
{
// The result has to be in ascending order, since DestroyMadeSince looks IDs up in it by binary
// search.
InstanceIDArray IDsOf(int classID)
{
    InstanceIDArray ids;
    ::Object::FindInstanceIDsOfClass(classID, ids, true);
    return ids;
}

// Destroys what the test made of the class and left behind: costume copies,
// and the instance materials renderers make for scripts, which only an
// unload or the scene's end would take.
void DestroyMadeSince(int classID, const InstanceIDArray& before)
{
    const InstanceIDArray now = IDsOf(classID);
    for (auto it = now.rbegin(); it != now.rend(); ++it)
    {
        if (std::binary_search(before.begin(), before.end(), *it))
            continue;
        // Destroying one object can take others with it, such as the children of a game object, so
        // an ID from the list may no longer lead to anything.
        if (::Object* object = ::Object::IDToPointer(*it))
            DestroyObjectImmediate(object, false);
    }
}
}

void RunWorldTest::SetUp()
{
    // An unload an earlier test asked for must not run inside this one's
    // frames (it would take this test's unreferenced objects with it).
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->WaitForAllAsyncOperationsToComplete();
    GameplayTest::SetUp();
    ClearRunInstances();
    // A fixed seed makes random draws repeat from run to run, whichever tests came before.
    GetGlobalRandom()->SetSeed(11);
    // The run camera maps taps and targets through the screen.
    if (GetScreenManagerPtr() == nullptr)
        InitScreenManager();
    // m_Resources is set only when the manager is made here; TearDown uses that to leave a manager
    // it did not create in place.
    if (GetResourceManager() == nullptr)
    {
        m_Resources = static_cast<ResourceManager*>(
            CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kResourceManager, m_Resources);
    }
    m_Pieces.SetUp([this](const char* name, KemraEngine::GameObject* parent) { return MakeObject(name, parent); });
    // The run's state only: its loop stays off, the player steps on its own.
    m_Run = MakeWith<RunController>("Run");
    m_Run->set_enabled(false);
    m_Run->maxCharges = 3;
    m_Audio = MakeWith<AudioController>("Audio");
    m_Run->audio = m_Audio;
    // Noted after the run and audio objects are made, so that those are not taken for leftovers.
    // They are still there when TearDown compares.
    m_MaterialsBefore = IDsOf(::Material::kClassID);
    m_GameObjectsBefore = IDsOf(Kemra::GameObject::kClassID);
    // The time manager's first frame after its reset: 0.02 s.
    RunFrames(1);
}

void RunWorldTest::TearDown()
{
    m_Run = nullptr;
    m_Audio = nullptr;
    m_ShieldMaterial = nullptr;
    m_Pieces.TearDown();
    // The container refers to the costumes, so it is emptied before they are destroyed; otherwise
    // its paths would lead to dead objects in the next test.
    if (ResourceManager* resources = GetResourceManager())
        resources->GetContainer().clear();
    // Game objects go before materials, so that no renderer is left holding a material that has
    // been destroyed.
    DestroyMadeSince(Kemra::GameObject::kClassID, m_GameObjectsBefore);
    DestroyMadeSince(::Material::kClassID, m_MaterialsBefore);
    GameplayTest::TearDown();
    if (m_Resources != nullptr)
    {
        // The context lets go of the manager before it is deleted, so a lookup cannot return a
        // deleted one.
        SetManagerInContext(kResourceManager, nullptr);
        DeleteObject(m_Resources);
        m_Resources = nullptr;
    }
    ClearRunInstances();
}

// The object is registered for clean-up before anything else is done with it. A null parent leaves
// it at the top level.
KemraEngine::GameObject* RunWorldTest::MakeObject(const char* name, KemraEngine::GameObject* parent)
{
    KemraEngine::GameObject* made = KemraEngine::GameObject::New(covane::StringNew(name));
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(made)));
    if (parent != nullptr)
        TransformOf(made)->set_parent(TransformOf(parent));
    return made;
}

KemraEngine::Material* RunWorldTest::NewMaterial()
{
    ::Object* material = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Own(*material);
    return static_cast<KemraEngine::Material*>(ScriptingObjectFromNative(material));
}

void RunWorldTest::AddResource(const char* path, KemraEngine::Object* object)
{
    SectionPieces::AddResource(path, object);
}

// Builds the costumes first and the player last, because the player finds its costumes by path.
// Each of the two costumes has two parts with two materials, eight in all, and none is shared, so
// a change to one cannot show on another.
PlayerCharacter* RunWorldTest::NewPlayer()
{
    static const char* const kCostumes[] = {"First", "Second"};
    KemraEngine::GameObject* holder = MakeObject("Costumes");
    for (const char* name : kCostumes)
    {
        KemraEngine::GameObject* costume = MakeObject(name, holder);
        for (const char* part : {"Body", "Head"})
        {
            KemraEngine::GameObject* piece = MakeObject(part, costume);
            auto* renderer = Add<KemraEngine::MeshRenderer>(piece);
            covane::Array* materials = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), 2);
            covane::ArraySetObject(materials, 0, NewMaterial());
            covane::ArraySetObject(materials, 1, NewMaterial());
            renderer->set_sharedMaterials(materials);
        }
        // The path must match the one put in costumeResourceNames below, for example
        // "Costumes/First".
        AddResource((std::string("Costumes/") + name).c_str(), costume);
    }
    m_ShieldMaterial = NewMaterial();

    KemraEngine::GameObject* object = MakeObject("Player");
    // Kept inactive while the component is added, so that its waking code waits until the costume
    // names and the shield material are in place.
    object->set_active(false);
    auto* player = Add<PlayerCharacter>(object);
    for (const char* name : kCostumes)
    {
        covane::String* path = covane::StringNew((std::string("Costumes/") + name).c_str());
        covane::ListAdd(player->costumeResourceNames, &path);
    }
    player->shieldMaterial = m_ShieldMaterial;
    object->set_active(true);
    m_Run->player = player;
    // Its start message (the state reset) runs in this frame.
    RunFrames(1);
    // Comes after the frame, as the start message resets the state and would undo these settings.
    // The player is then at rest and no longer waiting, ready for a test to move it.
    player->CallResetForRun();
    player->waitingToStart = false;
    player->velocity = KemraEngine::Vector3(0.0f, 0.0f, 0.0f);
    return player;
}
}
