/*
 * Backs the data directory up into a zip archive, either as a three-page wizard (hint, folder with
 * comment, summary and start) or, after SetDirect, straight from the last page as soon as the
 * dialog shows. preparePage3 collects the files and names the archive; runBackup then hands them
 * to WriteBackup and turns its progress callback into a per-file and an overall bar. The flags
 * m_running and m_finished decide what the buttons, Esc and the close box may do, and m_success
 * decides whether closing accepts or rejects. ExecuteBackup and ExecuteBackupDirect run the dialog
 * modally and read its result through a QPointer.
 */
#include "Datensicherung.h"
#include "ui_Datensicherung.h"

#include "BackupArchive.h"
#include "DateTime.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "Icons.h"
#include "Paths.h"
#include "SysUtils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QTimer>

namespace {

constexpr int kPageCount = 3;
// Skipped when runBackup lists the files it shows progress for and compares the stored count with.
const QString kNetControlFile = QStringLiteral("pdoxusrs.net");

// The folder itself or its nearest existing parent: the drive of a folder still to be made.
QStorageInfo StorageOf(const QString& folder)
{
    // An empty folder means the root; each step goes up one level until a path exists or the root
    // is reached, e.g. "/mnt/usb/neu/a" with only "/mnt/usb" present gives the storage of
    // "/mnt/usb".
    QString path = QDir(folder.isEmpty() ? QDir::rootPath() : folder).absolutePath();
    while (!QFileInfo::exists(path) && !QDir(path).isRoot())
        path = QFileInfo(path).absolutePath();
    return QStorageInfo(path);
}

enum class DriveKind { Removable, Fixed, Remote, CD, Unknown };

// The kind follows the file system type: the listed network file systems, the two optical ones,
// and FAT variants whose disk sysfs reports as removable; everything else, FAT on a fixed disk
// included, counts as Fixed.
DriveKind KindOf(const QStorageInfo& storage)
{
    if (!storage.isValid())
        return DriveKind::Unknown;
    const QByteArray fs = storage.fileSystemType().toLower();
    static const QList<QByteArray> remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph", "glusterfs"};
    if (remote.contains(fs))
        return DriveKind::Remote;
    if (fs == "iso9660" || fs == "udf")
        return DriveKind::CD;
    if (fs == "vfat" || fs == "exfat" || fs == "msdos") {
        // The block device tells whether the medium can be taken out.
        const QString device = QFileInfo(QString::fromLocal8Bit(storage.device())).fileName();
        QString disk = device;
        // Trailing digits are cut to name the whole disk, e.g. "sdb1" becomes "sdb"; a missing or
        // unreadable sysfs entry means Fixed.
        while (!disk.isEmpty() && disk.back().isDigit())
            disk.chop(1);
        QFile removable(QStringLiteral("/sys/block/%1/removable").arg(disk));
        if (removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1")
            return DriveKind::Removable;
    }
    return DriveKind::Fixed;
}

QString KindText(DriveKind kind)
{
    switch (kind) {
    // Any removable medium, a USB stick included, gets this text.
    case DriveKind::Removable: return QStringLiteral("Das gewählte Laufwerk ist eine Diskette.");
    case DriveKind::Fixed: return QStringLiteral("Das gewählte Laufwerk ist eine Festplatte.");
    case DriveKind::Remote: return QStringLiteral("Das gewählte Laufwerk ist ein Netzwerklaufwerk.");
    case DriveKind::CD: return QStringLiteral("Das gewählte Laufwerk ist ein CD-Laufwerk.");
    case DriveKind::Unknown: break;
    }
    return QStringLiteral("Unbekannter Laufwerkstyp.");
}

QString KindIcon(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Removable: return QStringLiteral("drive-removable-media");
    case DriveKind::Remote: return QStringLiteral("folder-network");
    case DriveKind::CD: return QStringLiteral("drive-optical");
    // Fixed and Unknown share the hard-disk icon.
    default: return QStringLiteral("drive-harddisk");
    }
}

int Percent(qint64 done, qint64 size)
{
    // A size of zero or less counts as complete, so an empty file shows 100 instead of dividing by
    // zero; e.g. 250 of 1000 bytes gives 25.
    return size <= 0 ? 100 : static_cast<int>(done * 100 / size);
}

QString Unquoted(const QString& folder)
{
    // Quotes are dropped anywhere in the text, not only at its ends.
    return QString(folder).remove(QLatin1Char('"')).trimmed();
}

} // namespace

// An empty prefix becomes "Backup_".
TDlgBackup::TDlgBackup(QWidget* owner, const QString& dataDir, const QString& prefix, const QString& backupDir)
    : QDialog(owner), ui(new Ui::TDlgBackup), m_dataDir(dataDir),
      m_prefix(prefix.isEmpty() ? QStringLiteral("Backup_") : prefix), m_backupDir(backupDir)
{
    ui->setupUi(this);
    FitFormToButton(this, ui->btnCancel, 8, 8);
    SetDialogButtons(this, ui->btnNext, ui->btnCancel);
    ui->edBackupDir->SetText(m_backupDir);
    ui->edBackupDir->InitialDir = m_backupDir;
    // Every change of the folder edit refreshes the drive line; the call after it fills the line
    // for the starting folder.
    connect(ui->edBackupDir, &TDirectoryEdit::changed, this, [this] { updateDriveInfo(); });
    updateDriveInfo();
    showPage(0);
}

TDlgBackup::~TDlgBackup()
{
    delete ui;
}

bool TDlgBackup::HintSwitchedOff() const
{
    return ui->cbNoHint->isChecked();
}

void TDlgBackup::SetHintSwitchedOff(bool value)
{
    ui->cbNoHint->setChecked(value);
}

QString TDlgBackup::DriveTypeText(const QString& folder)
{
    return KindText(KindOf(StorageOf(folder)));
}

QString TDlgBackup::FreeSpaceText(const QString& folder)
{
    const QStorageInfo storage = StorageOf(folder);
    // An unreadable drive gives an empty text, which updateDriveInfo uses to hide the label.
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return QString();
    return Format(QStringLiteral("freier Speicherplatz :  %.0n Bytes"), {static_cast<double>(storage.bytesAvailable())});
}

void TDlgBackup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The start happens only on the first show, since a dialog can be shown more than once.
    if (!m_startedOnce) {
        m_startedOnce = true;
        if (m_direct) {
            showPage(kPageCount - 1);
            setWindowTitle(QStringLiteral("Datensicherung"));
            ui->btnBack->hide();
            ui->btnNext->hide();
            // Direct mode skips takeBackupFolder, so the folder gets its trailing delimiter here.
            m_backupDir = IncludeTrailingPathDelimiter(Unquoted(m_backupDir));
            preparePage3();
            // once the modal loop runs, so that the progress shows
            QTimer::singleShot(0, this, [this] {
                runBackup();
                on_btnCancel_clicked();
            });
            return;
        }
        // With the hint switched off the wizard opens on the folder page.
        showPage(ui->cbNoHint->isChecked() ? 1 : 0);
    }
}

void TDlgBackup::showPage(int page)
{
    ui->PageControl->setCurrentIndex(page);
    setWindowTitle(Format(QStringLiteral("Datensicherung (Seite %d von %d)"), {page + 1, kPageCount}));
    // Back and Next are off while writing and after the end, so a finished backup cannot be
    // started again; on the last page Next reads "Starten".
    ui->btnBack->setEnabled(page > 0 && !m_running && !m_finished);
    ui->btnNext->setEnabled(!m_running && !m_finished);
    ui->btnNext->setText(page == kPageCount - 1 ? QStringLiteral("&Starten") : QStringLiteral("&Weiter >"));
}

void TDlgBackup::updateDriveInfo()
{
    // Errors while finding out about the drive are no reason to stop the wizard.
    try {
        const QString folder = Unquoted(ui->edBackupDir->Text());
        const QStorageInfo storage = StorageOf(folder);
        const QString drive = storage.isValid() ? storage.rootPath() : QString();
        // Nothing is redrawn while the folder stays on the same drive; m_lastDrive is null only
        // before the first call, so the first call always draws.
        if (drive == m_lastDrive && !m_lastDrive.isNull())
            return;
        m_lastDrive = drive.isNull() ? QStringLiteral("") : drive;
        const DriveKind kind = KindOf(storage);
        ui->lbDriveType->setText(KindText(kind));
        ui->imgDrive->setPixmap(ThemeIcon(KindIcon(kind)).pixmap(32, 32));
        const QString free = FreeSpaceText(folder);
        ui->lbFreeSpace->setText(free);
        ui->lbFreeSpace->setVisible(!free.isEmpty());
    } catch (const std::exception&) {
    }
}

QString TDlgBackup::shortened(const QString& text, const QWidget* label) const
{
    // The middle of text is cut to the label's width, or to its minimum width while the label is
    // narrower, e.g. before it has been laid out.
    const int width = std::max(label->width(), label->minimumWidth());
    return label->fontMetrics().elidedText(text, Qt::ElideMiddle, width);
}

bool TDlgBackup::takeBackupFolder()
{
    const QString folder = Unquoted(ui->edBackupDir->Text());
    // A missing folder is made only after Yes; No, an empty folder or a failed creation keeps the
    // wizard on page 2.
    if (!DirectoryExists(folder)) {
        if (MessageDlg(QStringLiteral("Das angegebene Verzeichnis existiert nicht.\rWollen Sie es neu erstellen?"),
                       mtConfirmation, mbYesNo)
            != mrYes)
            return false;
        if (folder.isEmpty() || !ForceDirectories(folder)) {
            MessageDlg(QStringLiteral("Das Verzeichnis \"%1\" konnte nicht erstellt werden.").arg(folder), mtError, mbOK);
            return false;
        }
    }
    m_backupDir = IncludeTrailingPathDelimiter(folder);
    return true;
}

void TDlgBackup::preparePage3()
{
    // Runs on each entry to page 3, so going back and forth collects the files anew and takes a
    // new time for the archive name.
    m_files = CollectBackupFiles(m_dataDir);
    const TDateTime now = Now();
    m_fileName = BackupFileName(m_prefix, ToQDateTime(now));
    ui->lbDataDir->setText(shortened(m_dataDir, ui->lbDataDir));
    ui->lbDataDir->setToolTip(m_dataDir);
    ui->lbFileCount->setText(QString::number(m_files.size()));
    ui->lbTotalSize->setText(
        Format(QStringLiteral("%.0n Bytes"), {static_cast<double>(BackupFilesSize(m_dataDir, m_files))}));
    ui->lbBackupDirValue->setText(shortened(m_backupDir, ui->lbBackupDirValue));
    ui->lbBackupDirValue->setToolTip(m_backupDir);
    ui->lbBackupFile->setText(m_fileName);
    ui->lbBackupTime->setText(FormatDateTime(QStringLiteral("ddddd t"), now));
}

void TDlgBackup::on_btnBack_clicked()
{
    if (m_running || m_finished || ui->PageControl->currentIndex() == 0)
        return;
    showPage(ui->PageControl->currentIndex() - 1);
}

void TDlgBackup::on_btnNext_clicked()
{
    if (m_running || m_finished)
        return;
    switch (ui->PageControl->currentIndex()) {
    case 0:
        showPage(1);
        break;
    case 1:
        // Page 3 is reached only with a usable folder, and it is filled after it has become the
        // current page.
        if (!takeBackupFolder())
            return;
        showPage(2);
        preparePage3();
        break;
    default:
        runBackup();
        break;
    }
}

void TDlgBackup::runBackup()
{
    m_running = true;
    m_cancelRequested = false;
    // Cancel stays live while writing; it only sets m_cancelRequested, which the Cancelled
    // callback hands to the zip engine.
    ui->btnBack->setEnabled(false);
    ui->btnNext->setEnabled(false);
    m_zipFile = m_backupDir + m_fileName;
    m_hasZipError = false;
    m_zipError.clear();
    m_stored.clear();
    m_sizes.clear();
    m_totalSize = 0;
    // The progress lists leave out the network control file and hold each file's size as read now
    // from the data directory.
    for (const QString& name : std::as_const(m_files)) {
        if (name.compare(kNetControlFile, Qt::CaseInsensitive) == 0)
            continue;
        m_stored << name;
        m_sizes << QFileInfo(QDir(m_dataDir).filePath(name)).size();
        m_totalSize += m_sizes.last();
    }
    // -1 makes the first progress call always show the first file name.
    m_currentFile = -1;
    int stored = 0;
    try {
        ZipCallbacks callbacks;
        callbacks.Progress = [this](double done) { showProgress(done); };
        callbacks.Cancelled = [this] {
            // Events are processed on each cancel check, so Cancel clicks and repaints get through
            // while the archive is written.
            QCoreApplication::processEvents();
            return m_cancelRequested;
        };
        stored = WriteBackup(m_dataDir, m_files, m_zipFile, ui->meBemerkung->toPlainText(), callbacks);
    } catch (const std::exception& e) {
        // The zip engine's message, or that of anything else that went wrong on the way.
        m_hasZipError = true;
        m_zipError = ExceptionText(e);
    }
    ui->lbCurrentFile->clear();
    // Success needs no exception and every listed file stored, e.g. 11 stored of 12 listed counts
    // as failure even without an error.
    m_success = !m_hasZipError && stored == m_stored.size();
    // a finished backup shows full bars; a failed one empty ones
    ui->pbFile->setValue(m_success ? 100 : 0);
    ui->pbTotal->setValue(m_success ? 100 : 0);
    m_running = false;
    m_finished = true;
    ui->btnBack->setEnabled(false);
    ui->btnNext->setEnabled(false);
    // From here the dialog can only close, so Cancel becomes Close.
    ui->btnCancel->setText(QStringLiteral("Schließen"));
    if (m_success)
        MessageDlg(Format(stored == 1 ? QStringLiteral("%d Datei wurde erfolgreich gesichert.")
                                      : QStringLiteral("%d Dateien wurden erfolgreich gesichert."),
                          {stored}),
                   mtInformation, mbOK);
    else
        MessageDlg(Format(QStringLiteral("Fehler beim Erstellen der Datensicherung.\r(%s)"), {m_zipError}), mtError, mbOK);
}

void TDlgBackup::showProgress(double done)
{
    const int count = static_cast<int>(m_stored.size());
    if (count == 0)
        return;
    // The zip engine reports the share of the files done; each file takes an equal part of it.
    const double position = std::clamp(done, 0.0, 1.0) * count;
    // Held at the last file, so done 1.0 does not index past the list.
    const int index = std::min(count - 1, static_cast<int>(position));
    if (index != m_currentFile) {
        m_currentFile = index;
        ui->lbCurrentFile->setText(shortened(m_stored.at(index), ui->lbCurrentFile));
        ui->pbFile->setValue(0);
    }
    const qint64 fileDone = static_cast<qint64>((position - index) * m_sizes.at(index));
    qint64 totalDone = fileDone;
    for (int i = 0; i < index; ++i)
        totalDone += m_sizes.at(i);
    // At 1.0 both bars show 100 whatever the rounding of the share gives.
    ui->pbFile->setValue(done >= 1.0 ? 100 : Percent(fileDone, m_sizes.at(index)));
    ui->pbTotal->setValue(done >= 1.0 ? 100 : Percent(totalDone, m_totalSize));
    QCoreApplication::processEvents();
}

void TDlgBackup::on_btnCancel_clicked()
{
    // While writing only a cancel request is recorded; afterwards success accepts and anything
    // else rejects, so exec's result follows m_success.
    if (m_running) {
        m_cancelRequested = true;
        return;
    }
    if (m_success)
        accept();
    else
        QDialog::reject();
}

void TDlgBackup::reject()
{
    // Esc and the close box: never while the archive is being written.
    if (m_running)
        return;
    // Otherwise it closes like the Cancel/Close button, accepting after a successful backup.
    on_btnCancel_clicked();
}

void TDlgBackup::closeEvent(QCloseEvent* event)
{
    // The close box is ignored while the archive is written.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ExecuteBackup(QWidget* owner, const QString& dataDir, const QString& prefix, const QString& backupDir,
                   bool& showHint, QString& zipName)
{
    // If the dialog has been destroyed by the time ShowModalForm returns, the QPointer is null and
    // the call gives false with showHint unchanged.
    QPointer<TDlgBackup> wizard;
    ShowModalForm(owner, [&](QWidget* parent) -> QDialog* {
        wizard = new TDlgBackup(parent, dataDir, prefix, backupDir);
        wizard->SetHintSwitchedOff(!showHint);
        return wizard;
    });
    if (!wizard)
        return false;
    // showHint is written back even when the backup failed or was cancelled.
    showHint = !wizard->HintSwitchedOff();
    if (!wizard->Succeeded())
        return false;
    zipName = wizard->ZipFile();
    return true;
}

bool ExecuteBackupDirect(QWidget* owner, const QString& dataDir, const QString& prefix, const QString& backupDir,
                         QString& zipName)
{
    const QString folder = Unquoted(backupDir);
    // The folder is made before any dialog opens, since direct mode has no page that could ask; an
    // empty folder or a failed creation shows the error and no dialog.
    if (folder.isEmpty() || (!DirectoryExists(folder) && !ForceDirectories(folder))) {
        MessageDlg(QStringLiteral("Das Verzeichnis \"%1\" konnte nicht erstellt werden.").arg(folder), mtError, mbOK);
        return false;
    }
    QPointer<TDlgBackup> dialog;
    ShowModalForm(owner, [&](QWidget* parent) -> QDialog* {
        // The unquoted folder is passed on, and showEvent still adds its trailing delimiter.
        dialog = new TDlgBackup(parent, dataDir, prefix, folder);
        dialog->SetDirect(true);
        return dialog;
    });
    if (!dialog || !dialog->Succeeded())
        return false;
    zipName = dialog->ZipFile();
    return true;
}
