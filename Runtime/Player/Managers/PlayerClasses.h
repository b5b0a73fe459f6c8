#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Player/Managers/TimeManager.h"

// The player core's managers. The runtime-initialise-on-load manager calls
// script methods, so it lives with scripting (Runtime/Mono).
