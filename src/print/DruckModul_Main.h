#pragma once
// The report chooser: the reports of one report type from the template folder and
// the user report folder, previewed, printed or designed through the caller's job.
#include "ReportDescriptions.h"

#include <QDialog>
#include <functional>
#include <memory>

class ReportJob;
namespace Ui { class TDlgDruckReport; }

// The report designer as the program installs it: opens fileName for the job and
// returns when the user closed it; false when it could not be opened.
using ReportDesignerFunction = std::function<bool(QWidget* parent, ReportJob& LL, const QString& title, const QString& fileName)>;
void SetReportDesigner(ReportDesignerFunction designer);  // empty: no designer

class TDlgDruckReport : public QDialog {
    Q_OBJECT
public:
    TDlgDruckReport(QWidget* owner, const QString& ReportType, const QString& UserReportsDir,
                    const QString& PrinterSettingsDir, const QString& TemplatesDir, ReportJob& LL);
    ~TDlgDruckReport() override;

    TReportList& List() { return m_list; }

public slots:
    // However the dialog closes, the descriptions are written back.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_lvReports_itemSelectionChanged();
    void on_lvReports_itemDoubleClicked();
    void on_btnProperties_clicked();
    void on_btnAdd_clicked();
    void on_btnRemove_clicked();
    void on_btnPreview_clicked();
    void on_btnPrint_clicked();
    void on_btnDesign_clicked();

private:
    void LoadReportList();
    void FillReportList(bool selectStandard);
    void UpdateButtons();
    // Shows the properties until they are valid or cancelled; true when taken.
    bool EditEntry(TReportInfo& info, bool& isStandard, bool isNew);
    bool LoadJob(const TReportInfo& info);

    std::unique_ptr<Ui::TDlgDruckReport> ui;
    TReportList m_list;
    const QString m_printerSettingsDir;
    ReportJob& m_job;
};

void ShowReportDialog(const QString& ReportType, const QString& UserReportsDir, const QString& PrinterSettingsDir,
                      const QString& TemplatesDir, ReportJob& LL);
