#pragma once
// The directory dialog: the data directory and the user's report folder.
#include <QDialog>
#include <QString>

namespace Ui {
class TDlgDBConfig;
}

class TDlgDBConfig : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDBConfig(QWidget* owner, bool hideReportPage = false);
    ~TDlgDBConfig() override;


private slots:
    void on_pbOk_clicked();

private:
    Ui::TDlgDBConfig* ui;
    QString m_oldDatabaseDir;
    QString m_oldReportsDir;
    bool m_reportPageVisible;
};

// Shows the dialog modally; true when it was closed with OK.
bool ShowDBConfig(QWidget* owner, bool hideReportPage);
