/*
 * Passes each fix, heading or failure straight to the delegate on the caller's thread; without a
 * delegate deliveries are dropped and the calibration question is answered with false.
 */
#include "Platform/CoreLocation/CLLocationManager.h"

void CLLocationManager::DeliverLocations(const std::vector<CLLocation>& locations)
{
    if (m_Delegate != nullptr)
        m_Delegate->DidUpdateLocations(locations);
}

void CLLocationManager::DeliverHeading(const CLHeading& heading)
{
    if (m_Delegate != nullptr)
        m_Delegate->DidUpdateHeading(heading);
}

bool CLLocationManager::AskHeadingCalibration()
{
    return m_Delegate != nullptr && m_Delegate->ShouldDisplayHeadingCalibration();
}

void CLLocationManager::DeliverFailure(int errorCode)
{
    if (m_Delegate != nullptr)
        m_Delegate->DidFail(errorCode);
}
