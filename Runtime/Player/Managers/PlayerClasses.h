#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/Managers/TimeManager.h"

// The player core's managers, until the player core builds them.

// The input axes and key states come with the input issue; start-up and the
// quit path already need the quit request it carries.
class InputManager : public ObjectPlaceholder<13, GlobalGameManager, "InputManager">
{
public:
    explicit InputManager(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~InputManager() override {}

    // Set by a script's quit request and by the player's quit; read after
    // each frame. Not stored in the data.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

    bool m_ShouldQuit = false;
};
typedef ObjectPlaceholder<147, GlobalGameManager, "ResourceManager", false, 1> ResourceManager;
typedef ObjectPlaceholder<300, GlobalGameManager, "RuntimeInitializeOnLoadManager"> RuntimeInitializeOnLoadManager;
