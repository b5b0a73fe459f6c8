#pragma once

#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Graphics/MaterialFixture.h"

// The material fixture with game objects of its own, destroyed (with their
// components) before the fixture's other objects.
class GameObjectFixture : public MaterialFixture
{
protected:
    void TearDown() override
    {
        for (Kemra::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject, false);
        m_GameObjects.clear();
        MaterialFixture::TearDown();
    }
    Kemra::GameObject& NewGameObject(const char* name = "Shown")
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }

    std::vector<Kemra::GameObject*> m_GameObjects;
};
