#pragma once

// Registered into the playerShutdown list by a static initialiser of
// GlobalCallbacksStaticRegistration.cpp.
void StaticallyRegisteredCallback();
