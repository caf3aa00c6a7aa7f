#pragma once
// VAT rates: the ten keys 0..9 with the rates of "Mwsttab.DB" valid at one
// date, and the conversions between net amount, gross amount and tax.
#include "DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>

class TTable;

struct TMwstEntry {
    double Satz = 0.0;        // percent
    bool ImHundert = true;    // true: share of the net amount; false: share of the gross amount
    QString Text;             // at most 30 characters
    QString ExtKz;            // at most 2 characters
    TDateTime GueltigAb = 0;  // first day of the row
};

class TMwst {
public:
    // Opens the table read-only on databaseName and sets today's date.
    // When the table cannot be opened the error travels on.
    explicit TMwst(const QString& databaseName);
    ~TMwst();
    TMwst(const TMwst&) = delete;
    TMwst& operator=(const TMwst&) = delete;

    // Makes the entries those valid at date; reads the table only when date
    // lies outside the window the entries are valid for.
    void SetDate(TDateTime date);
    // Forgets the cached date and reads the table again for the same date.
    void Reload();

    static bool IsValidStKz(int stKz) { return stKz >= 0 && stKz <= 9; }
    double GetSatz(int stKz) const;        // 0 outside 0..9
    bool GetImHundert(int stKz) const;     // true outside 0..9
    static void GetStKzList(QStringList& strings);
    QString GetStKzText(int stKz) const;   // "1 (19,00 %)"
    // The entry of a key (rate, flag, text, external code, valid from); null outside 0..9.
    const TMwstEntry* Entry(int stKz) const;

    // Conversions as the key's rate applies; outputs unchanged for a key outside 0..9.
    void SplitBrutto(int stKz, double& netto, double& mwst, double brutto) const;
    void SplitNetto(int stKz, double& brutto, double& mwst, double netto) const;
    // Single results of the two conversions; 0 for a key outside 0..9.
    double NettoFromBrutto(int stKz, double brutto) const;
    double MwstFromBrutto(int stKz, double brutto) const;
    double BruttoFromNetto(int stKz, double netto) const;
    double MwstFromNetto(int stKz, double netto) const;

    // The first key whose current rate equals satz exactly; -1 when none does.
    int FindStKz(double satz) const;

    // The date the entries belong to (0 = none) and the window [start, end) they hold for.
    TDateTime CachedDate() const { return m_date; }
    TDateTime WindowStart() const { return m_windowStart; }
    TDateTime WindowEnd() const { return m_windowEnd; }

private:
    void readTable(TDateTime date);

    TDateTime m_date = 0;
    TDateTime m_windowStart = 0;
    TDateTime m_windowEnd = 0;
    std::unique_ptr<TTable> m_table;
    TMwstEntry m_entries[10];
};
