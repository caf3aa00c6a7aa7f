/*
 * Sorts database field types into integer, boolean, numeric, text and date-time classes, and
 * computes a percentage that is guarded against a zero total. The numeric class builds on the
 * integer class, and none of the routines keeps state.
 */
#include "FieldClasses.h"

double Percent(double total, double part)
{
    // Example: Percent(0, 5) gives 0 instead of dividing by zero, and Percent(200, 50) gives 25.
    if (total == 0.0)
        return 0.0;
    return part / total * 100.0;
}

bool IsIntegerField(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsBooleanField(TFieldType type)
{
    return type == TFieldType::ftBoolean;
}

bool IsNumericField(TFieldType type)
{
    // ftBoolean belongs to neither the integer nor the numeric class.
    return IsIntegerField(type) || type == TFieldType::ftFloat || type == TFieldType::ftCurrency || type == TFieldType::ftBCD;
}

bool IsTextField(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeField(TFieldType type)
{
    // A time stamp is how the tables keep a date with its time ("Belegt von").
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime
        || type == TFieldType::ftTimeStamp;
}
