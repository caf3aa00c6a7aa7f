#pragma once
// Invoices computed by hand: one hotel per case (gross or net prices, seasons with or
// without pricing night by night, a second currency), booking 1 of customer 1 with its
// rooms, guests and booked services, the kind of invoice to make, and every figure the
// invoice must store and show. The figures were worked out on paper from the rules a
// hotel bills by, not from the program: VAT key 1 is 19 %, key 2 7 % (rooms), both taken
// from the amount they are part of; each position's amount, its discounted amount and its
// tax are rounded to the cent before they are summed; the deposit counts on final
// invoices only. Shared by the tests that make these invoices and those that print them.
#include "DBTables.h"
#include "DateTime.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace rechnung_faelle {

struct Zimmer {
    int nummer;
    const char* typ;
    double normal, normalPP, saison, saisonPP;
    const char* rechnungstext;
    TDateTime von, bis;
    int personen;
};

struct Gast {
    int zimmer, person;
    const char* name;
    const char* vorname;
};

// A booked service: standard ("Frühstück", catalogue 1, discountable) or additional
// ("Minibar" catalogue 1, "Telefon" catalogue 2, neither discountable); VAT key 1.
struct Leistung {
    bool zusatz;
    int katalog;
    int zimmer, person;
    const char* text;
    int anzahl;
    double summe;
};

// A position as stored and as the positions grid shows it.
struct Position {
    int art;
    const char* text;
    int anzahl;
    double summe;
    int stKz;
    double netto, brutto; // rounded to the cent, as shown
};

struct Fall {
    const char* name;
    // the hotel
    bool nettoPreise;
    bool saison;           // season 1 from 1 July to 31 August
    bool preisangleichung; // priced night by night
    const char* zweitWKZ;
    double zweitWKurs;
    // the booking and its customer
    int rabatt;       // the customer's discount in percent
    double anzahlung; // the booking's deposit
    QList<Zimmer> zimmer;
    QList<Gast> gaeste;
    QList<Leistung> leistungen;
    // the invoice made: kind, room and guest chosen in the new-invoice dialog
    int kind, room, person;
    // expected
    QList<Position> positionen;
    double summeNetto, summeBrutto, summeMwSt, summeRabatt;
    double gesamtNetto, gesamtBrutto, saldo, zweitW;
    double stSumme1, stSumme2;
    const char* name1; // the address the invoice takes
};

inline TDateTime At(int day, int month, int hour) { return EncodeDateTime(2026, month, day, hour, 0, 0, 0); }

inline const QList<Zimmer> kGruppe = {{201, "EZ", 60, 0, 0, 0, "", At(5, 10, 14), At(7, 10, 10), 1},
                                      {202, "EZ", 60, 0, 0, 0, "", At(5, 10, 14), At(7, 10, 10), 1},
                                      {203, "EZ", 60, 0, 0, 0, "", At(5, 10, 14), At(7, 10, 10), 1}};
inline const QList<Gast> kGruppenGaeste = {{201, 1, "Albers", "Anna"}, {202, 2, "Bode", "Bernd"}, {203, 3, "Claus", "Clara"}};
inline const QList<Leistung> kGruppenFruehstueck = {{false, 1, 201, 1, "Frühstück", 2, 22},
                                                    {false, 1, 202, 2, "Frühstück", 2, 22},
                                                    {false, 1, 203, 3, "Frühstück", 2, 22}};

inline const QList<Fall> kFaelle = {
    // 3 nights x (80 + 2 x 20) = 360, tax 360 - 360/1.07 = 23.55; breakfast 25, tax 3.99
    {"gross hotel: final invoice of a double room with breakfast", false, false, false, "", 0, 0, 0,
     {{101, "DZ", 80, 20, 0, 0, "", At(10, 5, 14), At(13, 5, 10), 2}},
     {{101, 1, "Albers", "Anna"}},
     {{false, 1, 101, 1, "Frühstück", 2, 25}},
     0, 0, 0,
     {{0, "Zimmer 101 (DZ) / 2 Pers.", 3, 360, 2, 336.45, 360}, {1, "Frühstück", 2, 25, 1, 21.01, 25}},
     357.46, 385, 27.54, 0, 357.46, 385, 385, 0, 3.99, 23.55, "Albers"},
    // net, discount 10 %: room 150 -> 135, tax 9.45; breakfast 30 -> 27, tax 5.13; minibar
    // 8.40 not discountable, tax 1.596 -> 1.60; 170.40 + 16.18 = 186.58, less the deposit 50
    {"net hotel: discount 10 %, a service not discountable, deposit 50", true, false, false, "", 0, 10, 50,
     {{102, "EZ", 50, 0, 0, 0, "Einzelzimmer Garten", At(10, 5, 14), At(13, 5, 10), 1}},
     {{102, 1, "Albers", "Anna"}},
     {{false, 1, 102, 1, "Frühstück", 3, 30}, {true, 1, 102, 1, "Minibar", 1, 8.40}},
     0, 0, 0,
     {{0, "Einzelzimmer Garten / 1 Pers.", 3, 150, 2, 150, 160.50},
      {1, "Frühstück", 3, 30, 1, 30, 35.70},
      {2, "Minibar", 1, 8.40, 1, 8.40, 10.00}},
     188.40, 186.58, 16.18, 18, 170.40, 186.58, 136.58, 0, 6.73, 9.45, "Albers"},
    // 29.6. to 3.7., night by night: 80 + 80 + 100 + 100 and 2 x (20 + 20 + 25 + 25) = 540,
    // tax 35.33; a call of 2.40, tax 0.38; 542.40 at 0.8 is 678.00 in the second currency
    {"gross hotel: a stay into the season priced night by night, a call, a second currency", false, true, true,
     "CHF", 0.8, 0, 0,
     {{101, "DZ", 80, 20, 100, 25, "", At(29, 6, 14), At(3, 7, 10), 2}},
     {{101, 1, "Albers", "Anna"}},
     {{true, 2, 101, 1, "Telefon 030 1234567", 1, 2.40}},
     0, 0, 0,
     {{0, "Zimmer 101 (DZ) / 2 Pers.", 4, 540, 2, 504.67, 540}, {2, "Telefon 030 1234567", 1, 2.40, 1, 2.02, 2.40}},
     506.69, 542.40, 35.71, 0, 506.69, 542.40, 542.40, 678, 0.38, 35.33, "Albers"},
    // three rooms of 120 and three breakfasts of 22, discount 5 %: 114.00 (tax 7.46) and
    // 20.90 (tax 3.34) each; 404.70 less the deposit 100
    {"gross hotel: a group of three rooms, discount 5 %, deposit 100", false, false, false, "", 0, 5, 100, kGruppe,
     kGruppenGaeste, kGruppenFruehstueck, 0, 0, 0,
     {{0, "Zimmer 201 (EZ) / 1 Pers.", 2, 120, 2, 112.15, 120},
      {0, "Zimmer 202 (EZ) / 1 Pers.", 2, 120, 2, 112.15, 120},
      {0, "Zimmer 203 (EZ) / 1 Pers.", 2, 120, 2, 112.15, 120},
      {1, "Frühstück", 2, 22, 1, 18.49, 22},
      {1, "Frühstück", 2, 22, 1, 18.49, 22},
      {1, "Frühstück", 2, 22, 1, 18.49, 22}},
     372.30, 426, 32.40, 21.30, 372.30, 404.70, 304.70, 0, 10.02, 22.38, "Albers"},
    // the room invoice of room 202 of that group: no deposit
    {"gross hotel: the room invoice of one room of the group", false, false, false, "", 0, 5, 100, kGruppe,
     kGruppenGaeste, kGruppenFruehstueck, 1, 202, 0,
     {{0, "Zimmer 202 (EZ) / 1 Pers.", 2, 120, 2, 112.15, 120}, {1, "Frühstück", 2, 22, 1, 18.49, 22}},
     124.10, 142, 10.80, 7.10, 124.10, 134.90, 134.90, 0, 3.34, 7.46, "Albers"},
    // the guest invoice of guest 2: calls 1.20 (tax 0.23) and 3.60 (tax 0.68), minibar 5.00
    // (tax 0.95); guest 1's breakfast stays
    {"net hotel: the guest invoice of the second guest with two calls", true, false, false, "", 0, 0, 0,
     {{301, "DZ", 90, 0, 0, 0, "", At(10, 5, 14), At(12, 5, 10), 2}},
     {{301, 1, "Albers", "Anna"}, {301, 2, "Bode", "Bernd"}},
     {{false, 1, 301, 1, "Frühstück", 2, 20},
      {true, 2, 301, 2, "Telefon 040 998877", 1, 1.20},
      {true, 2, 301, 2, "Telefon 089 123456", 1, 3.60},
      {true, 1, 301, 2, "Minibar", 1, 5.00}},
     2, 0, 2,
     {{2, "Telefon 040 998877", 1, 1.20, 1, 1.20, 1.43},
      {2, "Telefon 089 123456", 1, 3.60, 1, 3.60, 4.28},
      {2, "Minibar", 1, 5.00, 1, 5.00, 5.95}},
     9.80, 11.66, 1.86, 0, 9.80, 11.66, 11.66, 0, 1.86, 0, "Bode"},
    // 30.8. to 2.9. priced by its first night, all season: 3 x 100 + 2 x 3 x 25 = 450 net,
    // tax 31.50; 481.50 less the deposit 81.50 is 400.00, at 1.6 250.00 in the second currency
    {"net hotel: a stay from the season priced by its first night, deposit, a second currency", true, true, false,
     "USD", 1.6, 0, 81.50,
     {{101, "DZ", 80, 20, 100, 25, "", At(30, 8, 14), At(2, 9, 10), 2}},
     {{101, 1, "Albers", "Anna"}},
     {},
     0, 0, 0,
     {{0, "Zimmer 101 (DZ) / 2 Pers.", 3, 450, 2, 450, 481.50}},
     450, 481.50, 31.50, 0, 450, 481.50, 400, 250, 0, 31.50, "Albers"},
};

// Writes the case's hotel into an empty data directory's database.
inline void Fill(TDatabase& db, const Fall& f)
{
    db.ExecSQL("insert into \"FIRMA.DB\" (\"Name1\", \"Strasse\", \"Hausnr.\", \"Plz.\", \"Ort\", \"Land\", \"Rabatt\", "
               "\"Saison1 von\", \"Saison1 bis\", \"Nettopreise\", \"Preisangleichung\", \"VorgabeStKZ\", "
               "\"VorgabeStKZLogis\", \"WaehrungKZ\", \"ZweitWKZ\", \"ZweitWKurs\") values ('Hotel Seeblick', "
               "'Uferweg', '1', '23730', 'Neustadt', 'DE', 0, :sv, :sb, :netto, :angl, 1, 2, '€', :zwkz, :zwkurs)",
               {{"sv", f.saison ? QVariant(DateToIso(EncodeDate(2026, 7, 1))) : QVariant()},
                {"sb", f.saison ? QVariant(DateToIso(EncodeDate(2026, 8, 31))) : QVariant()},
                {"netto", f.nettoPreise ? 1 : 0},
                {"angl", f.preisangleichung ? 1 : 0},
                {"zwkz", QString::fromUtf8(f.zweitWKZ)},
                {"zwkurs", f.zweitWKurs}});
    db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\", \"Strasse\", \"Hausnr.\", \"Plz.\", \"Ort\", "
               "\"Land\", \"Anrede\", \"Rabatt\") values (1, 'Albers', 'Anna', 'Hafenweg', '3', '20095', 'Hamburg', 'DE', "
               "'FR', :rabatt)",
               {{"rabatt", f.rabatt}});
    db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\", \"Rabattfähig\", \"StKZ\", \"Netto\") "
               "values (1, 'Frühstück', 1, 1, :n)",
               {{"n", f.nettoPreise ? 1 : 0}});
    for (const auto& [nummer, text] : {std::pair{1, "Minibar"}, std::pair{2, "Telefon"}})
        db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\", \"Rabattfähig\", \"StKZ\", \"Netto\") "
                   "values (:nr, 'SONST', :t, 0, 1, :n)",
                   {{"nr", nummer}, {"t", QString::fromUtf8(text)}, {"n", f.nettoPreise ? 1 : 0}});
    db.ExecSQL("insert into \"BUCHUNG.DB\" (\"Nummer\", \"Knd-Nr.\", \"Anzahlung\", \"Abgerechnet\") values (1, 1, :a, 0)",
               {{"a", f.anzahlung}});
    db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = 1 where \"Tablename\" = 'BUCHUNG.DB'");
    for (const Zimmer& z : f.zimmer) {
        db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\", \"Normalpreis\", "
                   "\"Normalpreis p.P.\", \"Saisonpreis\", \"Saisonpreis p.P.\", \"Abrechnungsart\", \"StKz\", \"Netto\", "
                   "\"Rechnungstext\") values (:nr, :typ, 2, 1, :np, :npp, :sp, :spp, 1, 2, :n, :text)",
                   {{"nr", z.nummer}, {"typ", QString::fromUtf8(z.typ)}, {"np", z.normal}, {"npp", z.normalPP},
                    {"sp", z.saison}, {"spp", z.saisonPP}, {"n", f.nettoPreise ? 1 : 0},
                    {"text", QString::fromUtf8(z.rechnungstext)}});
        db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", "
                   "\"Personenzahl\", \"Abgerechnet\") values (1, 1, :z, :von, :bis, :p, 0)",
                   {{"z", z.nummer}, {"von", DateTimeToIso(z.von)}, {"bis", DateTimeToIso(z.bis)}, {"p", z.personen}});
    }
    for (const Gast& g : f.gaeste)
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", \"Vorname\", "
                   "\"Anrede\") values (1, 1, :z, :p, :name, :vorname, 'FR')",
                   {{"z", g.zimmer}, {"p", g.person}, {"name", QString::fromUtf8(g.name)},
                    {"vorname", QString::fromUtf8(g.vorname)}});
    db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = :n where \"Tablename\" = 'WOHNT.DB'", {{"n", int(f.gaeste.size())}});
    int std = 0, zus = 0;
    for (const Leistung& l : f.leistungen) {
        const int nummer = l.zusatz ? ++zus : ++std;
        db.ExecSQL(QString("insert into \"%1\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", "
                           "\"Datum/Zeit\", \"%2\", \"Anzahl\", \"Summe\", \"Bezeichnung\", \"%3\", \"Netto\", \"Abgerechnet\") "
                           "values (:nr, 1, 1, :z, :p, :d, :k, :a, :s, :t, 1, :n, 0)")
                       .arg(l.zusatz ? "LstZus.DB" : "LstStd.DB", l.zusatz ? "Zus-Leistung-Nr." : "Std-Leistung-Nr.",
                            l.zusatz ? "STKZ" : "StKZ"),
                   {{"nr", nummer}, {"z", l.zimmer}, {"p", l.person}, {"d", DateTimeToIso(f.zimmer.value(0).von + 0.75)},
                    {"k", l.katalog}, {"a", l.anzahl}, {"s", l.summe}, {"t", QString::fromUtf8(l.text)},
                    {"n", f.nettoPreise ? 1 : 0}});
    }
    db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = :n where \"Tablename\" = 'LSTSTD.DB'", {{"n", std}});
    db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = :n where \"Tablename\" = 'LSTZUS.DB'", {{"n", zus}});
}

} // namespace rechnung_faelle
