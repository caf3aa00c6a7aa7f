// Every shipped template: found by the chooser as the standard report of its type,
// referring only to names its printing caller declares, and laid out with a small
// set of rows into a PDF that shows them.
#include "FieldClasses.h"
#include "PrintedReport.h"
#include "ReportBinding.h"
#include "TableCatalogue.h"

#include <QDirIterator>

namespace {

using hotel_catalogue::Catalogue;
using hotel_catalogue::FindTable;

// One group of names a caller declares: prefix + "." + the field name made an identifier.
struct Group {
    // The part before the dot of every declared name; an empty prefix yields names like ".satzart"
    // in namesOf, and printCase declares such a group with no fields.
    QString prefix;
    QList<FieldDef> fields;
};

// Only the name and type are set here; the other FieldDef members stay zero, false and empty.
FieldDef F(const char* name, TFieldType type) { return FieldDef{QString::fromUtf8(name), type, 0, false, {}}; }

// The catalogue table's columns followed by computed, in that order; a table name the catalogue
// lacks fails the test without stopping it, and the group then holds only computed.
Group table(const QString& prefix, const char* tableName, const QList<FieldDef>& computed = {})
{
    // Built on the first call and shared by every later one.
    static const QList<TableDef> catalogue = Catalogue();
    const TableDef* t = FindTable(catalogue, QString::fromUtf8(tableName));
    EXPECT_NE(t, nullptr) << tableName;
    return Group{prefix, (t ? t->fields : QList<FieldDef>()) + computed};
}

using Values = QMap<QString, QVariant>;  // declared name -> value; missing ones are empty

// Declares a group the way the binding declares a data set: each field by its class.
void declare(ReportJob& job, const Group& g, const Values& values, bool asVariables)
{
    // A field whose type fits none of the five classes is not declared at all; the class tests run
    // in this order, so the first that matches decides the call.
    for (const FieldDef& f : g.fields) {
        // The row values in cases() are keyed by these identifier forms, so field "Buch-Nr." under
        // prefix BELEGUNG is looked up as "BELEGUNG.Buch_Nr_".
        const QString name = g.prefix + "." + LLIdentifier(f.name);
        // A name with no value gives an invalid QVariant, which then declares "", 0, 0.0 or false.
        const QVariant v = values.value(name);
        if (IsTextField(f.type))
            asVariables ? LLDefineVarText(job, name, v.toString()) : LLDefineFieldText(job, name, v.toString());
        else if (IsIntegerField(f.type))
            asVariables ? LLDefineVarInteger(job, name, v.toLongLong()) : LLDefineFieldInteger(job, name, v.toLongLong());
        else if (IsNumericField(f.type))
            asVariables ? LLDefineVarFloat(job, name, v.toDouble()) : LLDefineFieldFloat(job, name, v.toDouble());
        else if (IsDateTimeField(f.type))
            asVariables ? LLDefineVarDate(job, name, v.toDouble()) : LLDefineFieldDate(job, name, v.toDouble());
        else if (IsBooleanField(f.type))
            asVariables ? LLDefineVarBoolean(job, name, v.toBool()) : LLDefineFieldBoolean(job, name, v.toBool());
    }
}

// Lower-cased and collected in a set, so the name check in printCase ignores case and duplicates
// count once.
QSet<QString> namesOf(const QList<Group>& groups)
{
    QSet<QString> names;
    for (const Group& g : groups)
        for (const FieldDef& f : g.fields)
            names << (g.prefix + "." + LLIdentifier(f.name)).toLower();
    return names;
}

// Midnight unless an hour is given: Day(10, 14) is 10 May 2026 at 14:00, which the occupancy list
// must show as "10.05.2026 14:00".
TDateTime Day(int day, int hour = 0) { return EncodeDateTime(2026, 5, day, hour, 0, 0, 0); }

// The period variables most lists declare; kPeriodValues spans 10 to 12 May, shown by the
// occupancy list as "Zeitraum: 10.05.2026 bis 12.05.2026".
const Group kPeriod{"Parameter", {F("DatumVon", TFieldType::ftDateTime), F("DatumBis", TFieldType::ftDateTime)}};
const Values kPeriodValues{{"Parameter.DatumVon", Day(10)}, {"Parameter.DatumBis", Day(12)}};

// What one report's caller declares, with a few rows and texts the PDF must show.
struct Case {
    // Passed to standardTemplate to find the template, and used as the trace label.
    QString reportType;
    // The name under which print writes this case's output.
    QString stem;
    // Declared as variables once per job, with their values from variableValues.
    QList<Group> variables;
    Values variableValues;
    // Declared again for every row, with that row's values.
    QList<Group> fields;
    // One map per data row; a key starting with '.' belongs to the group with the empty prefix.
    // printCase indexes this list from the first entry, so it must not be empty.
    QList<Values> rows;
    // Texts that must appear in the PDF text once its whitespace is simplified.
    QStringList shown;
};

// The computed fields appended to a services table: six for the standard list, seven for the
// other, where Kategorie follows Kundenname.
QList<FieldDef> lstComputed(bool standard)
{
    using T = TFieldType;
    QList<FieldDef> f{F("Gastname", T::ftString), F("Kundenname", T::ftString)};
    if (!standard)
        f << F("Kategorie", T::ftString);
    return f << F("NettoBetrag", T::ftCurrency) << F("StSatz", T::ftFloat) << F("StBetrag", T::ftCurrency)
             << F("BruttoBetrag", T::ftCurrency);
}

// Built anew on each call.
QList<Case> cases()
{
    using T = TFieldType;
    // Declared by hand rather than taken from the catalogue.
    const QList<FieldDef> belegung{F("Buch-Nr.", T::ftInteger), F("Zimmer-Nr.", T::ftInteger), F("Gebucht auf", T::ftString),
                                   F("Personenzahl", T::ftInteger), F("Belegt von", T::ftDateTime),
                                   F("Belegt bis", T::ftDateTime), F("Checked_In", T::ftBoolean), F("Checked_Out", T::ftBoolean)};
    // Shared by the check-in and check-out lists, which also get the same rows.
    const QList<Group> arrivalFields{
        Group{"BELEGUNG",
              {F("Buch-Nr.", T::ftInteger), F("Knd-Nr.", T::ftInteger), F("Zimmer-Nr.", T::ftInteger),
               F("Belegt von", T::ftDateTime), F("Belegt bis", T::ftDateTime), F("Checked_In", T::ftBoolean),
               F("Checked_Out", T::ftBoolean), F("Personenzahl", T::ftInteger), F("Abgerechnet", T::ftBoolean),
               F("Abgerechnet am", T::ftDateTime), F("Kundenname", T::ftString), F("Kundenvorname", T::ftString)}},
        table("BUCHUNG", "BUCHUNG"), table("KUNDE", "KUNDE"), table("ZIMMER", "ZIMMER"),
        Group{"GAESTE", {F("Liste", T::ftString), F("Anzahl", T::ftInteger)}}};
    // Booking 17 has two persons and two guests, booking 18 one of each, so the check-in list must
    // total "Anreisen: 2 Personen: 3 Gäste: 3".
    const QList<Values> arrivals{
        {{"BELEGUNG.Buch_Nr_", 17}, {"BELEGUNG.Zimmer_Nr_", 101}, {"BELEGUNG.Belegt_von", Day(10, 14)},
         {"BELEGUNG.Belegt_bis", Day(12, 10)}, {"BELEGUNG.Personenzahl", 2}, {"KUNDE.Name", "Albers"},
         {"KUNDE.Vorname", "Anna"}, {"ZIMMER.Typ", "DZ"}, {"GAESTE.Liste", "Albers; Anna\nBode"}, {"GAESTE.Anzahl", 2}},
        {{"BELEGUNG.Buch_Nr_", 18}, {"BELEGUNG.Zimmer_Nr_", 104}, {"BELEGUNG.Belegt_von", Day(11, 15)},
         {"BELEGUNG.Belegt_bis", Day(12, 11)}, {"BELEGUNG.Personenzahl", 1}, {"KUNDE.Name", "Brandt"},
         {"ZIMMER.Typ", "EZ"}, {"GAESTE.Liste", "Brandt"}, {"GAESTE.Anzahl", 1}}};

    // The computed header fields appended to the invoice table's columns for the Kopf variables.
    const QList<FieldDef> rechnungHeader{F("Kundenname", T::ftString), F("Landtext", T::ftString), F("Anredetext", T::ftString),
                                         F("AdressZeile1", T::ftString), F("AdressZeile2", T::ftString),
                                         F("AdressZeile3", T::ftString), F("AdressZeile4", T::ftString),
                                         F("AdressZeile5", T::ftString), F("AdressZeile6", T::ftString),
                                         F("AdressZeile7", T::ftString), F("ZahlArtText", T::ftString),
                                         F("SaldoZweitWaehrung", T::ftFloat), F("Gesamt-Netto", T::ftCurrency),
                                         F("Gesamt-Brutto", T::ftCurrency), F("Nettopreise", T::ftBoolean)};
    const QList<FieldDef> positionComputed{
        F("StSatz", T::ftFloat), F("NettoBetrag", T::ftCurrency), F("BruttoBetrag", T::ftCurrency),
        F("StBetrag", T::ftCurrency), F("Netto_Einzel", T::ftCurrency), F("Brutto_Einzel", T::ftCurrency),
        F("Steuer_Einzel", T::ftCurrency), F("Gast_Anredetext", T::ftString), F("Gast_Vorname", T::ftString),
        F("Gast_Name", T::ftString), F("Gast_Namekomplett", T::ftString), F("Gast_Liste", T::ftString),
        F("Gast_Liste_Linear", T::ftString), F("Belegung_BuchNr", T::ftInteger), F("Belegung_KndNr", T::ftInteger),
        F("Belegung_ZimmerNr", T::ftInteger)};
    // Tax contained in gross amounts: 240 at 7 % gives 240 − 224.299 ≈ 15.70 and 8.5 at 19 % gives
    // 8.5 − 7.143 ≈ 1.36, the "15,70 €" and "1,36 €" the invoice must show.
    const double st7 = 240.0 - 240.0 / 1.07, st19 = 8.5 - 8.5 / 1.19;

    // The shown totals come from the rows. In the invoice list, 166,50 € is 107,00 + 59,50 gross
    // and 107,00 € the balances 107,00 + 0,00. In the standard services list, 33,64 = 22,43 +
    // 11,21 and 36,00 = 24 + 12, with MwSt 1,57 + 0,79 = 2,36. In the statistics, "Summe 14 13 46"
    // is arrivals 12 + 2, departures 11 + 2 and person days 40 + 6.
    return {
        {"Rechnung", "Rechnung",
         {table("Kopf", "Rechnung", rechnungHeader)},
         {{"Kopf.Nummer", 2026051}, {"Kopf.Datum", Day(13, 11)}, {"Kopf.Buch_Nr_", 17}, {"Kopf.Knd_Nr_", 1},
          {"Kopf.AdressZeile1", "Frau"}, {"Kopf.AdressZeile2", "Anna Albers"}, {"Kopf.AdressZeile5", "Lindenweg 7"},
          {"Kopf.AdressZeile6", "79098 Freiburg"}, {"Kopf.Summe_Brutto", 248.5}, {"Kopf.Summe_Netto", 248.5 - st7 - st19},
          {"Kopf.Summe_MwSt", st7 + st19}, {"Kopf.Gesamt_Brutto", 248.5}, {"Kopf.Gesamt_Netto", 248.5 - st7 - st19},
          {"Kopf.StSatz1", 19.0}, {"Kopf.StSumme1", st19}, {"Kopf.StSatz2", 7.0},
          {"Kopf.StSumme2", st7}, {"Kopf.Anzahlung", 50.0}, {"Kopf.Saldo", 198.5}, {"Kopf.ZahlArtText", "Rechnung"}},
         {table("Position", "RechDet", positionComputed), table("Zimmer", "ZIMMER"), table("Kategorie", "ZIMMTYP"),
          table("Belegung", "BELEGUNG"), table("Standardleistung", "LstStd"), table("Zusatzleistung", "LstZus"),
          table("Standardleistungsstamm", "Stdleist"), table("Zusatzleistungsstamm", "Zusleist"),
          Group{"", {F("Satzart", T::ftString)}}},
         {{{"Position.Pos_Nr_", 1}, {"Position.Text", "Doppelzimmer 101"}, {"Position.Anzahl", 3}, {"Position.StSatz", 7.0},
           {"Position.BruttoBetrag", 240.0}, {"Position.Brutto_Einzel", 80.0}, {"Position.Gast_Liste_Linear", "Frau Anna Albers; Bode"},
           {"Belegung.Belegt_von", Day(10, 14)}, {"Belegung.Belegt_bis", Day(13, 10)}, {".Satzart", "L"}},
          {{"Position.Pos_Nr_", 2}, {"Position.Text", "Minibar"}, {"Position.Anzahl", 1}, {"Position.StSatz", 19.0},
           {"Position.BruttoBetrag", 8.5}, {"Position.Brutto_Einzel", 8.5}, {".Satzart", "Z"}},
          {{"Position.Pos_Nr_", 3}, {"Position.Text", "Vielen Dank für Ihren Aufenthalt"}, {".Satzart", "T"}}},
         {"Rechnung Nr. 2026051", "Anna Albers", "Doppelzimmer 101", "10.05.2026 – 13.05.2026", "Gäste: Frau Anna Albers; Bode",
          "80,00 €", "240,00 €", "Minibar", "Vielen Dank für Ihren Aufenthalt", "MwSt 7 %", "15,70 €", "MwSt 19 %", "1,36 €",
          "Rechnungsbetrag 248,50 €", "./. Anzahlung 50,00 €", "Zahlbetrag 198,50 €", "Zahlbar sofort ohne Abzug"}},
        {"Rechnungsliste", "Rechnungsliste",
         {kPeriod, Group{"Parameter", {F("NrVon", T::ftInteger), F("NrBis", T::ftInteger), F("Zahlart", T::ftInteger),
                                       F("Offen", T::ftBoolean)}}},
         {{"Parameter.DatumVon", Day(1)}, {"Parameter.DatumBis", Day(31)}, {"Parameter.Zahlart", 4}, {"Parameter.Offen", true}},
         {table("RECHNUNG", "Rechnung",
                {F("ZahlArtText", T::ftString), F("SaldoEuro", T::ftFloat), F("Gesamt-Netto", T::ftCurrency),
                 F("Gesamt-Brutto", T::ftCurrency), F("Kundenname", T::ftString)})},
         {{{"RECHNUNG.Nummer", 2026051}, {"RECHNUNG.Datum", Day(13)}, {"RECHNUNG.Name1", "Albers"}, {"RECHNUNG.Name2", "Anna"},
           {"RECHNUNG.ZahlArtText", "Rechnung"}, {"RECHNUNG.Gesamt_Netto", 100.0}, {"RECHNUNG.Summe_MwSt", 7.0},
           {"RECHNUNG.Gesamt_Brutto", 107.0}, {"RECHNUNG.Saldo", 107.0}},
          {{"RECHNUNG.Nummer", 2026052}, {"RECHNUNG.Datum", Day(14)}, {"RECHNUNG.Name1", "Linde GmbH"},
           {"RECHNUNG.AnschriftenTyp", 1}, {"RECHNUNG.ZahlArtText", "Bar"}, {"RECHNUNG.Bezahlt", true},
           {"RECHNUNG.Bezahlt_am", Day(14)}, {"RECHNUNG.Gesamt_Netto", 50.0}, {"RECHNUNG.Summe_MwSt", 9.5},
           {"RECHNUNG.Gesamt_Brutto", 59.5}, {"RECHNUNG.Saldo", 0.0}}},
         {"Rechnungsliste", "01.05.2026 bis 31.05.2026", "Anna Albers", "Linde GmbH", "166,50 €",
          "107,00 €", "Rechnungen: 2"}},
        {"Belegungsliste", "Belegungsliste", {kPeriod}, kPeriodValues, {Group{"BELEGUNG", belegung}},
         {{{"BELEGUNG.Zimmer_Nr_", 101}, {"BELEGUNG.Buch_Nr_", 17}, {"BELEGUNG.Gebucht_auf", "Albers"},
           {"BELEGUNG.Personenzahl", 2}, {"BELEGUNG.Belegt_von", Day(10, 14)}, {"BELEGUNG.Belegt_bis", Day(12, 10)},
           {"BELEGUNG.Checked_In", true}},
          {{"BELEGUNG.Zimmer_Nr_", 104}, {"BELEGUNG.Buch_Nr_", 18}, {"BELEGUNG.Gebucht_auf", "Brandt"},
           {"BELEGUNG.Personenzahl", 1}, {"BELEGUNG.Belegt_von", Day(11, 15)}, {"BELEGUNG.Belegt_bis", Day(12, 11)}}},
         {"Belegungsliste", "Zeitraum: 10.05.2026 bis 12.05.2026", "Albers", "Brandt", "10.05.2026 14:00",
          "Belegungen: 2 Personen: 3"}},
        {"Gästeliste", "Gaesteliste", {kPeriod}, kPeriodValues,
         {table("WOHNT", "WOHNT", {F("Belegt von", T::ftDateTime), F("Belegt bis", T::ftDateTime)})},
         {{{"WOHNT.Name", "Albers"}, {"WOHNT.Vorname", "Anna"}, {"WOHNT.Buch_Nr_", 17}, {"WOHNT.Zimmer_Nr_", 101},
           {"WOHNT.Strasse", "Lindenweg"}, {"WOHNT.Hausnr_", "7"}, {"WOHNT.Plz_", "79098"}, {"WOHNT.Ort", "Freiburg"},
           {"WOHNT.Land", "DE"}, {"WOHNT.Geb__Datum", EncodeDate(1980, 2, 29)}, {"WOHNT.Belegt_von", Day(10, 14)},
           {"WOHNT.Belegt_bis", Day(12, 10)}},
          {{"WOHNT.Name", "Bode"}, {"WOHNT.Buch_Nr_", 17}, {"WOHNT.Zimmer_Nr_", 101}}},
         {"Gästeliste", "Albers", "Lindenweg 7, 79098 Freiburg", "29.02.1980", "Bode", "Gäste: 2"}},
        {"Check-In-Liste", "Check-In-Liste", {kPeriod}, kPeriodValues, arrivalFields, arrivals,
         {"Check-In-Liste", "Anna Albers", "Bode", "Brandt", "Anreisen: 2 Personen: 3 Gäste: 3"}},
        {"Check-Out-Liste", "Check-Out-Liste", {kPeriod}, kPeriodValues, arrivalFields, arrivals,
         {"Check-Out-Liste", "12.05.2026 10:00", "Anna Albers", "Abreisen: 2"}},
        {"Standardleistungsliste", "Standardleistungsliste", {kPeriod}, kPeriodValues,
         {table("Leistungen", "LstStd", lstComputed(true))},
         {{{"Leistungen.Datum_Zeit", Day(11, 8)}, {"Leistungen.Zimmer_Nr_", 101}, {"Leistungen.Bezeichnung", "Frühstück"},
           {"Leistungen.Gastname", "Albers"}, {"Leistungen.Anzahl", 2}, {"Leistungen.StSatz", 7.0},
           {"Leistungen.NettoBetrag", 22.43}, {"Leistungen.BruttoBetrag", 24.0}, {"Leistungen.StBetrag", 1.57}},
          {{"Leistungen.Datum_Zeit", Day(12, 8)}, {"Leistungen.Zimmer_Nr_", 104}, {"Leistungen.Bezeichnung", "Frühstück"},
           {"Leistungen.Kundenname", "Brandt"}, {"Leistungen.Anzahl", 1}, {"Leistungen.StSatz", 7.0},
           {"Leistungen.NettoBetrag", 11.21}, {"Leistungen.BruttoBetrag", 12.0}, {"Leistungen.StBetrag", 0.79}}},
         {"Standardleistungsliste", "Frühstück", "Brandt", "Summe 33,64 € 36,00 €", "darin MwSt: 2,36 €"}},
        {"Zusatzleistungsliste", "Zusatzleistungsliste", {kPeriod}, kPeriodValues,
         {table("Leistungen", "LstZus", lstComputed(false))},
         {{{"Leistungen.Datum_Zeit", Day(11, 22)}, {"Leistungen.Zimmer_Nr_", 101}, {"Leistungen.Kategorie", "MINI"},
           {"Leistungen.Bezeichnung", "Minibar"}, {"Leistungen.Gastname", "Albers"}, {"Leistungen.Anzahl", 1},
           {"Leistungen.StSatz", 19.0}, {"Leistungen.NettoBetrag", 7.14}, {"Leistungen.BruttoBetrag", 8.5},
           {"Leistungen.StBetrag", 1.36}}},
         {"Zusatzleistungsliste", "MINI", "Minibar", "8,50 €", "Leistungen: 1"}},
        {"Beherbergungsstatistik", "Beherbergungsstatistik", {kPeriod}, kPeriodValues,
         {Group{"Beherbergung",
                {F("Land", T::ftString), F("Bezeichnung", T::ftString), F("Code", T::ftInteger), F("Personentage", T::ftInteger),
                 F("Zimmertage", T::ftInteger), F("Anreisen", T::ftInteger), F("Abreisen", T::ftInteger)}}},
         {{{"Beherbergung.Land", "DE"}, {"Beherbergung.Bezeichnung", "Deutschland"}, {"Beherbergung.Personentage", 40},
           {"Beherbergung.Anreisen", 12}, {"Beherbergung.Abreisen", 11}},
          {{"Beherbergung.Land", "CH"}, {"Beherbergung.Bezeichnung", "Schweiz"}, {"Beherbergung.Personentage", 6},
           {"Beherbergung.Anreisen", 2}, {"Beherbergung.Abreisen", 2}}},
         {"Beherbergungsstatistik", "Deutschland", "Schweiz", "Summe 14 13 46"}},
    };
}

// Adds printCase to the printing fixture so both layout tests lay a case out the same way.
class TemplateTest : public PrintedReportFixture {
protected:
    // Lays one case's report out with its caller's data; with checkNames the template must
    // refer only to what its caller declares, the standard variables and its own sums.
    static Printed printCase(TDMDruck& druck, const Case& c, bool checkNames)
    {
        // A fresh job for each call, so handlers from an earlier case never carry over.
        ReportJob job;
        job.load(standardTemplate(c.reportType));
        if (checkNames) {
            // Starts from every name the case declares as a variable or a field.
            QSet<QString> known = namesOf(c.variables) + namesOf(c.fields);
            // designNames() is read after this handler is set. The handler defines only the
            // standard variables, which the check accepts.
            job.setVariablesHandler([&](ReportJob& j) { druck.DefineStandardVariables(j); });
            for (const ReportJob::DesignName& n : job.designNames())
                known << n.name.toLower();
            // A template may also refer to the sums it defines itself.
            for (const ReportSum& s : job.layout().table.sums)
                known << s.name.toLower();
            // Bare, because the row type is declared without a prefix, while namesOf gives
            // ".satzart" for the empty-prefix group.
            known << "satzart";
            // Each unknown name fails the test by itself and is reported as the template spells
            // it.
            for (const QString& used : job.layout().usedNames())
                EXPECT_TRUE(known.contains(used.toLower())) << used.toStdString();
        }

        // Captured by reference and advanced once per fields call, so each call reads the next
        // row.
        int row = 0;
        // Replaces the checking handler: the standard variables first, then the case's variable
        // groups with their values.
        job.setVariablesHandler([&](ReportJob& j) {
            druck.DefineStandardVariables(j);
            for (const Group& g : c.variables)
                declare(j, g, c.variableValues, true);
        });
        job.setFieldsHandler([&](ReportJob& j, bool, int& percentage, bool& last) {
            Values values;
            // Strips the leading dot, so ".Satzart" becomes "Satzart"; all other keys keep their
            // prefix.
            for (auto it = c.rows[row].begin(); it != c.rows[row].end(); ++it)
                values.insert(it.key().startsWith('.') ? it.key().mid(1) : it.key(), it.value());
            for (const Group& g : c.fields)
                declare(j, g.prefix.isEmpty() ? Group{"", {}} : g, values, false);
            // Only rows that carry a row type declare it, and then without any prefix.
            if (c.rows[row].contains(".Satzart"))
                LLDefineFieldText(j, "Satzart", c.rows[row].value(".Satzart").toString());
            // Taken before the row index advances: with three rows it reports 0, 33 and 66.
            percentage = row * 100 / c.rows.size();
            // True after the last row, which ends the fields calls for this job.
            last = ++row == c.rows.size();
        });
        return print(job, c.stem);
    }
};

// Ten template types: each case's type plus the booking confirmation, which has no case here.
TEST_F(TemplateTest, EveryShippedReportIsTheStandardOfItsType)
{
    QStringList types;
    for (const Case& c : cases())
        types << c.reportType;
    types << "Buchungsbestätigung";
    QStringList reportFiles;
    QDirIterator it(templatesDir(), {"*.lst"}, QDir::Files);
    while (it.hasNext())
        reportFiles << QFileInfo(it.next()).fileName();
    // The folder must hold as many templates as there are types; the file names are listed on
    // failure.
    EXPECT_EQ(reportFiles.size(), types.size()) << reportFiles.join(", ").toStdString();
    for (const QString& type : types) {
        SCOPED_TRACE(type.toStdString());
        const QString file = standardTemplate(type);
        // A fatal failure here ends the whole test, so later types are not checked.
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(reportFiles.contains(QFileInfo(file).fileName()));
        // Each template must also load as a layout without throwing.
        EXPECT_NO_THROW(ReportLayout::load(file));
    }
}

TEST_F(TemplateTest, EachTemplateLaysOutItsCallersData)
{
    // One seeded data module and one printing object serve every case in turn.
    ASSERT_TRUE(openDM(seedHotel));
    TDMDruck druck(nullptr);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.reportType.toStdString());
        const Printed printed = printCase(druck, c, true);
        EXPECT_EQ(printed.pages, 1);
        // Simplifying turns line breaks and runs of spaces into single spaces, so a shown text may
        // span lines, as in "Summe 33,64 € 36,00 €".
        const QString text = printed.text.simplified();
        for (const QString& shown : c.shown)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << printed.text.toStdString();
        // Every report must also show the hotel name from the seeded company data.
        EXPECT_TRUE(text.contains("Hotel Linde")) << printed.text.toStdString();
    }
}

// The lists head their pages with the hotel's name and town, joined by a comma only when
// there is a town.
TEST_F(TemplateTest, ListHeadingJoinsNameAndTownOnlyWhenBothAreThere)
{
    // Each round edits the seeded company row and prints every list against it.
    ASSERT_TRUE(openDM(seedHotel));
    TDMDruck druck(nullptr);
    const struct {
        const char* name1;
        const char* ort;
        const char* heading;
    } hotels[] = {{"Hotel Linde", "Schluchsee", "Hotel Linde, Schluchsee"},
                  {"Hotel Linde", "", "Hotel Linde"}}; // a name is required, a town is not
    // The company row is saved before any list prints, so each list reads this round's name and
    // town.
    for (const auto& h : hotels) {
        SCOPED_TRACE(h.heading);
        DM->tbFirma->Edit();
        DM->tbFirma->FieldByName("Name1")->SetAsString(h.name1);
        DM->tbFirma->FieldByName("Ort")->SetAsString(h.ort);
        DM->tbFirma->Post();
        for (const Case& c : cases()) {
            if (c.reportType == "Rechnung")
                continue; // a letter: the hotel's address block, not a heading
            SCOPED_TRACE(c.reportType.toStdString());
            // The name check already ran in the previous test, so it is skipped here.
            const QStringList lines = printCase(druck, c, false).text.split('\n');
            ASSERT_FALSE(lines.isEmpty());
            // the heading stands at the right of the first line, after the report's title
            EXPECT_TRUE(lines.first().trimmed().endsWith(QString::fromUtf8(h.heading))) << lines.first().toStdString();
            // With an empty town the heading must not keep a separator with nothing around it.
            EXPECT_FALSE(lines.first().contains(QStringLiteral(", ,")));
            EXPECT_FALSE(lines.first().trimmed().endsWith(u',')) << lines.first().toStdString();
        }
    }
}

} // namespace
