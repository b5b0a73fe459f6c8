#include "Classes/Host/KemraShellStartup.h"

#include <cstdio>

#include "Classes/Kemra/KemraExceptionLogger.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/Foundation/NSLog.h"
#include "Runtime/iOS/KemraEngineEntries.h"

void KemraInitShell()
{
    InstallUncaughtExceptionLogger();
    KemraComputeOSVersionFlags(nullptr);
    std::printf("\n");
    if (std::ftell(stdout) < 0)
        KemraSetLogEntryHandler(&KemraLogToSystemLog);
}

int KemraLogToSystemLog(int, const char* format, va_list args)
{
    NSLogv(format, args);
    // Final: the engine's console writes to standard output as well on any
    // other answer (1 included), and the message would come twice.
    return 0;
}

void KemraRegisterModules()
{
}

void KemraRegisterFeatures()
{
    KemraSetGyroscopeAndDeviceMotionEnabled(0);
}
