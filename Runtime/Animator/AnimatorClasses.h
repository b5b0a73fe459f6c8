#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The animator subsystem's classes, until it builds them.
typedef ObjectPlaceholder<320, Behaviour, "DirectorPlayer", true> DirectorPlayer;
typedef BehaviourPlaceholder<95, DirectorPlayer, "Animator"> Animator;
