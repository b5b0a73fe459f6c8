#pragma once

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/ScriptingSeam.h"

// The script component, in the least form the object model needs until the
// script-components work builds it: its script asset, the destroying flag that
// destruction reads, and the pre-unload step of the unused-asset collector.
class MonoBehaviour : public BehaviourPlaceholder<114, Behaviour, "MonoBehaviour">
{
public:
    explicit MonoBehaviour(MemoryLabel label) : BehaviourPlaceholder(label), m_IsDestroying(false) {}
    ~MonoBehaviour() override {}
    int IsScriptObject() const override { return 1; }

    // The flag goes up on entry, so that the script's destroy handler cannot
    // destroy the behaviour again; a second entry does nothing.
    void WillDestroyComponent() override
    {
        if (m_IsDestroying)
        {
            LogString("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", 0,
                __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return;
        }
        m_IsDestroying = true;
    }
    bool IsDestroying() const { return m_IsDestroying; }

    // Runs before the collector unloads an unreachable behaviour; a behaviour
    // without a script instance has no script callbacks to run. True when it
    // has a game object.
    bool PrepareForUnload() { return GetGameObjectPtr() != nullptr; }

    // The source's script and a new instance of it (the instance through the
    // scripting seam). Safe under the registry lock: nothing is loaded.
    void CopyScriptFrom(MonoBehaviour& source)
    {
        m_Script = source.m_Script;
        GetScriptingSeam().CopyScriptFrom(*this, source);
    }

    // The behaviour's script asset (a MonoScript), by instance ID.
    PPtr<Object> m_Script;

private:
    bool m_IsDestroying;
};
