#pragma once
// One invoice position edited: text, quantity, amount, VAT key and the discount flag.
#include <QDialog>
#include <memory>

namespace Ui { class TdlgEditRechDet; }

class TdlgEditRechDet : public QDialog {
    Q_OBJECT
public:
    explicit TdlgEditRechDet(QWidget* owner);
    ~TdlgEditRechDet() override;

private slots:
    void on_pbOK_clicked();
    void on_pbAbbrechen_clicked();

private:
    friend void EditRechDet(QWidget* editor);
    std::unique_ptr<Ui::TdlgEditRechDet> ui;
};

// Edits the current position of the invoice module's positions (new or existing)
// modally: OK posts it, anything else cancels it.
void EditRechDet(QWidget* editor);
