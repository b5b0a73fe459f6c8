#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The render loop's classes, until it builds them.
typedef BehaviourPlaceholder<92, Behaviour, "GUILayer"> GUILayer;
typedef ObjectPlaceholder<133, Behaviour, "GUIElement", true> GUIElement;
typedef BehaviourPlaceholder<131, GUIElement, "GUITexture"> GUITexture;
