#pragma once

#include <string>

// Why a description's text is not JSON, with the place a user looks for:
// "not valid JSON at line 3, column 14: syntax error while parsing object -
// unexpected '}'; expected string literal". Empty for valid JSON.
std::string DescribeJsonSyntaxError(const std::string& text);
