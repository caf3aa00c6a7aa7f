/*
 * Builds the planning board's model: one row per room from the room table and one bar per
 * occupancy, coloured from the INI settings. BuildPlan starts with a full load of the period and
 * later widens the loaded stretch at either side. load adds rooms not yet present, runs one of
 * three occupancy queries and appends each bar to its room's row. FetchCaptions reads customer
 * names only for the rows shown and keeps them in m_kundenNamen until ClearPlan. m_rows owns the
 * rows and each row owns its bars; m_captions and m_rowOfZimmer follow m_rows index for index.
 */
#include "PlanModel.h"

#include "DBTables.h"
#include "IniFiles.h"

#include <algorithm>

namespace {

// load reads room number, type and name by position; ordering by number sets the order of the
// rows.
const QString kZimmerSql = QStringLiteral(
    "SELECT Z.\"Nummer\", Z.\"Typ\", Z.\"Bezeichnung\" FROM \"ZIMMER.DB\" Z ORDER BY Z.\"Nummer\"");

// Which occupancies a loading reads. Loaded are those that end at or after LoadedFrom and
// start before LoadedTo; a widening reads only what it adds at one side.
enum class TLoad { Full, Back, Forward };

// The occupancies of [:von, :bis) as a range of the index on the start (each room's bars come
// in the order of its periods) with, when the icons show salutations, the first guest's. The
// customers' names are read for the rows shown only: a join would read a customer page for
// every bar. Back reads only those ending before :alt, Forward only
// those starting from :alt.
QString belegungSql(TLoad kind, bool anrede)
{
    // load reads these columns by position in this order; the salutation, when present, comes
    // last.
    QString sql = QStringLiteral(
        "SELECT B.\"Buch-Nr.\", B.\"Knd-Nr.\", B.\"Zimmer-Nr.\", B.\"Belegt von\", B.\"Belegt bis\",\n"
        "  B.\"Checked_In\", B.\"Checked_Out\", B.\"Abgerechnet\", B.\"QVOption\"");
    if (anrede)
        sql += QStringLiteral(
            ",\n  (SELECT W.\"Anrede\" FROM \"WOHNT.DB\" W WHERE W.\"Buch-Nr.\" = B.\"Buch-Nr.\" AND W.\"Knd-Nr.\" = "
            "B.\"Knd-Nr.\"\n   AND W.\"Zimmer-Nr.\" = B.\"Zimmer-Nr.\" ORDER BY W.\"Person-Nr.\" LIMIT 1)");
    sql += QStringLiteral(
        "\nFROM \"BELEGUNG.DB\" B\n"
        "WHERE B.\"Belegt bis\" >= :von AND B.\"Belegt von\" < :bis");
    // Every kind keeps the overlap with [:von, :bis); each one then adds its own restriction and
    // sort order.
    switch (kind) {
    case TLoad::Full:
        sql += QStringLiteral("\n  AND B.\"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)"
                              "\nORDER BY B.\"Belegt von\"");
        break;
    case TLoad::Back: // a range of the index on the end
        // A backward widening reads bars ending in [from, alt), and every bar loaded before ends
        // at or after alt, so none is read twice; Forward likewise stops where the loaded bars
        // start.
        sql += QStringLiteral(" AND B.\"Belegt bis\" < :alt\nORDER BY B.\"Belegt bis\"");
        break;
    case TLoad::Forward:
        sql += QStringLiteral(" AND B.\"Belegt von\" >= :alt\nORDER BY B.\"Belegt von\"");
        break;
    }
    return sql;
}

bool isNull(const QVariant& v)
{
    // An invalid variant and a null one both count as missing.
    return !v.isValid() || v.isNull();
}

} // namespace

TColor ParseIniColor(const QString& text, TColor def)
{
    const QString t = text.trimmed();
    bool ok = false;
    // E.g. "$FF" and "255" both give 255; "abc" fails, and a negative number or one above
    // 0x7FFFFFFF also returns def.
    qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (!ok || v < 0 || v > 0x7FFFFFFF)
        return def;
    return static_cast<TColor>(v);
}

TColor ContrastTextColor(TColor background)
{
    // Red sits in the low byte and blue in the high one, so 0x0000FF is red.
    const int r = background & 0xFF;
    const int g = (background >> 8) & 0xFF;
    const int b = (background >> 16) & 0xFF;
    // the eye's weights of the three (ITU-R BT.601)
    return 299 * r + 587 * g + 114 * b >= 128 * 1000 ? clBlack : clWhite;
}

TPlanFarben ReadPlanFarben(const QString& iniFileName)
{
    const TIniFile ini(iniFileName);
    TPlanFarben f;
    const QString section = QStringLiteral("Belegungsplan-Farben");
    auto colour = [&](const char* key, TColor& target) {
        // A missing or unreadable key keeps the default that target already holds.
        target = ParseIniColor(ini.ReadString(section, QString::fromLatin1(key), QString()), target);
    };
    colour("Reserviert", f.Reserviert);
    colour("CheckedIn", f.CheckedIn);
    colour("CheckedOut", f.CheckedOut);
    colour("QuorvelOption", f.QuorvelOption);
    // With -1 as the default, an absent or bad entry leaves Font empty, and bars then pick black
    // or white by contrast.
    const TColor font = ParseIniColor(ini.ReadString(section, QStringLiteral("Font"), QString()), -1);
    if (font >= 0)
        f.Font = font;
    // load shows salutation icons only when both texts are non-empty.
    f.Frau = ini.ReadString(QStringLiteral("ZIMMERPLAN"), QStringLiteral("FRAU"), QString());
    f.Herr = ini.ReadString(QStringLiteral("ZIMMERPLAN"), QStringLiteral("HERR"), QString());
    return f;
}

TPlanModel::TPlanModel(TDatabase* db) : m_db(db) {}

TPlanModel::~TPlanModel() = default;

void TPlanModel::ClearPlan()
{
    m_kundenNamen.clear();
    m_rows.clear();
    m_captions.clear();
    m_rowOfZimmer.clear();
}

void TPlanModel::BuildPlan(bool full, TDateTime periodFrom, TDateTime periodTo, const TPlanFarben& farben, bool quorvel)
{
    // read beyond the period: a step out of the loaded stretch reads what it shows anew and
    // half a period length more, about half of what a full build reads; steps by a day read
    // once per half a period
    const TDateTime margin = (periodTo - periodFrom) / 2;
    // E.g. with [1,15) loaded, a step to [0,14) reads bars ending in [-7,1) and LoadedFrom becomes
    // -7.
    if (full) {
        // A full build drops every row, bar and cached name, then loads exactly the period, with
        // no margin.
        ClearPlan();
        m_loadedFrom = periodFrom;
        m_loadedTo = periodTo;
        load(true, TLoadRange{periodFrom, periodTo, 0}, farben, quorvel);
        return;
    }
    if (periodFrom < m_loadedFrom) {
        const TDateTime start = periodFrom - margin;
        load(false, TLoadRange{start, m_loadedTo, m_loadedFrom, false}, farben, quorvel);
        // The new start is already in place for a forward widening in the same call, so both sides
        // can grow in one build.
        m_loadedFrom = start;
    }
    if (periodTo > m_loadedTo) {
        const TDateTime end = periodTo + margin;
        load(false, TLoadRange{m_loadedFrom, end, m_loadedTo, true}, farben, quorvel);
        m_loadedTo = end;
    }
}

void TPlanModel::connect(TQuery& q) const
{
    // A null database falls back to the alias "dbHotel".
    if (m_db)
        q.SetDatabase(m_db);
    else
        q.SetDatabaseName(QStringLiteral("dbHotel"));
}

int TPlanModel::addRow(int zimmerNr, const QString& caption)
{
    // Rows, captions and the room map are appended together so their indexes stay aligned; a
    // repeated room number maps to its last row.
    m_rows.push_back(std::make_unique<TZeitRow>(zimmerNr));
    m_captions << caption;
    const int index = static_cast<int>(m_rows.size()) - 1;
    m_rowOfZimmer.insert(zimmerNr, index);
    return index;
}

void TPlanModel::load(bool full, const TLoadRange& range, const TPlanFarben& farben, bool quorvel)
{
    TQuery zimmer;
    connect(zimmer);
    zimmer.SQL().SetText(kZimmerSql);
    zimmer.Open();
    for (; !zimmer.Eof(); zimmer.Next()) {
        const int nr = zimmer.Fields(0)->AsInteger();
        // A widening adds only rooms that were not there before; rows are only ever appended, so
        // existing indexes stay valid.
        if (!full && m_rowOfZimmer.contains(nr))
            continue;
        addRow(nr, zimmer.Fields(0)->AsString() + QStringLiteral(" (") + zimmer.Fields(1)->AsString() +
                       QStringLiteral(") ") + zimmer.Fields(2)->AsString());
    }

    // Salutation icons need both texts; otherwise the icon marks billed occupancies.
    const bool anrede = !farben.Frau.isEmpty() && !farben.Herr.isEmpty();
    const TLoad kind = full ? TLoad::Full : range.forward ? TLoad::Forward : TLoad::Back;
    TQuery q;
    connect(q);
    q.SQL().SetText(belegungSql(kind, anrede));
    q.ParamByName(QStringLiteral("von")).SetAsDateTime(range.from);
    q.ParamByName(QStringLiteral("bis")).SetAsDateTime(range.to);
    // Only the widening queries have :alt.
    if (!full)
        q.ParamByName(QStringLiteral("alt")).SetAsDateTime(range.loadedEdge);
    q.Open();
    // the rows as read, without moving the cursor: no events, no record buffer
    enum { cBuchNr, cKndNr, cZimmerNr, cVon, cBis, cIn, cOut, cAbgerechnet, cQVOption, cAnrede };
    TRowData rows[2];
    int cur = 0;
    // ReadRowAfter fills the other buffer from the current one, then cur flips to it.
    for (bool ok = q.ReadFirstRow(rows[0]); ok; ok = q.ReadRowAfter(rows[cur], rows[1 - cur]), cur = 1 - cur) {
        const QVector<QVariant>& v = rows[cur].values;
        const int zimmerNr = v[cZimmerNr].toInt();
        const int index = RowOfZimmer(zimmerNr);
        if (index < 0)
            continue; // a room no longer in the room table has no row
        auto bar = std::make_unique<TZeitItem>();
        bar->BelegtVon = v[cVon].toDouble();
        bar->BelegtBis = v[cBis].toDouble();
        bar->PenColor = clBlack;
        const bool in = v[cIn].toBool();
        const bool out = v[cOut].toBool();
        // Checked in decides first; among rows not checked in, the option colour is used only when
        // quorvel is set and the row has QVOption.
        if (in)
            bar->Color = out ? farben.CheckedOut : farben.CheckedIn;
        else
            bar->Color = quorvel && v[cQVOption].toBool() ? farben.QuorvelOption : farben.Reserviert;
        // A font colour from the INI file wins over the contrast choice.
        bar->FontColor = farben.Font.value_or(ContrastTextColor(bar->Color));
        // FetchCaptions fills the name later, for visible rows only.
        bar->HasCaption = false;
        bar->BuchNr = v[cBuchNr].toInt();
        bar->KndNr = v[cKndNr].toInt();
        bar->ZimmerNr = zimmerNr;
        if (anrede) {
            const QVariant& a = v[cAnrede];
            // 1 for Frau, 2 for Herr, -1 for no guest or any other salutation.
            bar->ImageIndex = isNull(a) ? -1 : a.toString() == farben.Frau ? 1 : a.toString() == farben.Herr ? 2 : -1;
        } else {
            // 0 marks a billed occupancy.
            bar->ImageIndex = v[cAbgerechnet].toBool() ? 0 : -1;
        }
        // Bars are appended in query order, so after a backward widening the earlier bars follow
        // those loaded before and a row's list is not sorted by date.
        m_rows[index]->Items.push_back(std::move(bar));
    }
}

TZeitItem* TPlanModel::FindBar(const TBelegKey& key) const
{
    const int index = RowOfZimmer(key.ZimmerNr);
    if (index < 0)
        return nullptr;
    // Only the row of key.ZimmerNr is searched.
    for (const auto& bar : m_rows[index]->Items)
        if (KeyOf(*bar) == key)
            return bar.get();
    return nullptr;
}

TZeitItem* TPlanModel::FindBar(int buchNr, int zimmerNr) const
{
    const int index = RowOfZimmer(zimmerNr);
    if (index < 0)
        return nullptr;
    for (const auto& bar : m_rows[index]->Items)
        if (bar->BuchNr == buchNr)
            return bar.get();
    return nullptr;
}

void TPlanModel::FetchCaptions(int first, int last)
{
    QList<int> missing;
    // Clamping makes a range beyond the rows, or a reversed one, touch only existing rows or none.
    first = std::max(first, 0);
    last = std::min(last, RowCount() - 1);
    for (int i = first; i <= last; ++i)
        for (const auto& bar : m_rows[i]->Items)
            if (!bar->HasCaption && !m_kundenNamen.contains(bar->KndNr) && !missing.contains(bar->KndNr))
                missing << bar->KndNr;
    // Entered before the queries, so a number the customer table lacks keeps an empty name and is
    // not asked for again.
    for (const int nr : missing)
        m_kundenNamen.insert(nr, QString()); // an unknown customer has no name
    constexpr int kChunk = 500; // parameters per query, well below the engine's limit
    // E.g. 1200 numbers run as three queries of 500, 500 and 200.
    for (int start = 0; start < missing.size(); start += kChunk) {
        const QList<int> chunk = missing.mid(start, kChunk);
        QStringList params;
        for (int i = 0; i < chunk.size(); ++i)
            params << QStringLiteral(":k%1").arg(i);
        TQuery q;
        connect(q);
        q.SQL().SetText(QStringLiteral("SELECT K.\"Nummer\", K.\"Name\" FROM \"KUNDE.DB\" K WHERE K.\"Nummer\" IN (%1)")
                            .arg(params.join(QStringLiteral(", "))));
        for (int i = 0; i < chunk.size(); ++i)
            q.ParamByName(QStringLiteral("k%1").arg(i)).SetAsInteger(chunk[i]);
        q.Open();
        TRowData rows[2];
        int cur = 0;
        for (bool ok = q.ReadFirstRow(rows[0]); ok; ok = q.ReadRowAfter(rows[cur], rows[1 - cur]), cur = 1 - cur)
            m_kundenNamen.insert(rows[cur].values[0].toInt(), rows[cur].values[1].toString());
    }
    // A second pass sets every captionless bar in range from the cache, including the names just
    // read.
    for (int i = first; i <= last; ++i)
        for (const auto& bar : m_rows[i]->Items)
            if (!bar->HasCaption) {
                bar->Caption = m_kundenNamen.value(bar->KndNr);
                bar->HasCaption = true;
            }
}

qsizetype TPlanModel::BarCount() const
{
    qsizetype n = 0;
    for (const auto& row : m_rows)
        n += static_cast<qsizetype>(row->Items.size());
    return n;
}

bool TPlanModel::MoveBar(TZeitItem* bar, int toRow)
{
    // The target row is checked first; the bar is then searched in every row and must be found to
    // be moved.
    if (!bar || toRow < 0 || toRow >= RowCount())
        return false;
    for (auto& row : m_rows) {
        auto& items = row->Items;
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->get() != bar)
                continue;
            // Ownership passes to the target row; the function returns right after the erase, so
            // the loop's iterator is not used again. Moving a bar to its own row puts it at the
            // end.
            std::unique_ptr<TZeitItem> owned = std::move(*it);
            items.erase(it);
            m_rows[toRow]->Items.push_back(std::move(owned));
            return true;
        }
    }
    return false;
}
