#pragma once
// The window messages the program's windows send each other.
#include "MessageEvent.h"

constexpr int WM_BPREFRESH = WM_USER + 1;
constexpr int WM_OPENFILTER = WM_USER + 100;
constexpr int WM_ADDSTDLEISTUNG = WM_USER + 101;
constexpr int WM_ADDZUSLEISTUNG = WM_USER + 102;
constexpr int WM_STARTUP = WM_USER + 901;
