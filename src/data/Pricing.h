#pragma once
// The hotel's pricing rules: the occupant of a room at a moment, seasons,
// billing periods, prices of periods and stays, payment-type texts and the
// second currency. No state of their own; they read HotelSettings.
#include "DateTime.h"

#include <QString>

// The occupancy of room at moment (both ends of an occupancy count): true and its
// booking and customer numbers; false leaves buchNr and kndNr as they were.
// Reads through a query of its own on "dbHotel", so no shared table moves.
bool FindBelegung(int room, int& buchNr, int& kndNr, TDateTime moment);

// Whether the day and month of date lie in one of the hotel's two seasons.
bool IsSaison(TDateTime date);

// Billing periods of a stay: 1 for an interval <= 0; a fractional interval
// divides the exact span and rounds half to even; a whole interval divides the
// whole days and truncates. EIntOverflow when the count leaves 32 bits.
int CalcAnzahl(TDateTime start, TDateTime end, double interval);

// count periods at the price valid on date.
double CalcPreis(int count, double seasonPrice, double normalPrice, TDateTime date);

// count periods from start, each at the price of its own day when prices follow
// the season ("Preisangleichung"), otherwise all at the price of start.
double CalcSumme(int count, double seasonPrice, double normalPrice, TDateTime start, double interval);

// Text of a payment type ("Zahlungsart"); empty for an unknown one.
void GetZahlArtText(int zahlungsart, QString& text);

// amount in the second currency; 0 while no rate is set.
double ToZweitWaehrung(double amount);
