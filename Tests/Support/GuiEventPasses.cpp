/*
 * Drives the GUI module for scripted input: Send queues an event and processes it in the same
 * call, so nothing waits for a later frame.
 */
#include "Tests/Support/GuiEventPasses.h"

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/Managers/GUIEventManager.h"

namespace guipasses
{
void Start()
{
    CreateIMGUIModule();
}

void Stop()
{
    DestroyIMGUIModule();
}

void Send(int type, float x, float y)
{
    GUIEvent event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    GetGUIEventManager().QueueEvent(event);
    ProcessQueuedEvents();
}

void Repaint()
{
    RepaintDisplay(0);
}
}
