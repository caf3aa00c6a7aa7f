#pragma once
// The hotel's business settings, copied from the one record of "FIRMA.DB" at
// every opening of the database and after the hotel data were saved.
#include "DateTime.h"

#include <QString>

class TDM;

struct THotelSettings {
    TDateTime Saison1Von = 0;
    TDateTime Saison1Bis = 0;
    TDateTime Saison2Von = 0;
    TDateTime Saison2Bis = 0;
    TDateTime CheckInZeit = 0;
    TDateTime CheckOutZeit = 0;
    int VorgabeStKZ = 0;
    int VorgabeStKZLogis = 0;
    bool NettoPreise = false;
    bool Preisangleichung = false;
    QString WaehrungKZ;
    double ZweitWKurs = 0;
    QString ZweitWKZ;
    QString Land;
    QString DruckName1;
    QString DruckName2;
};

// Process-wide; written only by LoadHotelSettings.
extern THotelSettings HotelSettings;

// Name of the hotel record made at the first opening of an empty "FIRMA.DB".
extern const QString SDefaultHotelName;

// Reads the hotel record of dm (made with its defaults when the table is empty)
// into HotelSettings and makes its currency the symbol of every money format.
// With propagate, a change of "Nettopreise" against the last loaded value is
// written to the "Netto" flags of rooms, services and unbilled booked services
// (SetNettoFlags); when that fails, HotelSettings keeps its previous values and
// the error travels on.
void LoadHotelSettings(TDM* dm, bool propagate);
// The same on the central data module DM.
void LoadHotelSettings(bool propagate);

// Posts the hotel record being edited in dm->tbFirma and reloads the settings
// with propagation, all in one transaction. On failure nothing of it stays
// written, HotelSettings keep their values, the record is in edit again with
// the values the user gave, and the error travels on.
void SaveHotelData(TDM* dm);

// Writes netto into "Netto" of every row of "ZIMMER.DB", "Stdleist.DB" and
// "Zusleist.db" and of every unbilled row of "LstZus.DB" and "LstStd.DB".
// All or nothing: it joins a transaction of dm's database that is already
// running (whose owner then commits or rolls back), or runs in one of its own.
void SetNettoFlags(TDM* dm, bool netto);
