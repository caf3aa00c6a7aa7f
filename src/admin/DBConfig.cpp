/*
 * Edits the data directory and the report folder kept in CfgStatus: the constructor fills both
 * edits and remembers the old values, and OK checks only the paths that changed before storing
 * both. With the report tab removed its folder is never checked but is still stored back as
 * loaded. ShowDBConfig builds the dialog through ShowModalForm and reports whether it was
 * accepted.
 */
#include "DBConfig.h"
#include "ui_DBConfig.h"

#include "ConfigStatus.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "Paths.h"

TDlgDBConfig::TDlgDBConfig(QWidget* owner, bool hideReportPage)
    : QDialog(owner), ui(new Ui::TDlgDBConfig), m_reportPageVisible(!hideReportPage)
{
    ui->setupUi(this);
    FitFormToButton(this, ui->pbCancel, 8, 8);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    if (hideReportPage)
        ui->PageControl1->removeTab(ui->PageControl1->indexOf(ui->tsReport));
    ui->PageControl1->setCurrentIndex(0);
    m_oldReportsDir = CfgStatus->ReportsDir;
    m_oldDatabaseDir = CfgStatus->DatabaseDir;
    ui->edDatabase->SetText(m_oldDatabaseDir);
    ui->edDatabase->InitialDir = m_oldDatabaseDir;
    ui->edReport->SetText(m_oldReportsDir);
    ui->edReport->InitialDir = m_oldReportsDir;
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgDBConfig::~TDlgDBConfig()
{
    delete ui;
}

void TDlgDBConfig::on_pbOk_clicked()
{
    // Both paths are trimmed and given a trailing delimiter before comparing, so blanks or a
    // missing delimiter alone do not count as a change; case is ignored as well.
    const QString database = IncludeTrailingPathDelimiter(ui->edDatabase->Text().trimmed());
    const QString report = IncludeTrailingPathDelimiter(ui->edReport->Text().trimmed());
    QString cannotOpen;
    // An unchanged data directory is taken without a check; a changed one must hold a database,
    // and cannotOpen is filled when one is there but will not open.
    if (database.compare(m_oldDatabaseDir, Qt::CaseInsensitive) != 0 && !DataDirectoryHasDatabase(database, &cannotOpen)) {
        ui->PageControl1->setCurrentIndex(0);
        // a database that is there but cannot be opened now is named with its cause (e.g. its
        // server refusing the login), so that nobody looks for another folder
        MessageDlg(cannotOpen.isEmpty() ? QStringLiteral("Bitte geben Sie ein gültiges Datenbankverzeichnis ein.")
                                        : QStringLiteral("Die Datenbank in diesem Verzeichnis kann nicht geöffnet werden.\r\r") +
                                              cannotOpen,
                   mtError, mbOK);
        ui->edDatabase->setFocus();
        return;
    }
    // Checked only while the report tab is shown and the folder changed; a folder ForceDirectories
    // cannot make is refused and its tab brought to front.
    if (m_reportPageVisible && report.compare(m_oldReportsDir, Qt::CaseInsensitive) != 0 && !ForceDirectories(report)) {
        ui->PageControl1->setCurrentWidget(ui->tsReport);
        MessageDlg(QStringLiteral("Bitte geben Sie ein gültiges Reportverzeichnis ein."), mtError, mbOK);
        ui->edReport->setFocus();
        return;
    }
    // Both values are stored even when unchanged.
    CfgStatus->SetDatabaseDir(database);
    CfgStatus->SetReportsDir(report);
    accept();
}

bool ShowDBConfig(QWidget* owner, bool hideReportPage)
{
    return ShowModalForm(owner, [hideReportPage](QWidget* parent) { return new TDlgDBConfig(parent, hideReportPage); }) ==
           QDialog::Accepted;
}
