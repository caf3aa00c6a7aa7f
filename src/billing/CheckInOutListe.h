#pragma once
// The arrival and departure lists: the occupancies arriving or leaving in a period with
// their guests, printed as "Check-In-Liste" or "Check-Out-Liste" with the booking, the
// customer, the room and the guests of each occupancy.
#include "ListeFenster.h"
#include "ListenData.h"
#include "ReportJob.h"

class TDataSource;
class TQuery;
class TTable;

namespace Ui {
class TfrmCheckInOutListe;
}

class TfrmCheckInOutListe : public TfrmListe {
    Q_OBJECT
public:
    ~TfrmCheckInOutListe() override;

    TQuery* tbBelegung;
    TDataSource* dsBelegung;
    TTable* tbWohnt;
    TDataSource* dsWohnt;
    TTable* tbBuch;
    TTable* tbKunde;
    TTable* tbZimmer;
    ReportJob LL;

    void Filtern();

protected:
    TfrmCheckInOutListe(QWidget* parent, TAnAbreise art);
    void FormShow() override;

private:
    void defineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord);

    Ui::TfrmCheckInOutListe* ui;
    TAnAbreise m_art;
    bool m_offen = false;
};

class TfrmCheckInListe : public TfrmCheckInOutListe {
    Q_OBJECT
public:
    explicit TfrmCheckInListe(QWidget* parent = nullptr);
};

class TfrmCheckOutListe : public TfrmCheckInOutListe {
    Q_OBJECT
public:
    explicit TfrmCheckOutListe(QWidget* parent = nullptr);
};
