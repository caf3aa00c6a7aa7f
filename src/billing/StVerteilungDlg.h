#pragma once
// "Steuerverteilung": the rate and the tax of each VAT key as the invoice stores them.
#include <QDialog>
#include <memory>

class TDataSet;
namespace Ui { class TdlgStVerteilung; }

class TdlgStVerteilung : public QDialog {
    Q_OBJECT
public:
    TdlgStVerteilung(QWidget* owner, TDataSet* rechnung);
    ~TdlgStVerteilung() override;

private slots:
    void on_pbSchliessen_clicked();

private:
    std::unique_ptr<Ui::TdlgStVerteilung> ui;
};

// The VAT breakdown of the invoice table's current row.
void ShowStVerteilung(QWidget* owner, TDataSet* rechnung);
