#include "Runtime/Objects/RuntimeSceneManager.h"

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/Transform.h"

namespace
{
RuntimeStatic<RuntimeSceneManager> s_RuntimeSceneManager(kMemBaseObject, 16, "Scenes", "RuntimeSceneManager");
RuntimeSceneManager* s_MarkedManager = nullptr;

void MarkLevelManagers(GenericSlowGarbageCollector& collector)
{
    if (s_MarkedManager == nullptr)
        return;
    for (size_t i = 0; i < s_MarkedManager->GetSceneCount(); ++i)
    {
        const KemraScene& scene = *s_MarkedManager->GetSceneAt(i);
        for (int slot = 0; slot < KemraScene::kLevelManagerCount; ++slot)
            collector.MarkInstanceID(scene.GetLevelManagerInstanceID(slot));
    }
}
}

KemraScene::~KemraScene()
{
    while (m_RootHead != nullptr)
        UnlinkSceneRootNode(*m_RootHead->owner);
}

void KemraScene::LinkRoot(Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    if (node.IsLinked())
        return;
    node.owner = &transform;
    node.next = m_RootHead;
    if (m_RootHead != nullptr)
        m_RootHead->prevNext = &node.next;
    node.prevNext = &m_RootHead;
    m_RootHead = &node;
    transform.SetSceneInternal(this);
}

size_t KemraScene::CountRoots() const
{
    size_t count = 0;
    for (const SceneRootNode* node = m_RootHead; node != nullptr; node = node->next)
        ++count;
    return count;
}

void UnlinkSceneRootNode(Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    if (!node.IsLinked())
        return;
    *node.prevNext = node.next;
    if (node.next != nullptr)
        node.next->prevNext = node.prevNext;
    node.next = nullptr;
    node.prevNext = nullptr;
    transform.SetSceneInternal(nullptr);
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemBaseObject), m_Loading(kMemBaseObject), m_ActiveScene(nullptr), m_NextHandle(1)
{
    if (s_MarkedManager == nullptr)
    {
        s_MarkedManager = this;
        GlobalCallbacks::Get().unloadUnusedAssetsCollect.Register(&MarkLevelManagers);
    }
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    if (s_MarkedManager == this)
    {
        GlobalCallbacks::Get().unloadUnusedAssetsCollect.Unregister(&MarkLevelManagers);
        s_MarkedManager = nullptr;
    }
    for (KemraScene* scene : m_Scenes)
        KEMRA_DELETE(scene, kMemBaseObject);
}

KemraScene* RuntimeSceneManager::CreateScene()
{
    KemraScene* scene = KEMRA_NEW(KemraScene, kMemBaseObject)(m_NextHandle++);
    m_Scenes.push_back(scene);
    return scene;
}

bool RuntimeSceneManager::RemoveScene(KemraScene* scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] != scene)
            continue;
        for (size_t j = i + 1; j < m_Scenes.size(); ++j)
            m_Scenes[j - 1] = m_Scenes[j];
        m_Scenes.pop_back();
        for (size_t j = 0; j < m_Loading.size();)
        {
            if (m_Loading[j] == scene)
            {
                for (size_t k = j + 1; k < m_Loading.size(); ++k)
                    m_Loading[k - 1] = m_Loading[k];
                m_Loading.pop_back();
            }
            else
                ++j;
        }
        if (m_ActiveScene == scene)
            m_ActiveScene = nullptr;
        KEMRA_DELETE(scene, kMemBaseObject);
        return true;
    }
    return false;
}

void RuntimeSceneManager::AddScene(KemraScene* scene)
{
    if (scene != nullptr)
        scene->SetState(KemraScene::kLoading);
    m_Loading.push_back(scene);
}

void RuntimeSceneManager::PopLoadingScene()
{
    if (m_Loading.empty())
        return;
    KemraScene* scene = m_Loading.back();
    m_Loading.pop_back();
    if (scene == nullptr)
        return;
    scene->SetState(KemraScene::kLoaded);
    if (m_ActiveScene == nullptr)
        m_ActiveScene = scene;
}

KemraScene* RuntimeSceneManager::GetSceneForNewRoots() const
{
    if (!m_Loading.empty() && m_Loading[m_Loading.size() - 1] != nullptr)
        return m_Loading[m_Loading.size() - 1];
    return m_ActiveScene;
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    // Fixtures that skip the runtime initialise table still get a manager.
    s_RuntimeSceneManager.Create();
    return *s_RuntimeSceneManager.Get();
}
