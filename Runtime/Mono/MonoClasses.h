#pragma once

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The scripting subsystem's classes; the script component stays a
// placeholder until the script runtime builds it.
class MonoBehaviour : public BehaviourPlaceholder<114, Behaviour, "MonoBehaviour">
{
public:
    explicit MonoBehaviour(MemoryLabel label) : BehaviourPlaceholder(label) {}
    ~MonoBehaviour() override {}
    int IsScriptObject() const override { return 1; }
};
