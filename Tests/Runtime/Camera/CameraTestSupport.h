/*
 * Builds cameras and render textures for tests and destroys them at tear-down. Each object made is
 * recorded in a list, and TearDown works through the lists and then resets the render manager for
 * the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

// Reset gives the new object its default values, so callers set their own only after this returns.
template<class T>
T* NewCameraTestObject()
{
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// Cameras on game objects of their own, destroyed with the fixture; and
// render textures of a given size to target.
class CameraFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Kemra::GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject, false);
        for (RenderTexture* texture : m_Textures)
            DestroyObjectImmediate(texture, false);
        // A test may leave the rendering flag set or camera changes pending; clearing the one and
        // applying the other keeps both out of the next test.
        GetRenderManager().SetRendering(false);
        GetRenderManager().ApplyPendingCameraChanges();
    }

    Camera& MakeCamera(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), float depth = 0.0f)
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        // The fixture owns the object from here, so a test must not destroy it itself.
        m_Made.push_back(gameObject);
        gameObject->GetTransformComponent()->SetPosition(position);
        Camera* camera = NewCameraTestObject<Camera>();
        camera->SetDepth(depth);
        // The depth is set before this call, so the camera already has it when it awakes.
        gameObject->AddComponentAndAwake(camera);
        return *camera;
    }

    RenderTexture& MakeTexture(int width, int height)
    {
        RenderTexture* texture = NewCameraTestObject<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Textures.push_back(texture);
        return *texture;
    }

    std::vector<Kemra::GameObject*> m_Made;
    std::vector<RenderTexture*> m_Textures;
};
