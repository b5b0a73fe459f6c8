#include "Libraries/Plugins/iOS/PluginBridges.h"

#include "Platform/Foundation/NSLog.h"

// The referral store's page is not carried on this host yet: the call is
// logged as the store's presentation logs it, and nothing is shown.
extern "C" void _OpenMoreGames()
{
    NSLog("Kemra called openMoreGames");
}
