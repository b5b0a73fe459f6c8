#pragma once

#include <cstdint>

// When the tween and animation buttons play, and in which direction: each
// notification kind with its state either plays (forward, or by the state)
// or does nothing.
namespace ButtonTrigger
{
enum Value : int32_t
{
    OnClick = 0,
    OnHover = 1,
    OnPress = 2,
    OnHoverTrue = 3,
    OnHoverFalse = 4,
    OnPressTrue = 5,
    OnPressFalse = 6,
    OnActivate = 7,
    OnActivateTrue = 8,
    OnActivateFalse = 9,
    OnExtraClick = 10,
    OnSelect = 11,
    OnSelectTrue = 12,
    OnSelectFalse = 13,
};

// The notifications the buttons answer.
enum Notification : int32_t
{
    kClick,
    kHover,
    kPress,
    kActivate,
    kExtraClick,
    kSelect,
};

// Whether `trigger` plays on `notification` with `state`, and the
// direction (forward or not) when it does.
inline bool Fires(int32_t trigger, Notification notification, bool state, bool& forward)
{
    forward = state;
    switch (notification)
    {
    case kClick:
        forward = true;
        return trigger == OnClick;
    case kExtraClick:
        forward = true;
        return trigger == OnExtraClick;
    case kHover:
        return trigger == OnHover || (trigger == OnHoverTrue && state) || (trigger == OnHoverFalse && !state);
    case kPress:
        return trigger == OnPress || (trigger == OnPressTrue && state) || (trigger == OnPressFalse && !state);
    case kActivate:
        return trigger == OnActivate || (trigger == OnActivateTrue && state) ||
            (trigger == OnActivateFalse && !state);
    case kSelect:
        // A selection always plays forward.
        forward = true;
        return trigger == OnSelect || (trigger == OnSelectTrue && state) || (trigger == OnSelectFalse && !state);
    }
    return false;
}
}
