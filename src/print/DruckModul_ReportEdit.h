#pragma once
// The properties of one report: name, report file, description, printer, copies and
// flags; a shipped template can be loaded as a copy in the user report folder.
#include "ReportDescriptions.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui { class TDlgDruckReportEdit; }

// The installed printers (tests replace them); empty restores the system's list.
void SetInstalledPrinters(std::function<QStringList()> printers);
QStringList InstalledPrinters();

class TDlgDruckReportEdit : public QDialog {
    Q_OBJECT
public:
    TDlgDruckReportEdit(QWidget* owner, TReportInfo* Info, bool IsStandard, bool AllowNameEdit, const QString& TemplatesDir,
                        const QString& UserReportsDir);
    ~TDlgDruckReportEdit() override;

    bool IsStandard() const { return m_isStandard; }
    // The copy made by "Vorlagen" in this dialog, or empty; after "OK" the copy the
    // report took as its file.
    const QString& TemplateCopy() const { return m_copy.isEmpty() ? m_takenCopy : m_copy; }

public slots:
    void accept() override;
    void done(int result) override;

private slots:
    void on_btnVorlage_clicked();
    void on_btnPath_clicked();

private:
    void showValues(const TReportInfo& info);

    std::unique_ptr<Ui::TDlgDruckReportEdit> ui;
    TReportInfo* m_info;
    bool m_isStandard;
    const QString m_templatesDir;
    const QString m_userReportsDir;
    TReportInfo m_template;  // the template loaded in this dialog
    QString m_copy;
    QString m_takenCopy;
};

// Shows the properties of Info; true after "OK", when Info and IsStandard took the values.
// TemplateCopy, when given, receives the template copy that Info took after "OK": the
// caller deletes it when it drops the report after all.
bool EditReportProperties(TReportInfo* Info, bool& IsStandard, bool AllowNameEdit, const QString& TemplatesDir,
                          const QString& UserReportsDir, QString* TemplateCopy = nullptr);
