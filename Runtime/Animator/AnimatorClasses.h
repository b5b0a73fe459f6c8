#pragma once

#include "Runtime/Animator/DirectorPlayer.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The animator subsystem's classes; the Animator stands in until it is built.
typedef BehaviourPlaceholder<95, DirectorPlayer, "Animator"> Animator;
