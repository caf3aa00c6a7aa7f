#pragma once
// The search dialogs of rooms, standard services and additional services: one
// dialog over the table's number, description and (rooms, additional services)
// category, handing back the chosen number.
#include <QDialog>
#include <QList>
#include <QString>

#include "DBGrid.h"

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

class TdlgStammSuche : public QDialog {
    Q_OBJECT
public:
    TdlgStammSuche(QWidget* owner, const TStammSucheArt& art);
    ~TdlgStammSuche() override;

    Ui::TdlgStammSuche* ui;
    TTable* tbStamm;
    TDataSource* dsStamm;
    // The chosen number; -1 until "Ok" or a double click on a row.
    int Result = -1;

    // Opens the table in key order; raises EDatabaseError when it cannot be opened.
    void OpenTable();

private slots:
    void on_rbNummer_toggled(bool checked);
    void on_rbBezeichnung_toggled(bool checked);
    void on_rbKategorie_toggled(bool checked);
    void on_pbSuchen_clicked();
    void on_pbOk_clicked();
    void on_DBGrid1_dblClick();

private:
    void enableItem();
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
