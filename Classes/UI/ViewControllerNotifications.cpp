/*
 * Gives the notification names their single definition; the include is needed because a
 * namespace-scope const would be internal to this unit without the header's extern declarations.
 */
#include "Classes/UI/ViewControllerNotifications.h"

const char* const kKemraViewWillAppear = "kKemraViewWillAppear";
const char* const kKemraViewDidAppear = "kKemraViewDidAppear";
const char* const kKemraViewWillDisappear = "kKemraViewWillDisappear";
const char* const kKemraViewDidDisappear = "kKemraViewDidDisappear";
const char* const kKemraViewDidLayoutSubviews = "kKemraViewDidLayoutSubviews";
const char* const kKemraInterfaceWillChangeOrientation = "kKemraInterfaceWillChangeOrientation";
const char* const kKemraInterfaceDidChangeOrientation = "kKemraInterfaceDidChangeOrientation";
