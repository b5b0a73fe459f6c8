#pragma once

#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The render loop's classes, until it builds them.
typedef ObjectPlaceholder<20, Behaviour, "Camera"> Camera;
typedef ObjectPlaceholder<92, Behaviour, "GUILayer"> GUILayer;
typedef ObjectPlaceholder<133, Behaviour, "GUIElement", true> GUIElement;
typedef ObjectPlaceholder<131, GUIElement, "GUITexture"> GUITexture;
