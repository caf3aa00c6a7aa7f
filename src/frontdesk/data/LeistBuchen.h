#pragma once
// Booking one service onto an occupied room: its price rules and the rows it writes
// into "LstStd.DB" or "LstZus.DB" (one row, one row per unit, spread over the stay,
// or merged into an equal unbilled row). Free of windows so that the rules can be
// tested on their own; the service-booking dialog collects the values.
#include "DateTime.h"

#include <QString>
#include <functional>

class TDataSet;

// Rounds to the currency's decimals, a half to the even neighbour.
double RundeBetrag(double value);
// a / b, 0 when b is 0.
double TeileOderNull(double a, double b);

// The total of n units: spread over the stay by the interval (each unit at the price of its
// own day where prices follow the season) or all at the price of date.
double LeistungsTotal(int n, double saisonPreis, double normalPreis, TDateTime datum, double intervall,
                      bool aufteilen);

// What is booked: the scratch row's values and the chosen service's rules.
struct TLeistBuchung {
    bool Standard = true;
    int BuchNr = 0;
    int KndNr = 0;
    int ZimmerNr = 0;
    int PersonNr = 0;
    TDateTime Datum = 0; // of the scratch row (the dialog's date)
    int LeistNr = 0;
    int Anzahl = 0;
    double Summe = 0;
    QString Bezeichnung;
    int StKZ = 0;
    bool Netto = false;
    bool Einzeln = false;   // one row per unit (checked and enabled)
    bool Aufteilen = false; // per-unit rows spread by the interval
    double Intervall = 0;   // billing interval of the service, days
    bool Zusammenfassen = false;
    double Saisonpreis = 0;
    double Normalpreis = 0;
    bool PreisGeaendert = false; // the unit price was typed
    TDateTime BelegtBis = 0;
};

// The service table and its number field of a kind.
QString LeistTabelle(bool standard);
QString LeistNrFeld(bool standard);

// Writes the rows in one write transaction; darueberHinaus is asked once when a per-unit row
// would start after the occupancy's end (false: that row and the later ones are left out).
// The number of rows written or merged into; raises the engine's error, nothing written then.
int BucheLeistung(const TLeistBuchung& b, const std::function<bool()>& darueberHinaus);

extern const QString SLeistungUeberBelegung;
