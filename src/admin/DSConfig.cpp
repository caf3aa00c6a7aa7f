/*
 * Edits the backup folder and the backup-at-close flag kept in CfgStatus; OK checks a changed
 * folder and only then stores both.
 */
#include "DSConfig.h"
#include "ui_DSConfig.h"

#include "ConfigStatus.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "Paths.h"

TDlgDSConfig::TDlgDSConfig(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgDSConfig)
{
    ui->setupUi(this);
    FitFormToButton(this, ui->pbCancel, 8, 8);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    ui->edBackupDir->SetText(CfgStatus->BackupDir);
    ui->edBackupDir->InitialDir = CfgStatus->BackupDir;
    ui->cbBackupBeforeClose->setChecked(CfgStatus->GetBackupBeforeClose());
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgDSConfig::~TDlgDSConfig()
{
    delete ui;
}

void TDlgDSConfig::on_pbOk_clicked()
{
    // Quotes are removed wherever they stand and blanks trimmed before the delimiter is added, so
    // a pasted quoted path compares like a typed one.
    const QString typed = QString(ui->edBackupDir->Text()).remove(QLatin1Char('"')).trimmed();
    const QString folder = IncludeTrailingPathDelimiter(typed);
    // An unchanged folder is stored without a check; a changed one needs non-empty typed text,
    // tested before the delimiter is added, and a folder ForceDirectories can make.
    if (folder.compare(CfgStatus->BackupDir, Qt::CaseInsensitive) != 0 && (typed.isEmpty() || !ForceDirectories(folder))) {
        MessageDlg(QStringLiteral("Bitte geben Sie ein gültiges Backupverzeichnis ein."), mtError, mbOK);
        ui->edBackupDir->setFocus();
        return;
    }
    CfgStatus->SetBackupDir(folder);
    CfgStatus->SetBackupBeforeClose(ui->cbBackupBeforeClose->isChecked());
    accept();
}
