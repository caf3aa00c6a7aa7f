#pragma once
// The customer and invoice-address searches: one dialog over the table's
// number, name and search term, handing back the chosen number.
#include <QList>
#include <QString>

#include "DBGrid.h"
#include "SuchDialog.h"

class TDataSource;
class TTable;

namespace Ui {
class TdlgAdressSuche;
}

// What differs between the two searches.
struct TAdressSucheArt {
    QString Caption;
    QString TableName;
    QString StartIndex;     // order the grid opens in ("" = key order)
    QString NameIndex;      // index of the item "Name:"
    QString OkCaption;      // the accepting button
    QList<TDBGridColumn> Columns;
    QList<int> Widths;      // of the columns, in digits: narrower than their fields, so that more are seen
};

class TdlgAdressSuche : public TSuchDialog {
    Q_OBJECT
public:
    TdlgAdressSuche(QWidget* owner, const TAdressSucheArt& art);
    ~TdlgAdressSuche() override;

    Ui::TdlgAdressSuche* ui;
    TTable* tbAdr;
    TDataSource* dsAdr;

    // Opens the table in its starting order; raises EDatabaseError when it cannot be opened.
    void OpenTable();

private:
    const TAdressSucheArt m_art;
};

class TdlgKndSuche : public TdlgAdressSuche {
    Q_OBJECT
public:
    explicit TdlgKndSuche(QWidget* owner);
};

class TdlgRAnschrSuche : public TdlgAdressSuche {
    Q_OBJECT
public:
    explicit TdlgRAnschrSuche(QWidget* owner);
};

// The chosen "Nummer", or -1 when cancelled or the table is empty.
int SearchKunde(QWidget* Owner);
int SearchRAnschr(QWidget* Owner);
