#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/ScriptingSeam.h"

// The scripting subsystem's classes, until the script runtime builds them.
typedef ObjectPlaceholder<49, NamedObject, "TextAsset"> TextAsset;
typedef ObjectPlaceholder<115, TextAsset, "MonoScript", false, 1> MonoScript;
typedef ObjectPlaceholder<116, GlobalGameManager, "MonoManager"> MonoManager;

class MonoBehaviour : public BehaviourPlaceholder<114, Behaviour, "MonoBehaviour">
{
public:
    explicit MonoBehaviour(MemoryLabel label) : BehaviourPlaceholder(label) {}
    ~MonoBehaviour() override {}
    int IsScriptObject() const override { return 1; }
    // The source's script and a new instance of it, through the scripting
    // seam; safe under the registry lock (no loading).
    void CopyScriptFrom(MonoBehaviour& source) { GetScriptingSeam().CopyScriptFrom(*this, source); }
};
