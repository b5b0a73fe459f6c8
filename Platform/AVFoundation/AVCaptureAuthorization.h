#pragma once

#include <cstdlib>
#include <string>

// Whether the user lets the application use the camera (or microphone). On
// this host KEMRA_CAMERA_AUTH gives the status (0-3; 3, authorised, by
// default). Header-only, so the shell's flat interface asks without linking
// the media layer.
// Thread safety: any thread.
enum AVAuthorizationStatus
{
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3,
};

inline AVAuthorizationStatus AVCaptureAuthorizationStatusForMediaType(const std::string&)
{
    const char* text = std::getenv("KEMRA_CAMERA_AUTH");
    if (text == nullptr || text[0] < '0' || text[0] > '3' || text[1] != '\0')
        return AVAuthorizationStatusAuthorized;
    return AVAuthorizationStatus(text[0] - '0');
}
