/*
 * Keeps one display manager for the whole process, whose main display holds references to the
 * window and the game view, and passes display list updates to the engine.
 */
#include "Classes/Host/DisplayManager.h"

#include "Classes/Host/KemraView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/MainDisplayEntries.h"

namespace
{
DisplayManager* s_Manager = nullptr;
}

DisplayConnection::~DisplayConnection()
{
    if (m_View != nullptr)
        m_View->Release();
    if (m_Window != nullptr)
        m_Window->Release();
}

void DisplayConnection::CreateWithWindowAndView(UIWindow* window, KemraView* view)
{
    // The new objects are retained before the old ones are released, so passing the same window or
    // view again cannot destroy it in between.
    if (window != nullptr)
        window->Retain();
    if (view != nullptr)
        view->Retain();
    if (m_Window != nullptr)
        m_Window->Release();
    if (m_View != nullptr)
        m_View->Release();
    m_Window = window;
    m_View = view;
}

void DisplayManager::Initialize()
{
    // Kept for the process: the engine asks about displays until the end.
    if (s_Manager == nullptr)
        s_Manager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    Initialize();
    return *s_Manager;
}

void DisplayManager::UpdateDisplayListInKemra()
{
    KemraUpdateDisplayList();
}
