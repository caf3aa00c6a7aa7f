#pragma once
// The data modules that every opening of the database creates, in this order;
// the print manager stays the last of them. Shared by the program, its tests
// and its benchmarks so that they open what the program opens.
#include "Datenbank.h"

QList<TDataModuleFactory> ProgramDataModules();
