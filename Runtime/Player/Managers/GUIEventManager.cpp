/*
 * Keeps pending GUI events in a deque that producers append to and the GUI reads by index or by
 * display. An event carries its own heap copy of its command name, so the copy operations and the
 * destructor keep one owner per string while events enter and leave the deque. GetGUIEventManager
 * calls Create on the shared queue before handing it out.
 */
#include "Runtime/Player/Managers/GUIEventManager.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeStatic.h"

namespace
{
RuntimeStatic<GUIEventManager> s_GUIEventManager(kMemInput, 16, "", "GUIEventManager", kRuntimeStaticCreateOnInitialize, 0);

char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The size includes the terminating zero, so "Copy" takes 5 bytes.
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KEMRA_MALLOC(kMemInput, size));
    std::memcpy(copy, name, size);
    return copy;
}
}

GUIEvent::GUIEvent(const GUIEvent& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button),
      modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount), character(other.character),
      keyCode(other.keyCode), displayIndex(other.displayIndex), commandName(CopyName(other.commandName))
{
}

GUIEvent& GUIEvent::operator=(const GUIEvent& other)
{
    if (this == &other)
        return *this;
    SetCommandName(other.commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    return *this;
}

GUIEvent::~GUIEvent()
{
    KEMRA_FREE(kMemInput, commandName);
}

void GUIEvent::SetCommandName(const char* name)
{
    // The copy is made before the old string is freed, so `name` may point into this event's own
    // command name.
    char* copy = CopyName(name);
    KEMRA_FREE(kMemInput, commandName);
    commandName = copy;
}

void GUIEventManager::QueueEvent(const GUIEvent& event)
{
    if (event.type == GUIEvent::kIgnore || event.type == GUIEvent::kNeverQueued)
        return;
    m_Events.push_back(event);
}

void GUIEventManager::RemoveEvent(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + (std::ptrdiff_t)index);
}

const GUIEvent* GUIEventManager::FindEvent(int display) const
{
    // Counts down because the newest event has the highest index; testing before the decrement
    // lets the unsigned index stop after 0.
    for (size_t i = m_Events.size(); i-- > 0;)
    {
        if (m_Events[i].displayIndex == display)
            return &m_Events[i];
    }
    return nullptr;
}

GUIEventManager& GetGUIEventManager()
{
    // Fixtures that skip the runtime initialise table still get a queue.
    s_GUIEventManager.Create();
    return *s_GUIEventManager.Get();
}
