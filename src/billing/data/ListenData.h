#pragma once
// The lists of occupancies, guests, arrivals, departures and booked services: the rows of
// a period read by one query through the index that fits (never row by row), their sort
// orders, the VAT of a booked service at its own date and the print run all lists share.
//
// A period is the whole days from von to bis: [von, bis + 1). A row at 00:00 of the day
// after bis belongs to the next period, never to both.
#include "DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>

class ReportJob;
class TDataSet;
class TMwst;
class TQuery;

// The fields of an index of a catalogue table, in order; the primary key for an empty name.
// Raises EDatabaseError for a table or index the catalogue does not know.
QStringList ListenIndexFelder(const QString& tableName, const QString& indexName);
// The named indexes of a catalogue table, as a sort box offers them.
QStringList ListenIndexNamen(const QString& tableName);

// ---------------------------------------------------------------- occupancy list

enum class TBelegStatus { Vollstaendig, Reserviert, Eingecheckt, Ausgecheckt };

struct TBelegAuswahl {
    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;
    TBelegStatus Status = TBelegStatus::Vollstaendig;
    bool ZimmerFiltern = false;
    int ZimmerVon = 0;
    int ZimmerBis = 0;
};

// Fields in this order: "Buch-Nr." (hidden), "Zimmer-Nr.", "Gebucht auf", "Personenzahl",
// "Belegt von", "Belegt bis", "Checked_In", "Checked_Out".
void DefineBelegungsFelder(TQuery* q);
// (Re)opens q on the occupancies that overlap the period and pass status and rooms, in
// the order of the index ("" = booking, customer, room).
void OeffneBelegungsliste(TQuery* q, const TBelegAuswahl& a, const QString& indexName);

// ---------------------------------------------------------------- guest list

// The guest fields of the guest list with the occupancy's "Belegt von" and "Belegt bis".
void DefineGaesteFelder(TQuery* q);
// The guests whose occupancy overlaps the period, in the order of a WOHNT index.
void OeffneGaesteliste(TQuery* q, TDateTime von, TDateTime bis, const QString& indexName);

// ---------------------------------------------------------------- arrival and departure lists

enum class TAnAbreise { Anreise, Abreise };

// The occupancy fields with "Kundenname" and "Kundenvorname" of the customer.
void DefineAnAbreiseFelder(TQuery* q);
// The occupancies arriving ("Belegt von") or leaving ("Belegt bis") in the period.
void OeffneAnAbreiseliste(TQuery* q, TAnAbreise art, TDateTime von, TDateTime bis, const QString& indexName);
// The guests of the current detail rows for "GAESTE.Liste": one line per guest (LF between
// them), the trimmed name and, when there is one, "; " and the trimmed first name.
QString GaesteText(TDataSet* wohnt, int& anzahl);

// ---------------------------------------------------------------- booked services

enum class TLeistArt { Standard, Zusatz };
enum class TZusAuswahl { Alle, Kategorie, Leistung };

struct TLeistAuswahl {
    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;
    // Standard page: a service number or -1 for all. Additional page: by Auswahl.
    TZusAuswahl Auswahl = TZusAuswahl::Alle;
    QString Kategorie;
    int LeistungNr = -1;
};

// The fields of "LstStd" or "LstZus" in list order with the looked-up names and the
// calculated "NettoBetrag", "StSatz", "StBetrag", "BruttoBetrag" from mwst, which the
// list owns: its date follows each row, no other window sees it move. Until mwst is
// made, the calculated fields stay empty.
void DefineLeistungsFelder(TQuery* q, TLeistArt art, const std::unique_ptr<TMwst>& mwst);
void OeffneLeistungsliste(TQuery* q, TLeistArt art, const TLeistAuswahl& a, const QString& indexName);

// ---------------------------------------------------------------- printing

// Prints the rows of list through the report type name: false, and nothing printed, when
// the list has no row. The list returns to the row that was current, also on an error,
// which travels on.
bool DruckeListe(const QString& name, ReportJob& LL, TDataSet* list);
