#pragma once

#include "Game/UIKit/UITable.h"

struct StoreItem;
struct UIDraggableCamera;

// The store's scrolling list: a table whose children are the store items of
// the open category, scrolled by dragging `dragCamera`; the list panel clips
// to that camera's view every frame.
struct StoreItemList : UITable
{
    static constexpr const char* kScriptTypeName = "StoreItemList";
    // Row names: the prefix, the row's number from 1 on three digits, the type's name.
    static constexpr const char* kRowPrefix = "Item";

    KemraEngine::Ref<UIDraggableCamera> dragCamera;

    // Adds a row per type from `prefab` (types System.Int32[]); stops at the
    // first type the list already holds.
    void AddItems(covane::Array* types, KemraEngine::GameObject* prefab);
    void RemoveItems(covane::Array* types);
    bool Contains(int32_t type);
    StoreItem* GetSelectedItem();
    void SelectItem(int32_t type);
    void LateUpdate();
    void Clear();

    // The first store item among the active descendants of `type`, or null.
    StoreItem* FindItem(int32_t type);
};

// A table of the store's categories; no behaviour of its own.
struct CategorizedStoreGUI : UITable
{
    static constexpr const char* kScriptTypeName = "CategorizedStoreGUI";
};
