#include "Platform/GameKit/GKObjects.h"

GKGameCenterViewController* GKGameCenterViewController::Create()
{
    return new GKGameCenterViewController();
}

void GKGameCenterViewController::Finish()
{
    // The delegate may release the last other reference.
    Retain();
    if (didFinish)
        didFinish(this);
    Release();
}
