#include "Platform/UIKit/UIApplication.h"

UIApplication& UIApplication::Shared()
{
    static UIApplication s_Application;
    return s_Application;
}
