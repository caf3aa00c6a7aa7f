#pragma once
// The report engine writes its files as the whole program does.
#include "WholeFile.h"
