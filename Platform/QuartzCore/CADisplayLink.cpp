/*
 * Keeps the links that were added in one list and offers each display refresh to them. Refresh
 * walks a copy of that list and calls OnRefresh, which counts refreshes up to the link's interval,
 * asks the shared observer, then runs the action. Destroying a link also takes it off the list, so
 * the list holds no destroyed link.
 */
#include "Platform/QuartzCore/CADisplayLink.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<CADisplayLink*>& Links()
{
    static std::vector<CADisplayLink*> s_Links;
    return s_Links;
}
CADisplayLink::TickObserver s_Observer = nullptr;
void* s_ObserverContext = nullptr;
}

CADisplayLink::CADisplayLink(Action action) : m_Action(std::move(action))
{
}

CADisplayLink::~CADisplayLink()
{
    Invalidate();
}

void CADisplayLink::AddToRunLoop(NSRunLoop&)
{
    if (m_Added)
        return;
    m_Added = true;
    m_Refreshes = 0;
    Links().push_back(this);
}

void CADisplayLink::Invalidate()
{
    if (!m_Added)
        return;
    m_Added = false;
    std::vector<CADisplayLink*>& links = Links();
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

void CADisplayLink::OnRefresh()
{
    if (m_Paused)
        return;
    // With an interval of 2 the first refresh stops here at 1 and the second fires. Paused
    // refreshes leave the count as it was.
    if (++m_Refreshes < m_FrameInterval)
        return;
    m_Refreshes = 0;
    ++m_Ticks;
    if (s_Observer != nullptr && !s_Observer(m_Ticks, s_ObserverContext))
        return;
    if (m_Action)
        m_Action(*this);
}

void CADisplayLink::Refresh()
{
    // An action may add or invalidate links: fire those of this refresh that
    // are still added when their turn comes.
    const std::vector<CADisplayLink*> links = Links();
    for (CADisplayLink* link : links)
    {
        // Looked up again for each link, before the pointer is used: an earlier action may have
        // destroyed it.
        const std::vector<CADisplayLink*>& now = Links();
        if (std::find(now.begin(), now.end(), link) != now.end())
            link->OnRefresh();
    }
}

void CADisplayLink::SetTickObserver(TickObserver observer, void* context)
{
    s_Observer = observer;
    s_ObserverContext = context;
}

int CADisplayLink::GetActiveLinkCount()
{
    return (int)Links().size();
}
