#pragma once
// The routines of the form-routine set that need no window: the classes of database
// fields and the percentage of list prints, for data libraries that link no widgets.
#include "Schema.h"

// part / total * 100; 0 when total is 0 (the divisor comes first).
double Percent(double total, double part);

bool IsIntegerField(TFieldType type);
bool IsBooleanField(TFieldType type);
bool IsNumericField(TFieldType type);
bool IsTextField(TFieldType type);
bool IsDateTimeField(TFieldType type);
