#pragma once
// The customer editor: one row of "KUNDE.DB" on three pages, the last one
// listing the customer's invoice addresses ("KNDANSCH.DB" links) with
// buttons to add, remove and edit them.
#include <QDialog>

class TDataSource;
class TTable;

namespace Ui {
class TdlgEditKnd;
}

class TdlgEditKnd : public QDialog {
    Q_OBJECT
public:
    TdlgEditKnd(QWidget* owner, TTable* customers);
    ~TdlgEditKnd() override;

    // Opens the customer's links and the addresses they name; raises
    // EDatabaseError ("Tabelle konnte nicht geöffnet werden. Fehler: %s").
    void OpenTables();

    Ui::TdlgEditKnd* ui;
    TDataSource* dsKunde;
    TTable* tbKndAnsch;        // the links: details of the customer
    TDataSource* dsKndAnsch;
    TTable* tbRAnschr;         // the address of the current link
    TDataSource* dsRAnschr;
    TTable* tbRAnschrListe;    // name and place of every linked address

public slots:
    // A link row that was not posted is dropped when the dialog closes.
    void done(int result) override;

private slots:
    void on_pbAdd_clicked();
    void on_pbEditAnschr_clicked();
    void on_grdAnschr_dblClick();
    void on_pbMail_clicked();

private:
    void EditAnschrift();
    TTable* m_customers;
};

// Edits the customer table's current row, or the row being inserted, which is
// posted at once so that addresses can be linked to it. True when the row was
// posted; a new customer that is not kept is removed with its links and its
// number given back.
bool EditKunde(QWidget* Owner, TTable* CustomerTable);
