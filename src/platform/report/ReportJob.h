#pragma once
// One report job: the loaded layout, the variables and fields the caller declares,
// the caller's handlers, and the run that lays the report out on pages.
//
// The caller declares its variables once per run (variables handler) and the
// fields of one row each time the engine asks for a row (fields handler), which
// also reports the progress percentage and whether that row was the last.
#include "ReportDocument.h"
#include "ReportLayout.h"
#include "ReportValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class ReportJob {
public:
    struct Options {
        bool buttons3D = false;
        bool buttonsWithBitmaps = false;
        bool createInfo = false;
        bool sortVariables = true;      // the design-mode name list comes sorted
        bool wizFileNew = true;
        bool convertCRLF = true;        // "\r\n" in declared texts becomes a line break
        bool varsCaseSensitive = false; // names match without regard to case unless set
    };

    struct PrinterDefaults {
        QString printer;
        int copies = 1;
    };

    // A declared name as the designer lists it, with the sample value of design mode.
    struct DesignName {
        QString name;
        ReportValueKind kind = ReportValueKind::Text;
        QString sample;
        bool isField = false;
    };

    using VariablesHandler = std::function<void(ReportJob& job)>;
    using FieldsHandler = std::function<void(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord)>;
    // The extension-function callback: the call as "Name;arg;arg" (a part holding ";" or
    // a quote is quoted with doubled quotes inside), answered with a text value or an error.
    using ExtFctHandler = std::function<void(const QString& contents, bool isEvaluation, QString& value,
                                             bool& isError, QString& errorText)>;
    // Called with each row's percentage; false cancels the run.
    using ProgressHandler = std::function<bool(int percentage)>;
    // A function of the caller; raises EReportError with its own German message.
    using HostFunction = std::function<ReportValue(const QList<ReportValue>& args)>;

    Options& options() { return m_options; }
    const Options& options() const { return m_options; }

    // Loads a report file; raises EReportError.
    void load(const QString& fileName);
    void setLayout(const ReportLayout& layout, const QString& fileName);
    const ReportLayout& layout() const { return m_layout; }
    const QString& fileName() const { return m_fileName; }
    // The title of the laid-out document (preview caption, print job name); empty: the file's name.
    void setTitle(const QString& title) { m_title = title; }
    const QString& title() const { return m_title; }

    // Declarations: false (and nothing declared) when the text does not fit the kind.
    bool defineVariable(const QString& name, ReportValueKind kind, const QString& text);
    bool defineField(const QString& name, ReportValueKind kind, const QString& text);
    // Whether the loaded report refers to the name; in design mode every name counts as used.
    bool isVariableUsed(const QString& name) const;
    bool isFieldUsed(const QString& name) const;
    // Whether the loaded report refers to any name under prefix ("prefix.…"); in design
    // mode every prefix counts as used. A caller skips reading what no name would show.
    bool isPrefixUsed(const QString& prefix) const;
    bool isDesignMode() const { return m_designMode; }

    void setVariablesHandler(VariablesHandler h) { m_variablesHandler = std::move(h); }
    void setFieldsHandler(FieldsHandler h) { m_fieldsHandler = std::move(h); }
    const FieldsHandler& fieldsHandler() const { return m_fieldsHandler; }
    void setExtFctHandler(ExtFctHandler h) { m_extFct = std::move(h); }
    bool hasExtFctHandler() const { return static_cast<bool>(m_extFct); }
    void setProgressHandler(ProgressHandler h) { m_progress = std::move(h); }
    const ProgressHandler& progressHandler() const { return m_progress; }
    void registerFunction(const QString& name, HostFunction f);

    void prohibitDesignerAction(int id) { m_prohibited.insert(id); }
    bool isDesignerActionProhibited(int id) const { return m_prohibited.contains(id); }

    // Printer chosen for this report, kept as a small file in the given folder.
    void setPrinterDefaultsDir(const QString& dir) { m_printerDefaultsDir = dir; }
    const QString& printerDefaultsDir() const { return m_printerDefaultsDir; }
    bool loadPrinterDefaults(PrinterDefaults& out) const;  // false when none is kept
    void savePrinterDefaults(const PrinterDefaults& defaults) const;  // raises EReportError

    // Runs the handlers in design mode and lists what they declared.
    QList<DesignName> designNames();

    // Declares, asks for the rows and lays the report out. Raises EReportError with a
    // German message naming the report and the object at fault, EAbort when cancelled.
    ReportDocument run();
    // Lays the report out with the design-mode declarations: the fields handler is
    // asked once, in design mode, and that row is the last (the designer's preview).
    ReportDocument runDesignSample();

    // Used while running. nameKey gives the form names are compared in.
    QString nameKey(const QString& name) const;
    bool lookup(const QString& name, ReportValue& out) const;
    bool callFunction(const QString& name, const QList<ReportValue>& args, ReportValue& out) const;

private:
    struct Entry {
        QString name;  // as declared
        ReportValue value;
        ReportValueKind kind = ReportValueKind::Text;
        int order = 0;
    };
    bool define(QHash<QString, Entry>& into, const QString& name, ReportValueKind kind, const QString& text);
    QString printerDefaultsFile() const;
    void clearDeclarations();

    Options m_options;
    ReportLayout m_layout;
    QString m_fileName;
    QString m_title;
    QSet<QString> m_usedKeys;
    QSet<QString> m_usedPrefixes; // every part of a used key before one of its points
    mutable QHash<QString, QString> m_lowered; // names and their keys without regard to case
    QHash<QString, Entry> m_variables;
    QHash<QString, Entry> m_fields;
    QHash<QString, HostFunction> m_functions;
    int m_declarations = 0;
    bool m_designMode = false;
    VariablesHandler m_variablesHandler;
    FieldsHandler m_fieldsHandler;
    ExtFctHandler m_extFct;
    ProgressHandler m_progress;
    QSet<int> m_prohibited;
    QString m_printerDefaultsDir;
};
