#pragma once

#include <string>

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that notes every mouse message its
// game object gets and, at each LateUpdate with any, logs them in order as
// "MouseProbe: <message> <message> ...".
namespace kemratests
{
struct MouseProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.MouseProbe";

    void OnMouseEntered() { Note("OnMouseEntered"); }
    void OnMouseOverObject() { Note("OnMouseOverObject"); }
    void OnMouseExited() { Note("OnMouseExited"); }
    void OnMousePressed() { Note("OnMousePressed"); }
    void OnMouseDragged() { Note("OnMouseDragged"); }
    void OnMouseReleased() { Note("OnMouseReleased"); }
    void OnMouseClicked() { Note("OnMouseClicked"); }
    void LateUpdate();

private:
    static std::string& Frame();
    static void Note(const char* message);
};
}
