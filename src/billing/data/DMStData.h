#pragma once
// The tables the statistics windows share, on the database "dbHotel", each on its
// primary index. The computations themselves read through queries (Statistik.h).
#include <QObject>

class TTable;

class TDMStData : public QObject {
    Q_OBJECT
public:
    explicit TDMStData(QObject* owner = nullptr);

    // Opens every table; raises the engine's error when one cannot be opened.
    void Open();

    TTable* StdLeist;
    TTable* tbZusLeist;
    TTable* tbZimmer;
    TTable* tbZimmTyp;
    TTable* tbBelegung;
    TTable* tbLeistTyp;
    TTable* tbKunde;
    TTable* tbRechnung;
};

extern TDMStData* DMStData;
