#pragma once
// The names of the ten room features ("Ausstatt.db") in one editable grid.
#include <QDialog>

namespace Ui {
class TdlgAusstattung;
}

class TdlgAusstattung : public QDialog {
    Q_OBJECT
public:
    explicit TdlgAusstattung(QWidget* owner);
    ~TdlgAusstattung() override;

    Ui::TdlgAusstattung* ui;

private slots:
    void on_pbOk_clicked();

private:
    void LoadNames();
    // All ten rows or none; false (and the error shown) when they could not be written.
    bool SaveNames();
};
