#pragma once

class WQKReferralStoreViewController;

// The application controller's more-games presentation: the referral store
// laid over the root view, one at a time, taken away when the player closes
// it or the application comes back to the foreground.
// Thread safety: main thread only.
void PushMoreGamesViewController();
// Harmless when nothing is shown.
void DismissMoreGames();
// The store shown now, or null.
WQKReferralStoreViewController* GetMoreGamesStoreController();
