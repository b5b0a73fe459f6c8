#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The lighting subsystem's classes, until it builds them.
typedef ObjectPlaceholder<104, LevelGameManager, "RenderSettings"> RenderSettings;
typedef ObjectPlaceholder<108, Behaviour, "Light"> Light;
typedef ObjectPlaceholder<124, Behaviour, "FlareLayer"> FlareLayer;
typedef ObjectPlaceholder<157, LevelGameManager, "LightmapSettings"> LightmapSettings;
