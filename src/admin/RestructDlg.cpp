/*
 * Checks or rebuilds the tables of a database, one or all of them, through a TBDEUtil. The dialog
 * lists the table names on its first show, so SetDatabase and SetWorkDir must come before that, as
 * ShowRestructDialog does. Each run makes a private work folder, verifies each chosen table or
 * rebuilds it from a fresh description, and compacts after any rebuild. It then clears the folder,
 * keeping only files that hold rows put aside. While m_running is set, the progress callback still
 * pumps events, but the buttons, reject and window close all refuse to act.
 */
#include "RestructDlg.h"
#include "ui_RestructDlg.h"

#include "BDEUtil.h"
#include "BackupArchive.h"
#include "Cursors.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "Paths.h"
#include "SystemErrors.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TDlgRestruct::TDlgRestruct(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgRestruct)
{
    ui->setupUi(this);
    FitFormToButton(this, ui->btnClose, 8, 8);
    SetDialogButtons(this, nullptr, ui->btnClose);
    // The close button goes through reject, which does nothing while a run is going.
    connect(ui->btnClose, &QPushButton::clicked, this, &TDlgRestruct::reject);
    updateButtons();
}

TDlgRestruct::~TDlgRestruct()
{
    delete ui;
}

void TDlgRestruct::SetDatabase(TDatabase* database)
{
    m_database = database;
}

void TDlgRestruct::SetWorkDir(const QString& workDir)
{
    m_workDir = workDir;
}

namespace {

const QString kRunPrefix = QStringLiteral("hotel-reorganisation-");

} // namespace

// The work databases hold whole tables, customers included: each run writes them into a
// folder of its own that only this user can read, so that runs never share or block them.
// The process id in its name lets the next run remove what a killed one left.
bool TDlgRestruct::makeRunFolder()
{
    RemoveAbandonedWorkFolders(m_workDir, kRunPrefix);
    QTemporaryDir folder(WorkFolderTemplate(m_workDir, kRunPrefix));
    if (!folder.isValid()) {
        MessageDlg(QStringLiteral("Der Arbeitsordner für die Reorganisation kann nicht angelegt werden: %1").arg(SystemErrorText(folder.errorString())),
                   mtError, mbOK);
        return false;
    }
    // Otherwise QTemporaryDir would delete the folder as soon as this method returns. The folder
    // is instead removed, or kept, by endRunFolder.
    folder.setAutoRemove(false);
    m_runFolder = folder.path();
    const QString dir = IncludeTrailingPathDelimiter(m_runFolder);
    // Every run uses the same five file names, each inside its own folder.
    m_verifyFile = dir + QStringLiteral("verify.db");
    m_rebuildFile = dir + QStringLiteral("rebuild.db");
    m_backupFile = dir + QStringLiteral("backup.db");
    m_keyViolFile = dir + QStringLiteral("keyviol.db");
    m_problemFile = dir + QStringLiteral("problem.db");
    return true;
}

// Removes the run's work databases but those holding rows that were put aside; a note
// saying where they lie when any is kept.
QString TDlgRestruct::endRunFolder()
{
    QStringList kept;
    // Only the key-violation and problem files can be kept. The verify, rebuild and backup files
    // are always removed.
    for (const QString& file : {m_keyViolFile, m_problemFile}) {
        qint64 rows = 0;
        try {
            rows = SqlEngine::WorkRowCount(file);
        } catch (const std::exception&) {
            rows = 1; // unreadable: kept rather than lost
        }
        if (rows > 0)
            kept << QFileInfo(file).fileName();
    }
    QDir folder(m_runFolder);
    // If neither file holds rows, the whole folder is removed and the note is empty.
    if (kept.isEmpty()) {
        folder.removeRecursively();
        return QString();
    }
    // Hidden files are included, so only the kept files remain.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (!kept.contains(name))
            folder.remove(name);
    // Without the process id the folder outlives this process: no later run takes it for abandoned.
    const QString keptName = kRunPrefix + folder.dirName().right(6);
    if (QDir(m_workDir).rename(folder.dirName(), keptName))
        m_runFolder = QDir(m_workDir).filePath(keptName);
    // The note starts with two carriage returns because run appends it to its closing message.
    return QStringLiteral("\r\rDatensätze, die nicht übernommen werden konnten, liegen in \"%1\" im Ordner \"%2\".")
        .arg(kept.join(QStringLiteral("\", \"")), QDir::toNativeSeparators(m_runFolder));
}

void TDlgRestruct::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // fillTables runs once, on the first show, after the database has been set.
    if (!m_filled) {
        m_filled = true;
        fillTables();
    }
}

void TDlgRestruct::renewUtil()
{
    // The old utility is destroyed before the new one is built, so two never exist at once.
    // Without a database, the utility gets an empty directory.
    m_util.reset();
    m_util = std::make_unique<TBDEUtil>(m_database ? m_database->Directory() : QString());
    m_util->Progress = [this](TRestructPhase phase, int position) {
        switch (phase) {
        case rpHeader: ui->PBHeader->setValue(position); break;
        case rpIndexes: ui->PBIndexes->setValue(position); break;
        case rpData: ui->PBData->setValue(position); break;
        case rpRebuild: ui->PBRebuild->setValue(position); break;
        }
        // Pumping events keeps the bars painting during long steps. It also means clicks and
        // closes can arrive mid-run, which is why run, reject and closeEvent all check m_running.
        QCoreApplication::processEvents();
    };
}

void TDlgRestruct::fillTables()
{
    resetBars();
    for (QLabel* info : {ui->lbFields, ui->lbRecordSize, ui->lbIndexes, ui->lbValidations, ui->lbReferences})
        info->setText(QStringLiteral("0"));
    ui->edPath->clear();
    // The blocker lasts to the end of the method, so neither the clearing nor the reset to -1
    // calls on_cbTables_currentIndexChanged. If listing the tables fails, the list stays empty and
    // both action buttons stay disabled.
    const QSignalBlocker block(ui->cbTables);
    ui->cbTables->clear();
    try {
        renewUtil();
        ui->cbTables->addItems(m_util->TableNames());
    } catch (const std::exception& e) {
        MessageDlg(ExceptionText(e), mtError, mbOK);
    }
    ui->cbTables->setCurrentIndex(-1);
    updateButtons();
}

void TDlgRestruct::resetBars()
{
    for (QProgressBar* bar : {ui->PBHeader, ui->PBIndexes, ui->PBData, ui->PBRebuild})
        bar->setValue(0);
}

void TDlgRestruct::updateButtons()
{
    // Nothing to work on: no table in the list, or none chosen while only one is wanted.
    const bool chosen = ui->cbTables->count() > 0 && (ui->cbAllTables->isChecked() || ui->cbTables->currentIndex() >= 0);
    ui->btnVerify->setEnabled(!m_running && chosen);
    ui->btnRebuild->setEnabled(!m_running && chosen);
    ui->btnClose->setEnabled(!m_running);
    ui->cbAllTables->setEnabled(!m_running);
    // The combo is locked while "all" is checked, since the run then walks every entry itself.
    ui->cbTables->setEnabled(!m_running && !ui->cbAllTables->isChecked());
}

QString TDlgRestruct::currentPath() const
{
    const QString dir = m_database ? m_database->Directory() : QString();
    return IncludeTrailingPathDelimiter(dir) + ui->cbTables->currentText();
}

void TDlgRestruct::on_cbAllTables_toggled(bool)
{
    updateButtons();
}

void TDlgRestruct::on_cbTables_currentIndexChanged(int index)
{
    // Index -1, as left by fillTables, has no table to describe.
    if (index < 0)
        return;
    ui->edPath->setText(currentPath());
    updateButtons();
    resetBars();
    TTableProps props;
    if (m_util && m_util->GetTableProps(ui->cbTables->currentText(), props)) {
        ui->lbFields->setText(QString::number(props.FieldCount));
        ui->lbRecordSize->setText(QString::number(props.RecordSize));
        ui->lbIndexes->setText(QString::number(props.IndexCount));
        ui->lbValidations->setText(QString::number(props.ValidityChecks));
        ui->lbReferences->setText(QString::number(props.References));
    }
}

void TDlgRestruct::on_btnVerify_clicked()
{
    run(false);
}

void TDlgRestruct::on_btnRebuild_clicked()
{
    run(true);
}

void TDlgRestruct::run(bool rebuild)
{
    // This repeats the button conditions, because a click can still arrive through the events
    // pumped during a run.
    if (m_running || ui->cbTables->count() == 0)
        return;
    const bool all = ui->cbAllTables->isChecked();
    if (!all && ui->cbTables->currentIndex() < 0)
        return;
    // The folder is made before m_running is set, so a failure leaves the dialog as it was.
    if (!makeRunFolder())
        return;
    m_running = true;
    updateButtons();
    TCursorGuard cursor(crHourGlass);
    if (all) {
        // If the combo is already on the first entry, setCurrentIndex would emit nothing, so the
        // handler is called directly to refresh the path, properties and bars.
        if (ui->cbTables->currentIndex() == 0)
            on_cbTables_currentIndexChanged(0);
        else
            ui->cbTables->setCurrentIndex(0);
    }
    resetBars();
    bool successful = true;
    bool rebuilt = false;
    for (;;) {
        const QString table = ui->cbTables->currentText();
        const QString path = currentPath();
        try {
            // Each table gets a fresh utility.
            renewUtil();
            const TVerifyResult result = m_util->VerifyTable(table, m_verifyFile);
            if (!rebuild) {
                QString text;
                // Only vlSound passes silently. Every other level, even vlRepairable with its
                // plain "beendet" text, shows a message naming the path and marks the run as
                // failed.
                switch (result.Level) {
                case vlSound: break;
                case vlRepairable: text = QStringLiteral("Prüfung für Tabelle %1 beendet."); break;
                case vlIncomplete: text = QStringLiteral("Tabelle %1 konnte nicht vollständig geprüft werden."); break;
                case vlManual: text = QStringLiteral("Tabelle %1 muß manuell wiederhergestellt werden."); break;
                case vlNotRebuildable: text = QStringLiteral("Tabelle %1 kann nicht reorganisiert werden."); break;
                default: text = QStringLiteral("Tabelle %1 konnte nicht geprüft werden."); break;
                }
                if (!text.isEmpty()) {
                    MessageDlg(text.arg(path), mtInformation, mbOK);
                    successful = false;
                }
            } else {
                TableDef def;
                QString error;
                // Rebuilding first needs a table description written to m_rebuildFile.
                // RebuildTable returning -1 counts as failure.
                if (!m_util->FillCRTblDesc(table, def, m_rebuildFile)) {
                    MessageDlg(QStringLiteral("Fehler beim Erstellen der Struktur von Tabelle \"%1\" !").arg(path), mtError, mbOK);
                    successful = false;
                } else if (m_util->RebuildTable(table, def, m_backupFile, m_keyViolFile, m_problemFile, &error) == -1) {
                    MessageDlg(QStringLiteral("Reorganisation der Tabelle \"%1\" ist fehlgeschlagen.").arg(path), mtError, mbOK);
                    successful = false;
                } else {
                    rebuilt = true;
                }
            }
        } catch (const std::exception&) {
            // The check itself could not run: the table is named and the run fails.
            MessageDlg(QStringLiteral("Tabelle %1 konnte nicht geprüft werden.").arg(path), mtInformation, mbOK);
            successful = false;
        }
        // The loop stops after the single chosen table or after the last one. Otherwise moving the
        // combo fires its handler, which updates the path and properties and resets the bars for
        // the next table.
        if (!all || ui->cbTables->currentIndex() + 1 >= ui->cbTables->count())
            break;
        ui->cbTables->setCurrentIndex(ui->cbTables->currentIndex() + 1);
    }
    // Compacting runs only if at least one table was rebuilt, and uses a fresh utility.
    if (rebuilt) {
        try {
            renewUtil();
            m_util->Compact();
        } catch (const std::exception& e) {
            MessageDlg(ExceptionText(e), mtError, mbOK);
            successful = false;
        }
    }
    // The folder is cleaned up while m_running is still set, so nothing can start or close the
    // dialog in between.
    const QString keptNote = endRunFolder();
    m_running = false;
    updateButtons();
    // Any failure changes the closing message to "Prüfen beendet." in both modes, followed by the
    // note on kept files.
    if (rebuild)
        MessageDlg((successful ? QStringLiteral("Reorganisation ist erfolgreich verlaufen.") : QStringLiteral("Prüfen beendet.")) + keptNote,
                   mtInformation, mbOK);
    else
        MessageDlg((successful ? QStringLiteral("Prüfung ist erfolgreich verlaufen.") : QStringLiteral("Prüfen beendet.")) + keptNote,
                   mtInformation, mbOK);
}

void TDlgRestruct::reject()
{
    // Escape and the close button are ignored while a run is going.
    if (m_running)
        return;
    // The connection goes with the dialog, before the program opens the database again.
    m_util.reset();
    QDialog::reject();
}

void TDlgRestruct::closeEvent(QCloseEvent* event)
{
    // Closing the window is refused in the same way during a run.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowRestructDialog(QWidget* owner, TDatabase* database, const QString& workDir)
{
    ShowModalForm(owner, [&](QWidget* parent) -> QDialog* {
        auto* dialog = new TDlgRestruct(parent);
        // Database and work folder are set before the first show, whose fillTables needs the
        // database.
        dialog->SetDatabase(database);
        dialog->SetWorkDir(workDir);
        return dialog;
    });
}
