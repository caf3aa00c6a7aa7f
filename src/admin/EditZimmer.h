#pragma once
// The room editor: one row of "ZIMMER.DB" with its features and its offer on
// the online-booking module; and the feature string of a room as a list.
#include "StammEdit.h"

class QListWidget;
class TQuery;
class TTable;

namespace Ui {
class TdlgEditZimmer;
}

class TdlgEditZimmer : public TdlgStammEdit {
    Q_OBJECT
public:
    TdlgEditZimmer(QWidget* owner, TTable* table);
    ~TdlgEditZimmer() override;

    Ui::TdlgEditZimmer* ui;
    // "select max(Nummer) as Nummer, count(*) as Anzahl from Zimmer"
    TQuery* quMaxNummer;

    void NewRecord() override;
    // The check box of the online offer only with the module, its edits only when ticked.
    void UpdateInternetControls();

protected:
    // The features go into the row first; then the category must be chosen.
    bool CheckOk() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_cbQVAktiv_clicked();

private:
    void edBezeichnungExit();
};

// Shows the room editor on the current row, or the row being inserted, of table;
// true when the row was posted.
bool EditZimmer(QWidget* Owner, TTable* RoomTable);

// Fills a multi-select list with the named features (each item carries its
// number 1 to 10) and selects those marked "+"; an empty string has none.
void AusstattungToList(QListWidget* ListBox, const QString& FeatureString);
// The ten-character feature string of the list's selection; features not listed are "-".
QString ListToAusstattung(const QListWidget* ListBox);
