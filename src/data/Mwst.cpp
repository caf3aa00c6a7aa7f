/*
 * Caches, for one date, the rate row of each VAT key 0..9 from a read-only table. It also keeps
 * the window of dates over which those rows stay the same, so SetDate reads the table again only
 * when a date leaves the window. readTable scans every row once, filling the entries and narrowing
 * the window. Reload forces a read by clearing m_date. The conversions only read m_entries.
 */
#include "Mwst.h"

#include "DBTables.h"
#include "SysUtils.h"

namespace {
// Window end used when no row starts after the date.
constexpr TDateTime kNoWindowEnd = 2147483647.0;
}

TMwst::TMwst(const QString& databaseName)
{
    auto table = std::make_unique<TTable>();
    table->setObjectName(QStringLiteral("tbMwst"));
    table->SetDatabaseName(databaseName);
    table->SetTableName(QStringLiteral("MWSTTAB"));
    table->SetReadOnly(true);
    table->Open();  // a failure frees the table and travels on
    m_table = std::move(table);
    SetDate(Date());
}

TMwst::~TMwst() = default;

void TMwst::SetDate(TDateTime date)
{
    // m_date == 0 means nothing has been read yet, as on the call from the constructor.
    if (m_date == 0 || date < m_windowStart || date >= m_windowEnd)
        readTable(date);
    m_date = date;
}

void TMwst::Reload()
{
    const TDateTime date = m_date;
    m_date = 0;
    SetDate(date);
}

void TMwst::readTable(TDateTime date)
{
    for (TMwstEntry& entry : m_entries)
        entry = TMwstEntry{0.0, true, QString(), QString(), date};
    m_windowStart = 0;
    m_windowEnd = kNoWindowEnd;
    if (!m_table->Active())
        m_table->Open();
    TField* fKey = m_table->FieldByName(QStringLiteral("STKZ"));
    TField* fFrom = m_table->FieldByName(QStringLiteral("STGUELTIGAB"));
    TField* fSatz = m_table->FieldByName(QStringLiteral("STSATZ"));
    TField* fImHundert = m_table->FieldByName(QStringLiteral("STIMHUNDERT"));
    TField* fText = m_table->FieldByName(QStringLiteral("STTEXT"));
    TField* fExtKz = m_table->FieldByName(QStringLiteral("STEXTKZ"));
    // Rows of one key come in order of their dates, so the last row on or
    // before the date wins.
    for (m_table->First(); !m_table->Eof(); m_table->Next()) {
        const int key = fKey->AsInteger();
        const TDateTime from = fFrom->AsDateTime();
        // The window is the latest start on or before date and the earliest start after it, over
        // all keys. Example: rows from 1 Jan and 1 Jul, date 1 Mar, window [1 Jan, 1 Jul), and any
        // date inside gives the same entries.
        if (from <= date && from > m_windowStart)
            m_windowStart = from;
        if (from > date && from < m_windowEnd)
            m_windowEnd = from;
        if (IsValidStKz(key) && from <= date) {
            TMwstEntry& entry = m_entries[key];
            entry.Satz = fSatz->AsFloat();
            entry.ImHundert = fImHundert->AsBoolean();
            entry.Text = fText->AsString().left(30);
            entry.ExtKz = fExtKz->AsString().left(2);
            entry.GueltigAb = from;
        }
    }
}

const TMwstEntry* TMwst::Entry(int stKz) const
{
    return IsValidStKz(stKz) ? &m_entries[stKz] : nullptr;
}

double TMwst::GetSatz(int stKz) const
{
    return IsValidStKz(stKz) ? m_entries[stKz].Satz : 0.0;
}

bool TMwst::GetImHundert(int stKz) const
{
    return IsValidStKz(stKz) ? m_entries[stKz].ImHundert : true;
}

void TMwst::GetStKzList(QStringList& strings)
{
    strings.clear();
    for (int i = 0; i <= 9; ++i)
        strings << QString::number(i);
}

QString TMwst::GetStKzText(int stKz) const
{
    return Format(QStringLiteral("%d (%.2f %%)"), {stKz, GetSatz(stKz)});
}

void TMwst::SplitBrutto(int stKz, double& netto, double& mwst, double brutto) const
{
    if (!IsValidStKz(stKz))
        return;
    const double r = m_entries[stKz].Satz;
    if (m_entries[stKz].ImHundert) {
        // Example: 19 % of net, brutto 119: netto = 119 / 119 * 100 = 100, mwst = 19.
        netto = brutto / (r + 100) * 100;
        mwst = brutto - netto;
    } else {
        // Rate as a share of gross: 19 %, brutto 100 gives mwst 19, netto 81.
        mwst = r * (brutto / 100);
        netto = brutto - mwst;
    }
}

void TMwst::SplitNetto(int stKz, double& brutto, double& mwst, double netto) const
{
    if (!IsValidStKz(stKz))
        return;
    const double r = m_entries[stKz].Satz;
    if (m_entries[stKz].ImHundert) {
        mwst = r * (netto / 100);
        brutto = netto + mwst;
    } else {
        // Inverse of the gross share: netto 81 at 19 % gives brutto 81 / 81 * 100 = 100, mwst 19.
        brutto = netto / (100 - r) * 100;
        mwst = brutto - netto;
    }
}

double TMwst::NettoFromBrutto(int stKz, double brutto) const
{
    // Outputs start at 0, so a key outside 0..9 returns 0.
    double netto = 0, mwst = 0;
    SplitBrutto(stKz, netto, mwst, brutto);
    return netto;
}

double TMwst::MwstFromBrutto(int stKz, double brutto) const
{
    double netto = 0, mwst = 0;
    SplitBrutto(stKz, netto, mwst, brutto);
    return mwst;
}

double TMwst::BruttoFromNetto(int stKz, double netto) const
{
    double brutto = 0, mwst = 0;
    SplitNetto(stKz, brutto, mwst, netto);
    return brutto;
}

double TMwst::MwstFromNetto(int stKz, double netto) const
{
    double brutto = 0, mwst = 0;
    SplitNetto(stKz, brutto, mwst, netto);
    return mwst;
}

int TMwst::FindStKz(double satz) const
{
    for (int i = 0; i <= 9; ++i)
        if (m_entries[i].Satz == satz)
            return i;
    return -1;
}
