#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Platform/UIKit/UITouch.h"

// A button: its type, its normal-state image (a bundle resource's name) and
// title, and its touch-up-inside action. Nothing is drawn on this host; a
// tap comes from Tap (tests).
// Thread safety: main thread only.
class UIButton : public UIView
{
public:
    enum ButtonType
    {
        kButtonTypeCustom = 0,
        kButtonTypeRoundedRect = 1,
    };
    static UIButton* Create(double width, double height, ButtonType type = kButtonTypeCustom)
    {
        return new UIButton(CGSize{width, height}, type);
    }

    ButtonType GetButtonType() const { return m_Type; }
    void SetTitleForNormalState(std::string title) { m_Title = std::move(title); }
    const std::string& GetTitleForNormalState() const { return m_Title; }

    void SetImageForNormalState(std::string name) { m_Image = std::move(name); }
    const std::string& GetImageForNormalState() const { return m_Image; }
    // Replaces the action; the owner clears it before it goes.
    void SetTouchUpInsideAction(std::function<void()> action) { m_Action = std::move(action); }
    // The tap hook: runs the action, when one is set. The action may take
    // the button away.
    void Tap()
    {
        if (!m_Action)
            return;
        const std::function<void()> action = m_Action;
        action();
    }

private:
    UIButton(CGSize bounds, ButtonType type) : UIView(bounds), m_Type(type) {}

    ButtonType m_Type;
    std::string m_Image;
    std::string m_Title;
    std::function<void()> m_Action;
};

// The spinning wheel that shows work in progress; only its state is kept.
// Thread safety: main thread only.
class UIActivityIndicatorView : public UIView
{
public:
    enum Style
    {
        kStyleWhiteLarge = 0,
        kStyleWhite = 1,
        kStyleGray = 2,
    };
    static UIActivityIndicatorView* Create(Style style) { return new UIActivityIndicatorView(style); }

    Style GetStyle() const { return m_Style; }
    void StartAnimating() { m_Animating = true; }
    void StopAnimating() { m_Animating = false; }
    bool IsAnimating() const { return m_Animating; }

protected:
    explicit UIActivityIndicatorView(Style style) : UIView(CGSize{44.0, 44.0}), m_Style(style) {}

private:
    Style m_Style;
    bool m_Animating = false;
};
