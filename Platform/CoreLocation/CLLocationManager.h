#pragma once

#include <vector>

// The location service's records and its delegate protocol, as far as the
// shell's location delegate reads them. This host has no location hardware:
// a manager delivers only what it is handed (tests).
// Thread safety: main thread only.

struct CLLocation
{
    double timestamp = 0.0;  // seconds since 1970
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
    double verticalAccuracy = 0.0;
};

struct CLHeading
{
    double magneticHeading = 0.0;  // degrees
    double trueHeading = 0.0;
    double x = 0.0;  // raw magnetic vector, microtesla
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;  // seconds since 1970
};

class CLLocationManagerDelegate
{
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void DidUpdateLocations(const std::vector<CLLocation>& locations) = 0;
    virtual void DidUpdateHeading(const CLHeading& heading) = 0;
    virtual bool ShouldDisplayHeadingCalibration() = 0;
    virtual void DidFail(int errorCode) = 0;
};

// Hands fixes, headings and failures to its delegate (not owned).
class CLLocationManager
{
public:
    void SetDelegate(CLLocationManagerDelegate* delegate) { m_Delegate = delegate; }
    CLLocationManagerDelegate* GetDelegate() const { return m_Delegate; }

    void DeliverLocations(const std::vector<CLLocation>& locations);
    void DeliverHeading(const CLHeading& heading);
    // Whether the delegate wants the compass calibration screen.
    bool AskHeadingCalibration();
    void DeliverFailure(int errorCode);

private:
    CLLocationManagerDelegate* m_Delegate = nullptr;
};
