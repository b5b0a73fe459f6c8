#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Audio.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"

struct UIAtlas;
struct UISprite;
struct UIWidget;

// The widget kit's static tools: the global sound volume and one-shot
// sounds, colour codes inside texts, child creation on the parent's layer,
// widget colliders, activation, layers and pixel snapping, camera lookup by
// layer, broadcasts and safe destruction.
struct UiTools : covane::Object
{
    static constexpr const char* kScriptTypeName = "UiTools";
    // The preference of the global sound volume, shared with the volume slider.
    static constexpr const char* kSoundVolumeKey = "Sound";

    static KemraEngine::AudioListener* listener;
    static bool volumeLoaded;
    static float soundVolume;
    // KemraEngine.Camera[]: every scene camera, filled on demand.
    static covane::Array* cameras;

    // Read from the preferences once; written through on every change.
    static float GetSoundVolume();
    static void SetSoundVolume(float value);
    // Nothing (null) for a missing clip or a volume of 0.01 or less after the
    // global volume; otherwise the listener's source plays the clip once.
    static KemraEngine::AudioSource* PlaySound(KemraEngine::AudioClip* clip, float volume, float pitch);
    static KemraEngine::AudioSource* PlaySoundAtVolume(KemraEngine::AudioClip* clip, float volume)
    {
        return PlaySound(clip, volume, 1.0f);
    }
    static KemraEngine::AudioSource* PlaySoundOnce(KemraEngine::AudioClip* clip) { return PlaySound(clip, 1.0f, 1.0f); }
    // A web request for the URL; what it raises is logged and null answered.
    static covane::Object* OpenURL(covane::String* url);
    static int32_t RandomRange(int32_t min, int32_t max);
    // "\"Root/Parent/Name\"", for log messages.
    static covane::String* GetHierarchy(KemraEngine::GameObject* object);
    static KemraEngine::Color ParseColor(covane::String* text, int32_t offset);
    static covane::String* EncodeColor(KemraEngine::Color color);
    // At a '[': the length of the colour code there (8 "[RRGGBB]", 3 "[-]",
    // else 0; never across a line break), pushing or popping the colour stack
    // (List`1<Color>) when given.
    static int32_t ParseSymbol(covane::String* text, int32_t index, covane::ListObject* colors);
    static covane::String* StripSymbols(covane::String* text);
    // The escaped line breaks of a text made real, as StripSymbols makes them.
    static covane::String* UnescapeLineBreaks(covane::String* text);
    static covane::Array* GetCameras(bool refresh);
    static KemraEngine::Camera* CachedCameraForLayer(int32_t layer);
    static KemraEngine::Camera* CameraForLayer(int32_t layer);
    // A trigger box around the widgets below the object, just in front of them.
    static KemraEngine::BoxCollider* FitWidgetCollider(KemraEngine::GameObject* object);
    static int32_t CalculateNextDepth(KemraEngine::GameObject* object);
    static KemraEngine::GameObject* AddChild(KemraEngine::GameObject* parent);
    static KemraEngine::GameObject* AddChildOf(KemraEngine::GameObject* parent, KemraEngine::GameObject* prefab);
    static void Destroy(KemraEngine::Object* object);
    static void DestroyObject(KemraEngine::Object* object);
    static void Broadcast(covane::String* message);
    static void BroadcastWith(covane::String* message, covane::Object* argument);
    static bool IsChild(KemraEngine::Transform* parent, KemraEngine::Transform* child);
    // Activates or deactivates the object and all its children; a null or
    // destroyed object raises NullReferenceException.
    static void SetActive(KemraEngine::GameObject* target, bool state);
    static void SetLayer(KemraEngine::GameObject* object, int32_t layer);
    static KemraEngine::Vector3 RoundVector(KemraEngine::Vector3 value);
    static void MakePixelPerfect(KemraEngine::Transform* transform);
    // A new sprite widget below the parent showing the atlas's sprite: a
    // sliced one when the record has a border, else a basic one (also for a
    // name the atlas does not hold, which is kept all the same).
    static UISprite* AddSprite(KemraEngine::GameObject* parent, UIAtlas* atlas, covane::String* spriteName);

    // Generic operations.
    // The component's transform, as the engine's transform class.
    static KemraEngine::Transform* OwnTransform(KemraEngine::Component* component)
    {
        return static_cast<KemraEngine::Transform*>(component->get_transform());
    }
    template<class T>
    static T* FindInParents(KemraEngine::GameObject* object)
    {
        if (!KemraEngine::Object::op_Implicit(object))
            return nullptr;
        T* own = object->GetComponent<T>();
        if (KemraEngine::Object::op_Implicit(own))
            return own;
        for (auto* t = static_cast<KemraEngine::Transform*>(object->get_transform())->get_parent();
             KemraEngine::Object::op_Implicit(t); t = t->get_parent())
        {
            T* found = t->GetComponent<T>();
            if (KemraEngine::Object::op_Implicit(found))
                return found;
        }
        return nullptr;
    }
    // The component of type T on `object`, added when it has none.
    template<class T>
    static T* GetOrAddComponent(KemraEngine::GameObject* object)
    {
        T* own = object->GetComponent<T>();
        return KemraEngine::Object::op_Implicit(own) ? own : object->AddComponent<T>();
    }
    template<class T>
    static T* AddChildWith(KemraEngine::GameObject* parent)
    {
        KemraEngine::GameObject* child = AddChild(parent);
        child->set_name(covane::StringNew(T::kScriptTypeName));
        return child->AddComponent<T>();
    }
    template<class T>
    static T* AddWidget(KemraEngine::GameObject* parent)
    {
        const int32_t depth = CalculateNextDepth(parent);
        T* widget = AddChildWith<T>(parent);
        widget->SetDepth(depth);
        auto* transform = static_cast<KemraEngine::Transform*>(widget->get_transform());
        transform->set_localPosition(KemraEngine::Vector3::get_zero());
        transform->set_localRotation(KemraEngine::Quaternion::get_identity());
        transform->set_localScale(KemraEngine::Vector3(100.0f, 100.0f, 1.0f));
        widget->get_gameObject()->set_layer(parent->get_layer());
        return widget;
    }
    template<class T>
    static T* AddChildCollider(KemraEngine::GameObject* parent, covane::String* name, KemraEngine::PhysicMaterial* material,
        int32_t layer)
    {
        KemraEngine::GameObject* child = KemraEngine::GameObject::New(name);
        child->set_layer(layer);
        auto* transform = static_cast<KemraEngine::Transform*>(child->get_transform());
        transform->set_parent(static_cast<KemraEngine::Transform*>(parent->get_transform()));
        transform->set_localPosition(KemraEngine::Vector3::get_zero());
        transform->set_localRotation(KemraEngine::Quaternion::get_identity());
        T* collider = child->AddComponent<T>();
        collider->set_material(material);
        return collider;
    }
};

// Two points of a polygon edge: start x, start y, end x, end y, as native
// code reads them.
struct Segment2D
{
    static constexpr const char* kScriptTypeName = "Segment2D";

    KemraEngine::Vector2 start;
    KemraEngine::Vector2 end;

    static Segment2D Make(float x0, float y0, float x1, float y1) { return Segment2D{{x0, y0}, {x1, y1}}; }
};
static_assert(sizeof(Segment2D) == 16, "four floats in order");
