// Basic types and text helpers of the TV support library.
#pragma once

#include <string>

typedef int QV_BOOL;
#ifndef QV_TRUE
#define QV_TRUE 1
#endif
#ifndef QV_FALSE
#define QV_FALSE 0
#endif

// True when the text is empty or holds only white space (space and the characters 9 to 13).
bool IsBlank(const char* text);
bool IsBlank(const std::string& text);
