/*
 * Decides, one customer row at a time, whether that customer passes the address export's filter,
 * and sets up the export fields of the customer table. Accepts reads the current row's fields by
 * name and checks only the conditions whose upper bound is set. Name and postcode ranges use a
 * comparison that ignores case for ASCII letters only. The birthday range goes through
 * IsGeburtstagImBereich, which places the birthday into every year the range touches.
 * DefineKundenExportFields adds the fields in export order and puts a looked-up salutation text
 * after its key.
 */
#include "KundenExportFilter.h"

#include "DBTables.h"
#include "SysUtils.h"

namespace {

// Compares with the letters a to z taken as capitals, every other character as it is.
int CompareAsciiNoCase(const QString& a, const QString& b)
{
    // Only 'a' to 'z' are raised, by subtracting 32 (for example 'b' 0x62 becomes 'B' 0x42).
    // Letters such as 'ä' stay as they are, so 'ä' and 'Ä' compare as different.
    const auto upper = [](QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one string is a prefix of the other, the shorter one sorts first, so "Mai" comes before
    // "Maier".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool InTextRange(const QString& value, const QString& von, const QString& bis)
{
    // Both bounds are inclusive. Because a longer string sorts after its prefix, a range "A" to
    // "M" takes "M" itself but not "Maier".
    return CompareAsciiNoCase(value, von) >= 0 && CompareAsciiNoCase(value, bis) <= 0;
}

} // namespace

bool IsGeburtstagImBereich(TDateTime geb, TDateTime von, TDateTime bis)
{
    // A birthday of 0 counts as none recorded and never matches.
    if (geb == 0) return false;
    int gy, gm, gd, vy, vm, vd, by, bm, bd;
    DecodeDate(geb, gy, gm, gd);
    DecodeDate(von, vy, vm, vd);
    DecodeDate(bis, by, bm, bd);
    // Every calendar year from von's year to bis's year is tried, so a range across New Year
    // works. For example, birthday 5 January, range 20 Dec 2023 to 10 Jan 2024: year 2023 gives 5
    // Jan 2023, which is before von; year 2024 gives 5 Jan 2024, which lies inside.
    for (int year = vy; year <= by; ++year) {
        TDateTime day;
        // For example, a birthday on 29 Feb 2000 is placed on 1 Mar 2023 when checking the year
        // 2023.
        if (!TryEncodeDate(year, gm, gd, day)) day = EncodeDate(year, gm + 1, 1); // only 29 February
        // The candidate day is at 00:00, so a bis of 00:00 on the birthday itself still includes
        // it.
        if (von <= day && day <= bis) return true;
    }
    return false;
}

bool TKundenExportFilter::Accepts(const TDataSet* kunde) const
{
    const auto field = [kunde](const char* name) { return kunde->FieldByName(QString::fromUtf8(name)); };
    // Both number bounds are inclusive.
    if (NrBis != 0) {
        const int nr = field("Nummer")->AsInteger();
        if (nr < NrVon || nr > NrBis) return false;
    }
    if (!NameBis.isEmpty() && !InTextRange(field("Name")->AsString(), NameVon, NameBis)) return false;
    if (!PlzBis.isEmpty() && !InTextRange(field("Plz.")->AsString(), PlzVon, PlzBis)) return false;
    if (BuchBis != 0) {
        const int count = field("Buchungsanzahl")->AsInteger();
        if (count < BuchVon || count > BuchBis) return false;
    }
    if (LetzteBis != 0) {
        const TDateTime last = field("Letzte Buchung")->AsDateTime();
        // The + 1 lets the whole bis day count. For example, LetzteBis 31 March passes a last
        // booking up to and including 1 April 00:00.
        if (last < LetzteVon || last > LetzteBis + 1) return false;
    }
    if (GebBis != 0 && !IsGeburtstagImBereich(field("Geb.-Datum")->AsDateTime(), GebVon, GebBis)) return false;
    if (NurSerienbrief && !field("Serienbrief")->AsBoolean()) return false;
    // The address is trimmed first, so one made only of spaces counts as missing.
    if (NurEMail && Trim(field("EMail")->AsString()).isEmpty()) return false;
    return true;
}

void DefineKundenExportFields(TTable* kunde, TTable* anrede)
{
    for (const char* name : {"Nummer", "Name", "Vorname", "Namenszusatz", "Suchbegriff", "Anrede"})
        kunde->AddField(QString::fromUtf8(name));
    // The lookup field sits right after "Anrede", its key. It matches the customer's "Anrede"
    // against "Kuerzel" in anrede and shows that row's "Anredetext", up to 30 characters.
    kunde->AddLookupField(QStringLiteral("AnredeText"), TFieldType::ftString, 30, anrede, QStringLiteral("Anrede"),
                          QStringLiteral("Kuerzel"), QStringLiteral("Anredetext"));
    for (const char* name : {"Strasse", "Hausnr.", "Plz.", "Ort", "Land", "Tel. privat", "Tel. geschäftl.", "Fax", "EMail",
                             "Geb.-Datum", "Pass-Nr.", "Kreditkarten-Nr.", "Kreditkarten-Firma", "Buchungsanzahl",
                             "Letzte Buchung", "Rabatt", "Skonto-Tage", "Skonto-Satz", "Netto-Tage", "Serienbrief",
                             "Bemerkung", "Versteuerung"})
        kunde->AddField(QString::fromUtf8(name));
    kunde->FieldByName(QStringLiteral("Pass-Nr."))->SetVisible(false);
    kunde->FieldByName(QStringLiteral("Kreditkarten-Nr."))->SetVisible(false);
}
