#pragma once
// The thin layer through which the program talks to a report job: the options every
// job gets, the designer actions it forbids, one declaration per value kind, and the
// publishing of every field of a data set under a dotted name ("KUNDE.Knd_Nr_").
#include "DateTime.h"

#include <QString>

class ReportJob;
class TDataSet;

// Options of every job, then the folder in which the printer chosen for each report is kept.
void LLInit(ReportJob& LL, const QString& PrinterSettingsDir);
// Designer actions that stay closed (called only before the designer opens).
void LLProhibitDesignerActions(ReportJob& LL);

void LLDefineVarText(ReportJob& LL, const QString& Name, const QString& Value);
void LLDefineVarInteger(ReportJob& LL, const QString& Name, qint64 Value);
void LLDefineVarFloat(ReportJob& LL, const QString& Name, double Value);
void LLDefineVarDate(ReportJob& LL, const QString& Name, TDateTime Value);
void LLDefineVarBoolean(ReportJob& LL, const QString& Name, bool Value);

void LLDefineFieldText(ReportJob& LL, const QString& Name, const QString& Value);
void LLDefineFieldInteger(ReportJob& LL, const QString& Name, qint64 Value);
void LLDefineFieldFloat(ReportJob& LL, const QString& Name, double Value);
void LLDefineFieldDate(ReportJob& LL, const QString& Name, TDateTime Value);
void LLDefineFieldBoolean(ReportJob& LL, const QString& Name, bool Value);

// Every character other than 0-9, A-Z, a-z and "_" becomes "_"; the length stays.
QString LLIdentifier(const QString& S);

// Publishes every field of DataSet as Prefix + "." + LLIdentifier(field name), skipping
// names the loaded report does not use and fields of no known class. With Empty, or at
// the data set's end, each field gets the empty value of its class.
void LLDefineDataSetFields(ReportJob& LL, const QString& Prefix, TDataSet* DataSet, bool Empty);
void LLDefineDataSetVars(ReportJob& LL, const QString& Prefix, TDataSet* DataSet, bool Empty);
