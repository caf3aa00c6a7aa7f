#pragma once
// Verification and rebuild of the tables of the data directory, one chosen table
// or all in turn, with the progress of each phase.
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TDlgRestruct;
}
class TBDEUtil;
class TDatabase;

class TDlgRestruct : public QDialog {
    Q_OBJECT
public:
    explicit TDlgRestruct(QWidget* owner);
    ~TDlgRestruct() override;

    // The database whose directory is worked on, and the folder in which each run makes a
    // private folder of its own for its work databases.
    void SetDatabase(TDatabase* database);
    void SetWorkDir(const QString& workDir);
    bool Running() const { return m_running; }
    // The private folder of the current or last run (gone when the run kept nothing).
    QString RunFolder() const { return m_runFolder; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_btnVerify_clicked();
    void on_btnRebuild_clicked();
    void on_cbAllTables_toggled(bool checked);
    void on_cbTables_currentIndexChanged(int index);

private:
    void fillTables();
    void resetBars();
    void updateButtons();
    void renewUtil();
    void run(bool rebuild);
    QString currentPath() const;
    bool makeRunFolder();
    QString endRunFolder();

    Ui::TDlgRestruct* ui;
    TDatabase* m_database = nullptr;
    std::unique_ptr<TBDEUtil> m_util;
    QString m_workDir;
    QString m_runFolder;
    QString m_verifyFile, m_rebuildFile, m_backupFile, m_keyViolFile, m_problemFile;
    bool m_running = false;
    bool m_filled = false;
};

// Shows the dialog modally, centred on its owner.
void ShowRestructDialog(QWidget* owner, TDatabase* database, const QString& workDir);
