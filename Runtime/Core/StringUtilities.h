#pragma once

#include <cstdarg>
#include <string>

// printf formatting into a string; results longer than 10239 characters are cut.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list args);
