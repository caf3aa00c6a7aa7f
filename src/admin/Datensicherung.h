#pragma once
// The backup wizard: a hint page, the choice of the backup folder with a comment,
// and the page that writes the zip archive of the data directory.
#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class TDlgBackup;
}

class TDlgBackup : public QDialog {
    Q_OBJECT
public:
    TDlgBackup(QWidget* owner, const QString& dataDir, const QString& prefix, const QString& backupDir);
    ~TDlgBackup() override;

    bool Succeeded() const { return m_success; }
    QString ZipFile() const { return m_zipFile; }
    bool HintSwitchedOff() const;
    void SetHintSwitchedOff(bool value);
    bool Running() const { return m_running; }
    // Without the wizard's pages: the backup runs into the given folder as soon as the
    // dialog shows, with its progress and result, and the dialog then closes.
    void SetDirect(bool direct) { m_direct = direct; }

    // The drive information of a folder: the text of its kind and the free space
    // (empty when it cannot be read).
    static QString DriveTypeText(const QString& folder);
    static QString FreeSpaceText(const QString& folder);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_btnBack_clicked();
    void on_btnNext_clicked();
    void on_btnCancel_clicked();

private:
    void showPage(int page);
    void updateDriveInfo();
    bool takeBackupFolder();
    void preparePage3();
    void runBackup();
    void showProgress(double done);
    QString shortened(const QString& text, const QWidget* label) const;

    Ui::TDlgBackup* ui;
    QString m_dataDir;
    QString m_prefix;
    QString m_backupDir;
    QString m_fileName;
    QString m_zipFile;
    QString m_lastDrive;
    QStringList m_files;      // collected on the step to the last page
    QStringList m_stored;     // the files given to the zip engine, in their order
    QList<qint64> m_sizes;
    qint64 m_totalSize = 0;
    int m_currentFile = -1;
    QString m_zipError;
    bool m_hasZipError = false;
    bool m_success = false;
    bool m_finished = false;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_startedOnce = false;
    bool m_direct = false;
};

// Shows the wizard modally; showHint false ticks "don't show again" and starts on the
// folder page, and comes back as the opposite of that box. True, with zipName the
// archive's path, when the backup succeeded.
bool ExecuteBackup(QWidget* owner, const QString& dataDir, const QString& prefix, const QString& backupDir,
                   bool& showHint, QString& zipName);

// The backup at the program's end: straight into backupDir (made when missing) with the
// progress and the result, no pages to go through. True, with zipName, when it succeeded.
bool ExecuteBackupDirect(QWidget* owner, const QString& dataDir, const QString& prefix, const QString& backupDir,
                         QString& zipName);
