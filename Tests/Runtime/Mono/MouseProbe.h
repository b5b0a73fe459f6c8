#pragma once

#include <string>

#include "ScriptAPI/core/Behaviours.h"
#include "Tests/Support/MouseMessageProbe.h"

// A script component of "KemraTests.dll" that notes every mouse message its
// game object gets and, at each LateUpdate with any, logs them in order as
// "MouseProbe: <message> <message> ...".
namespace kemratests
{
struct MouseProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.MouseProbe";

    KEMRA_MOUSE_MESSAGE_MEMBERS
    void LateUpdate();

private:
    static std::string& Frame();
    static void Note(const char* message);
};
}
