#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Player/Managers/TimeManager.h"

// The player core's managers, until the player core builds them.

typedef ObjectPlaceholder<300, GlobalGameManager, "RuntimeInitializeOnLoadManager"> RuntimeInitializeOnLoadManager;
