#pragma once

// The advertising-identifier manager, in-process: its identifier is
// $KEMRA_AD_ID, read anew on every question (so a changed one is answered
// changed); tracking is $KEMRA_AD_TRACKING ("0" off, else on), and without
// it on exactly when an identifier is set. The
// framework is put in place by ASInstallSystemFramework under its system
// path, with the class "ASIdentifierManager" (class method "sharedManager",
// instance methods "advertisingIdentifier" and
// "isAdvertisingTrackingEnabled"), unless $KEMRA_NO_ADSUPPORT is set: then
// the system has no such framework.
// Thread safety: main thread only.
class ASIdentifierManager
{
public:
    static ASIdentifierManager* SharedManager();
    // The upper-case UUID text; null when none is set.
    const char* AdvertisingIdentifier() const;
    bool IsAdvertisingTrackingEnabled() const;

private:
    ASIdentifierManager() = default;
};

extern const char* const kAdSupportFrameworkPath;
void ASInstallSystemFramework();
