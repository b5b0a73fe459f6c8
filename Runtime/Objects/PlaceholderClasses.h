#pragma once

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectPlaceholder.h"

// Classes of the object model and of persistence that later work fills in.
typedef ObjectPlaceholder<2, EditorExtension, "Component"> Component;
typedef ObjectPlaceholder<4, Component, "Transform"> Transform;
typedef ObjectPlaceholder<150, NamedObject, "PreloadData", false, 1> PreloadData;
typedef ObjectPlaceholder<224, Transform, "RectTransform"> RectTransform;

// Its cleanup already owns the message registry's teardown.
class GameObject : public ObjectPlaceholder<1, EditorExtension, "GameObject">
{
public:
    explicit GameObject(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~GameObject() override {}
    static void CleanupClass();
};
