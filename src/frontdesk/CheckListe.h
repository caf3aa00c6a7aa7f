#pragma once
// The rooms due for check-in or check-out, narrowed to a day and a customer, with the
// check-in or check-out dialog opened on the selected row.
#include "DateTime.h"

#include <QWidget>

class TDataSource;
class TFormStorage;
class TQuery;
class TTable;

namespace Ui {
class TfrmCheckListe;
}

class TfrmCheckListe : public QWidget {
    Q_OBJECT
public:
    TfrmCheckListe(QWidget* owner, bool checkOut);
    ~TfrmCheckListe() override;

    int FilterKndNr = 0;
    TDateTime FilterDatum = 0;

    TQuery* Query1;
    TDataSource* dsBelegung;
    TTable* tbBuchung;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnStartSearchClick();
    void btnCheckClick();
    void edSuchKndNrExit();
    void edDatumExit();
    void BitBtn1Click();
    void btnSucheClick();
    void neuLesen();
    void updateButton();

    Ui::TfrmCheckListe* ui;
    bool m_checkOut;
    bool m_shown = false;
    TFormStorage* FormStorage;
};

class TfrmCheckIn : public TfrmCheckListe {
    Q_OBJECT
public:
    explicit TfrmCheckIn(QWidget* owner) : TfrmCheckListe(owner, false) {}
};

class TfrmCheckOut : public TfrmCheckListe {
    Q_OBJECT
public:
    explicit TfrmCheckOut(QWidget* owner) : TfrmCheckListe(owner, true) {}
};
