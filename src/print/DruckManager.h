#pragma once
// The print manager: the one entry through which every report is printed, the
// variables every report gets, the report function "Lookup" and the counters through
// which list prints report their progress.
#include <QObject>
#include <QString>
#include <functional>

class ReportJob;
class TDataSet;

// Rows of the list being printed and the row reached; list prints set and advance them.
extern int PrintRecordCount;
extern int PrintRecordIndex;

class TDMDruck : public QObject {
    Q_OBJECT
public:
    explicit TDMDruck(QObject* owner);
    ~TDMDruck() override;

    // Opens the report chooser for the report type Name with the configured folders;
    // errors raised inside it travel to the caller.
    void PrintReport(const QString& Name, ReportJob& LL);
    // Installs the "Lookup" handler unless LL has one, then declares the standard variables.
    void DefineStandardVariables(ReportJob& LL);
    void ReportFunctionHandler(QObject* Sender, const QString& Contents, bool IsEvaluation, QString& Value,
                               bool& IsError, QString& ErrorText);
    // One value of one table. Only tables and fields of the catalogue are read; a field
    // that is not there gives the empty value without error.
    bool LookupValue(QObject* Owner, const QString& TableName, const QString& ResultField, const QString& KeyField,
                     const QString& KeyValue, QString& Value, QString& ErrorText);

    // The chooser (a window) as the program wires it in; the data part links no widgets.
    using ShowReportDialogFunction = std::function<void(const QString& reportType, const QString& userReportsDir,
                                                        const QString& printerSettingsDir, const QString& templatesDir,
                                                        ReportJob& LL)>;
    static ShowReportDialogFunction& ShowReportDialog();
};

extern TDMDruck* DMDruck;

// The parts of a report-function call: split at ";", double quotes around a part that
// holds ";" (a doubled quote inside stands for one), filled up to five parts.
QStringList SplitReportFunctionCall(const QString& contents);

// The row step of a list print's field handler: publishes the current row of DataSet
// under Prefix, reports the progress from PrintRecordCount and PrintRecordIndex and,
// outside design mode, moves on; after the last row it goes back to the first, so
// that a print after a preview starts at the top.
void PrintDataSetRow(ReportJob& LL, const QString& Prefix, TDataSet* DataSet, bool IsDesignMode, int& Percentage,
                     bool& IsLastRecord);
