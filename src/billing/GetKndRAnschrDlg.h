#pragma once
// "Rechnungsanschriften des Kunden": the invoice addresses linked to a customer, one
// of them chosen; links added (a new address or one already there), edited, removed.
#include <QDialog>
#include <memory>

class TDataSource;
class TTable;
namespace Ui { class TdlgGetKndRAnschr; }

class TdlgGetKndRAnschr : public QDialog {
    Q_OBJECT
public:
    explicit TdlgGetKndRAnschr(QWidget* owner);
    ~TdlgGetKndRAnschr() override;

    int FResult = -1;
    int FKndNr = 0;
    TTable* tbKndAnsch;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbOK_clicked();
    void on_pbAbbrechen_clicked();
    void on_pbHinzufuegen_clicked();
    void on_pbEditieren_clicked();
    void on_grdAnschriften_doubleClicked();

private:
    std::unique_ptr<Ui::TdlgGetKndRAnschr> ui;
    TDataSource* dsKndAnsch;
};

// The "Nummer" of the invoice address chosen for the customer, or -1.
int GetKndRAnschr(QWidget* owner, int kndNr);
