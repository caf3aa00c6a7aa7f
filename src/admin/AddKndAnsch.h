#pragma once
// The choice made when an invoice address is attached to a customer: a new
// address, or one of those already there.
#include <QDialog>

namespace Ui {
class TDlgAddKndAnsch;
}

class TDlgAddKndAnsch : public QDialog {
    Q_OBJECT
public:
    // The result of "Neue Rechnungsanschrift..."; every other close means choosing an existing one.
    static constexpr int Neu = 100;

    explicit TDlgAddKndAnsch(QWidget* owner);
    ~TDlgAddKndAnsch() override;

    Ui::TDlgAddKndAnsch* ui;

private slots:
    void on_pbNeu_clicked();
    void on_pbVorhanden_clicked();
};
