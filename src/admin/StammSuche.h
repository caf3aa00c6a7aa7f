#pragma once
// The search dialogs of rooms, standard services and additional services: one
// dialog over the table's number, description and (rooms, additional services)
// category, handing back the chosen number.
#include <QList>
#include <QString>

#include "DBGrid.h"
#include "SuchDialog.h"

class TDataSource;
class TTable;

namespace Ui {
class TdlgStammSuche;
}

// What differs between the three searches.
struct TStammSucheArt {
    QString Caption;
    QString TableName;
    bool MitKategorie = false;          // the item "Kategorie:" (index "Typen")
    QList<TDBGridColumn> Columns;
};

class TdlgStammSuche : public TSuchDialog {
    Q_OBJECT
public:
    TdlgStammSuche(QWidget* owner, const TStammSucheArt& art);
    ~TdlgStammSuche() override;

    Ui::TdlgStammSuche* ui;
    TTable* tbStamm;
    TDataSource* dsStamm;

    // Opens the table in key order; raises EDatabaseError when it cannot be opened.
    void OpenTable();

private:
    const TStammSucheArt m_art;
};

class TdlgZimmerSuche : public TdlgStammSuche {
    Q_OBJECT
public:
    explicit TdlgZimmerSuche(QWidget* owner);
};

class TdlgStdLeistSuche : public TdlgStammSuche {
    Q_OBJECT
public:
    explicit TdlgStdLeistSuche(QWidget* owner);
};

class TdlgZusLeistSuche : public TdlgStammSuche {
    Q_OBJECT
public:
    explicit TdlgZusLeistSuche(QWidget* owner);
};

// The chosen "Nummer", or -1 when cancelled or the table is empty.
int SearchZimmer(QWidget* Owner);
int SearchStdLeist(QWidget* Owner);
int SearchZusLeist(QWidget* Owner);
