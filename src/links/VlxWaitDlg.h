#pragma once
// Shown while a point-of-sale system holds the exchange's lock; "Abbrechen" or closing gives up.
#include <QDialog>

namespace Ui {
class TVlxWaitDlg;
}

class TVlxWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit TVlxWaitDlg(QWidget* owner);
    ~TVlxWaitDlg() override;

    bool Cancelled() const { return m_cancelled; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_pbAbbrechen_clicked();

private:
    Ui::TVlxWaitDlg* ui;
    bool m_cancelled = false;
};

// Lets the exchange show this dialog while it waits for its partner.
void InstallVlxWaitDlg();
