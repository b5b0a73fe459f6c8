#pragma once

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/DirectorPlayer.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
