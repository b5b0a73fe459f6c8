#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/Math/Vector2.h"

// One discrete event for the immediate-mode GUI. Copies own their command
// name. Types used: 0 button down, 1 button up, 2 pointer moved, 3 pointer
// dragged, 4 key down, 5 key up, 6 scroll wheel, 7 repaint, 8 layout,
// 11 ignore (a new record), 12 used, 16 (never queued).
struct GUIEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
        kUsed = 12,
        kNeverQueued = 16,
    };

    explicit GUIEvent(int display = 0) : displayIndex(display) {}
    GUIEvent(const GUIEvent& other);
    GUIEvent& operator=(const GUIEvent& other);
    ~GUIEvent();

    // Copies `name` (null clears it).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return commandName; }

    int32_t type = kIgnore;
    Vector2f mousePosition = Vector2f(0.0f, 0.0f);
    Vector2f delta = Vector2f(0.0f, 0.0f);
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;

private:
    char* commandName = nullptr;
};

// The queue between the event producers and the immediate-mode GUI, emptied
// at the end of every frame; index 0 is the oldest event.
// Thread safety: main thread only.
class GUIEventManager
{
public:
    // Copies the event in; types 11 and 16 are not queued.
    void QueueEvent(const GUIEvent& event);
    size_t GetEventCount() const { return m_Events.size(); }
    // `index` below the count.
    const GUIEvent& GetEvent(size_t index) const { return m_Events[index]; }
    GUIEvent& GetEvent(size_t index) { return m_Events[index]; }
    // The others keep their order.
    void RemoveEvent(size_t index);
    // The newest event of that display, or null.
    const GUIEvent* FindEvent(int display) const;
    void Clear() { m_Events.clear(); }

private:
    std::deque<GUIEvent, stl_allocator<GUIEvent, kMemInput>> m_Events;
};

// Exists from the runtime initialise table's run to its clean-up.
GUIEventManager& GetGUIEventManager();
