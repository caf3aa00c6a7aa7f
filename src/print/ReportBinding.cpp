/*
 * Turns values and data-set records into declarations on a report job. Each typed helper formats
 * its value as text and passes it on as a variable or a field together with its kind. publish
 * walks a data set's fields in field order. It declares only the names the loaded report uses,
 * after asking the job about the prefix first and then each name. It picks the value kind by
 * testing the field type in a fixed order.
 */
#include "ReportBinding.h"

#include "DBTables.h"
#include "FieldClasses.h"
#include "ReportJob.h"
#include "SysUtils.h"

namespace {

enum class Declare { Variable, Field };

// Sends one value to the variable or the field list; the text is already formatted for its kind.
void define(ReportJob& LL, Declare as, const QString& name, ReportValueKind kind, const QString& text)
{
    if (as == Declare::Variable)
        LL.defineVariable(name, kind, text);
    else
        LL.defineField(name, kind, text);
}

void publish(ReportJob& LL, Declare as, const QString& prefix, TDataSet* dataSet, bool empty)
{
    // Asking about the prefix first skips every field of a data set the report does not refer to.
    if (!LL.isPrefixUsed(prefix))
        return; // no name under it is used
    // A data set positioned past its last record has no current values, so it is treated as empty.
    const bool blank = empty || dataSet->Eof();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        // E.g. prefix "KUNDE" and field "Knd-Nr." give "KUNDE.Knd_Nr_".
        const QString name = prefix + u'.' + LLIdentifier(field->FieldName());
        if (!(as == Declare::Variable ? LL.isVariableUsed(name) : LL.isFieldUsed(name)))
            continue;
        // Tested in this order, so that integer fields are not declared as numbers.
        const TFieldType type = field->DataType();
        // A field type that matches none of the five tests is not declared.
        if (IsTextField(type))
            define(LL, as, name, ReportValueKind::Text, blank ? QString() : field->AsString());
        else if (IsIntegerField(type))
            define(LL, as, name, ReportValueKind::Integer, blank ? QStringLiteral("0") : QString::number(field->AsLargeInt()));
        else if (IsNumericField(type))
            define(LL, as, name, ReportValueKind::Numeric, FloatToStr(blank ? 0.0 : field->AsFloat()));
        else if (IsDateTimeField(type))
            define(LL, as, name, ReportValueKind::Date, FloatToStr(blank ? 0.0 : field->AsDateTime()));
        else if (IsBooleanField(type))
            define(LL, as, name, ReportValueKind::Boolean, !blank && field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

} // namespace

void LLInit(ReportJob& LL, const QString& PrinterSettingsDir)
{
    ReportJob::Options& o = LL.options();
    o.buttons3D = false;
    o.buttonsWithBitmaps = false;
    o.createInfo = false;
    // The job settings are set the same way on every call, so the job is reset to them before each
    // load or design.
    o.sortVariables = true;
    o.wizFileNew = true;
    o.convertCRLF = true;
    o.varsCaseSensitive = false;
    LL.setPrinterDefaultsDir(PrinterSettingsDir);
}

void LLProhibitDesignerActions(ReportJob& LL)
{
    // Each id is passed to the job's prohibitDesignerAction one by one.
    for (int id : {524, 519, 515, 990})
        LL.prohibitDesignerAction(id);
}

void LLDefineVarText(ReportJob& LL, const QString& Name, const QString& Value)
{
    LL.defineVariable(Name, ReportValueKind::Text, Value);
}

void LLDefineVarInteger(ReportJob& LL, const QString& Name, qint64 Value)
{
    LL.defineVariable(Name, ReportValueKind::Integer, QString::number(Value));
}

void LLDefineVarFloat(ReportJob& LL, const QString& Name, double Value)
{
    // The float is written as text with FloatToStr.
    LL.defineVariable(Name, ReportValueKind::Numeric, FloatToStr(Value));
}

void LLDefineVarDate(ReportJob& LL, const QString& Name, TDateTime Value)
{
    // The date reaches the job as its TDateTime number, written with FloatToStr.
    LL.defineVariable(Name, ReportValueKind::Date, FloatToStr(Value));
}

void LLDefineVarBoolean(ReportJob& LL, const QString& Name, bool Value)
{
    LL.defineVariable(Name, ReportValueKind::Boolean, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void LLDefineFieldText(ReportJob& LL, const QString& Name, const QString& Value)
{
    LL.defineField(Name, ReportValueKind::Text, Value);
}

void LLDefineFieldInteger(ReportJob& LL, const QString& Name, qint64 Value)
{
    LL.defineField(Name, ReportValueKind::Integer, QString::number(Value));
}

void LLDefineFieldFloat(ReportJob& LL, const QString& Name, double Value)
{
    LL.defineField(Name, ReportValueKind::Numeric, FloatToStr(Value));
}

void LLDefineFieldDate(ReportJob& LL, const QString& Name, TDateTime Value)
{
    LL.defineField(Name, ReportValueKind::Date, FloatToStr(Value));
}

void LLDefineFieldBoolean(ReportJob& LL, const QString& Name, bool Value)
{
    LL.defineField(Name, ReportValueKind::Boolean, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString LLIdentifier(const QString& S)
{
    QString id = S;
    // Characters are replaced one by one in place, so "Straße 1" becomes "Stra_e_1" and keeps its
    // length.
    for (QChar& c : id) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
        if (!keep)
            c = u'_';
    }
    return id;
}

void LLDefineDataSetFields(ReportJob& LL, const QString& Prefix, TDataSet* DataSet, bool Empty)
{
    publish(LL, Declare::Field, Prefix, DataSet, Empty);
}

void LLDefineDataSetVars(ReportJob& LL, const QString& Prefix, TDataSet* DataSet, bool Empty)
{
    publish(LL, Declare::Variable, Prefix, DataSet, Empty);
}
