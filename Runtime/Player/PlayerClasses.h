/*
 * Gathers the player manager headers and names placeholder types for three further managers, told
 * apart by number and name string.
 */
#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TimeManager.h"

// The player core's managers, until the player core builds them.
typedef ObjectPlaceholder<13, GlobalGameManager, "InputManager"> InputManager;
// Sets the two trailing template arguments that the other two leave at their defaults.
typedef ObjectPlaceholder<147, GlobalGameManager, "ResourceManager", false, 1> ResourceManager;
typedef ObjectPlaceholder<300, GlobalGameManager, "RuntimeInitializeOnLoadManager"> RuntimeInitializeOnLoadManager;
