/*
 * Plays the part of the shell for touch tests. Begin, Move and End fill in a touch's fields and
 * pass it on through Send together with the shared event, which lists the touches currently down.
 * The phase set on the touch, not the entry point called, says what happened. Sent touches become
 * visible to a test only once it calls UpdateTouches itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Platform/UIKit/UITouch.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

// A 320 x 480 point view on a 640 x 960 pixel screen, whose touches go to the
// platform side's touch processor as the shell's view reports them: made,
// moved and lifted here, released at tear-down.
class TouchViewFixture : public testing::Test
{
protected:
    // The screen size must be known before touches arrive: it gives the two pixels per point used
    // to convert positions.
    void SetUp() override
    {
        ResetScreenOrientationState();
        ReleaseScreenManager();
        InitScreenManager(&ScreenManagerIPhone::Create);
        KemraUpdateSurfaceSize(640, 960, 1);
        m_View = UIView::Create(320, 480);
        InitTouches();
    }
    void TearDown() override
    {
        m_Event.allTouches.Clear();
        for (UITouch* touch : m_Made)
            touch->Release();
        m_Made.clear();
        ResetIOSInput();
        m_View->Release();
        ReleaseScreenManager();
        ResetScreenOrientationState();
    }

    UITouch* Begin(double x, double y, double timestamp = 0.0)
    {
        UITouch* touch = UITouch::Create(m_View);
        m_Made.push_back(touch);
        touch->location = touch->previousLocation = CGPoint{x, y};
        touch->timestamp = timestamp;
        touch->phase = UITouch::kBegan;
        m_Event.allTouches.Add(touch);
        Send(touch);
        return touch;
    }
    void Move(UITouch* touch, double x, double y, double timestamp)
    {
        touch->MoveTo(CGPoint{x, y});
        touch->phase = UITouch::kMoved;
        touch->timestamp = timestamp;
        Send(touch);
    }
    // The touch leaves the event's set only after it was sent, since one missing from the set
    // counts as dropped by the system. m_Made keeps it alive until tear-down.
    void End(UITouch* touch)
    {
        touch->phase = UITouch::kEnded;
        Send(touch);
        m_Event.allTouches.Remove(touch);
    }
    void Send(UITouch* touch)
    {
        UITouchSet changed;
        changed.Add(touch);
        KemraSendTouchesMoved(&changed, &m_Event);
    }

    UIView* m_View = nullptr;
    UIEvent m_Event;
    std::vector<UITouch*> m_Made;
};
