#include "Runtime/Core/CallbackArray.h"

#include "Runtime/Core/LogAssert.h"

void ReportCallbackRegistrationFailure()
{
    LogError("Callback registration failed. Increase kMaxCallback.");
}
