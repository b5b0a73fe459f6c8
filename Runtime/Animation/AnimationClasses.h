#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The animation-clip subsystem's classes, until it builds them.
typedef ObjectPlaceholder<207, NamedObject, "Motion", true> Motion;
typedef ObjectPlaceholder<74, Motion, "AnimationClip"> AnimationClip;
typedef BehaviourPlaceholder<111, Behaviour, "Animation"> Animation;
