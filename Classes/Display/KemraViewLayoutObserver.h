#pragma once

// A subview that follows the game view's layout (the splash screen's, the
// movies' and the plug-ins' views): the game view tells it after each layout.
class KemraViewLayoutObserver
{
public:
    virtual ~KemraViewLayoutObserver() = default;
    virtual void OnKemraUpdateViewLayout() = 0;
};
