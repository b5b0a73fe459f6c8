#pragma once

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

// Classes of the object model and of persistence that later work fills in.
