#include "Tests/Game/Gameplay/GameplayFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Tests/Game/Gameplay/PoolReset.h"
#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/RunController.h"
#include "Game/UIKit/Localization.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/InputManager.h"

namespace scriptloop
{
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "Game.dll";
}

namespace gameplay
{
void GameplayTest::SetUp()
{
    char pattern[] = "/tmp/kemra-gameplay-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_Root = pattern;
    std::filesystem::create_directories(Documents());
    setenv("KEMRA_APP_ROOT", m_Root.c_str(), 1);
    ScriptPlayerLoopFixture::SetUp();
    profile::SetFileWriteLayer(nullptr);
}

void GameplayTest::TearDown()
{
    profile::SetFileWriteLayer(nullptr);
    // A localisation made on demand survives scene loads: it goes with the test.
    if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
        KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
    Localization::s_Instance = nullptr;
    DestroyPools();
    ScriptPlayerLoopFixture::TearDown();
    ProfileStore::Instance = nullptr;
    RunController::Instance = nullptr;
    PlayerCharacter::Instance = nullptr;
    unsetenv("KEMRA_APP_ROOT");
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
}

ProfileStore* GameplayTest::NewStore()
{
    ::MonoBehaviour& native = AddScript(NewGameObject("Profile"), "ProfileStore");
    return static_cast<ProfileStore*>(native.GetInstance());
}

ProfileStore* GameplayTest::StartedStore()
{
    ProfileStore* store = NewStore();
    store->Start();
    return store;
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

ScopedInputManager::ScopedInputManager() : m_Input(GetInputManagerPtr())
{
    if (m_Input != nullptr)
        return;
    m_Made = static_cast<::InputManager*>(
        CreateObjectFromClassID(::InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kInputManager, m_Made);
    m_Input = m_Made;
}

ScopedInputManager::~ScopedInputManager()
{
    if (m_Made == nullptr)
        return;
    SetManagerInContext(kInputManager, nullptr);
    DeleteObject(m_Made);
}
}
