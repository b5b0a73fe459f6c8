#pragma once

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The legacy animation component, until its subsystem builds it.
typedef BehaviourPlaceholder<111, Behaviour, "Animation"> Animation;
