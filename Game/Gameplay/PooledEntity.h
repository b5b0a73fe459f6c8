#pragma once

#include "Game/Gameplay/GameEntity.h"

struct PooledEntitySnapshot;

// Pickups and trigger objects taken from the prefab pools: a kind, a value,
// whether it has been taken, where it was placed, and the one-time proximity
// trigger of kinds 8 and 10.
struct PooledEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "PooledEntity";
    static constexpr const char* kPrefabBase = "Pickups/Pickup";
    static constexpr const char* kPrefabSuffix = "Prefab";
    static constexpr float kTriggerRadiusSquared = 2500.0f;
    static constexpr float kEventSpan = 3500.0f;

    int32_t pickupKind;
    int32_t pickupValue;
    bool collected;
    KemraEngine::Vector3 homeLocalPosition;
    bool triggered;
    // The entity's own transform and object, asked once when a section takes
    // it: the frame's pickup scan reads them for every pickup it passes.
    KemraEngine::Ref<KemraEngine::Transform> placedTransform;
    KemraEngine::Ref<KemraEngine::GameObject> placedObject;

    static int32_t spawnCounter;

    void Update();
    static PooledEntity* Spawn(int32_t kind);
    // The prefab's resource path for a kind; an unknown kind logs an error
    // naming it and gives the base prefab.
    static covane::String* PrefabPath(int32_t kind);
    KemraEngine::Transform* PlacedTransform()
    {
        return placedTransform.Get() != nullptr ? placedTransform.Get() : OwnTransform();
    }
    KemraEngine::GameObject* PlacedObject()
    {
        return placedObject.Get() != nullptr ? placedObject.Get() : get_gameObject();
    }
    bool IsPointPickup() { return pickupKind >= 1 && pickupKind <= 3; }
    bool IsKindNine() { return pickupKind == 9; }
    // Prepares a reused instance: a virtual row (the coin's reset overrides it).
    void ResetFlags();
    void CallResetFlags();
    void StoreHomePosition();
    void Release();
    // The pool's notification: the pickup leaves the list of the section it
    // was placed on.
    void OnDespawned() { LeaveSection(); }
    void LeaveSection();

    // The run snapshot's record of this entity.
    PooledEntitySnapshot* CreateSnapshot();
    void SaveState(PooledEntitySnapshot* state);
    // The kind is the prefab's and stays.
    void LoadState(PooledEntitySnapshot* state);
    // The three above are virtual rows; these reach the nearest override.
    PooledEntitySnapshot* CallCreateSnapshot();
    void CallSaveState(PooledEntitySnapshot* state);
    void CallLoadState(PooledEntitySnapshot* state);
};

// A marker transform with a kind, placed in level sections.
struct PlacementMarker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PlacementMarker";

    KemraEngine::Ref<KemraEngine::Transform> markerTransform;
    int32_t markerKind;

    void Construct() { markerKind = 1; }
    void Awake();
    KemraEngine::Transform* GetMarkerTransform() { return markerTransform.Get(); }
    int32_t GetKind() { return markerKind; }
};
