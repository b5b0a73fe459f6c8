#pragma once

#include "Runtime/Text/Font.h"
