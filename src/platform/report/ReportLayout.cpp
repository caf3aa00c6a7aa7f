// File members (lengths in millimetres, expressions as text):
//   format "report-layout", version 1,
//   page {paper, landscape, margins {left, top, right, bottom}}, font {family, size, bold, italic},
//   pageHeader / title / summary / pageFooter {height, objects [...]},
//   object {type text|line|rect|image, name, x, y, width, height, condition, value, font,
//           align left|center|right, wrap, color, fill, pen, keepAspect},
//   table {name, x, font, columns [{name, width}], headerRows, rowLayouts, footerRows, sums [{name, value, condition}]},
//   row {name, condition, height, lineAbove, lineBelow, font, cells [{value, span, align, font, wrap}]}.
#include "ReportLayout.h"

#include "SystemErrors.h"
#include "ReportError.h"
#include "ReportFiles.h"
#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QRegularExpression>
#include <QSizeF>

namespace {

// The value that must appear in the "format" member. fromBytes refuses any file without it, and
// toBytes always writes it.
const QLatin1String kFormat("report-layout");

// Maps the paper names accepted in the file to Qt's page size ids. Both paperSize and
// ReportPageSetup::papers read this same table.
struct PaperName {
    const char* name;
    QPageSize::PageSizeId id;
};
const PaperName kPapers[] = {
    {"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5},
    {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

// Returns the portrait size in millimetres. Names match regardless of case, so "a4" is accepted
// and kept as written. An unknown name yields an empty size, which callers treat as an unknown
// paper.
QSizeF paperSize(const QString& paper)
{
    for (const auto& p : kPapers)
        if (paper.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return QPageSize(p.id).size(QPageSize::Millimeter);
    return {};
}

// These names serve both directions: readers compare the file's text against them
// (case-sensitively), and writers emit them. The return after the switch covers values outside the
// enum.
const char* alignName(ReportAlign a)
{
    switch (a) {
    case ReportAlign::Left: return "left";
    case ReportAlign::Center: return "center";
    case ReportAlign::Right: return "right";
    }
    return "left";
}

const char* typeName(ReportObject::Type t)
{
    switch (t) {
    case ReportObject::Type::Text: return "text";
    case ReportObject::Type::Line: return "line";
    case ReportObject::Type::Rect: return "rect";
    case ReportObject::Type::Image: return "image";
    }
    return "text";
}

// ---- reading ---------------------------------------------------------------

// The JSON reader's own texts are English.
QString jsonErrorText(const QJsonParseError& error)
{
    switch (error.error) {
    case QJsonParseError::UnterminatedObject: return QStringLiteral("ein Objekt ist nicht abgeschlossen");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("nach einem Namen fehlt \":\"");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("eine Liste ist nicht abgeschlossen");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("zwischen zwei Werten fehlt \",\"");
    case QJsonParseError::IllegalValue: return QStringLiteral("ungültiger Wert");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("die Datei endet mitten in einer Zahl");
    case QJsonParseError::IllegalNumber: return QStringLiteral("ungültige Zahl");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("ungültige Escape-Folge");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("ungültiges UTF-8");
    case QJsonParseError::UnterminatedString: return QStringLiteral("ein Text ist nicht abgeschlossen");
    case QJsonParseError::MissingObject: return QStringLiteral("ein Objekt wird erwartet");
    case QJsonParseError::DeepNesting: return QStringLiteral("zu tief verschachtelt");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("die Datei ist zu groß");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("unerwartete Zeichen nach dem Ende");
    case QJsonParseError::NoError: break;
    }
    return QStringLiteral("kein gültiger Report");
}


// Reads one JSON object, knowing where in the file it is for the messages.
class Reader {
public:
    // m_where is the place shown in messages. child starts a new place, while array appends each
    // item to the current one, giving for example "Seitenkopf, Objekt \"logo\"" or "Seitenkopf,
    // Objekt 2".
    Reader(const QJsonObject& o, QString where, const QString& fileName)
        : m_o(o), m_where(std::move(where)), m_file(fileName) {}

    [[noreturn]] void fail(const QString& problem) const
    {
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" ist fehlerhaft: %2: %3").arg(m_file, m_where, problem));
    }

    // A missing key yields a Reader over an empty object, so every read from it returns its
    // default. A key that is present but not an object fails.
    Reader child(const char* key, const QString& where) const
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isObject())
            fail(QStringLiteral("\"%1\" ist kein Objekt").arg(QLatin1String(key)));
        return Reader(v.toObject(), where, m_file);
    }
    bool has(const char* key) const { return m_o.contains(QLatin1String(key)); }

    // A missing list is empty. Each item is named by its "name" member when that is a non-empty
    // text, and otherwise by its 1-based position.
    QList<Reader> array(const char* key, const QString& itemWhere) const
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(QStringLiteral("\"%1\" ist keine Liste").arg(QLatin1String(key)));
        QList<Reader> items;
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            if (!a[i].isObject())
                fail(QStringLiteral("Eintrag %1 von \"%2\" ist kein Objekt").arg(i + 1).arg(QLatin1String(key)));
            const QString name = a[i].toObject().value(QLatin1String("name")).toString();
            const QString where = name.isEmpty() ? QStringLiteral("%1 %2").arg(itemWhere).arg(i + 1)
                                                 : QStringLiteral("%1 \"%2\"").arg(itemWhere, name);
            items.append(Reader(a[i].toObject(), QStringLiteral("%1, %2").arg(m_where, where), m_file));
        }
        return items;
    }

    QString text(const char* key, const QString& def = {}) const
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return def;
        if (!v.isString())
            fail(QStringLiteral("\"%1\" ist kein Text").arg(QLatin1String(key)));
        return v.toString();
    }

    // Every JSON number passes isDouble. Both bounds are inclusive, and the default is returned
    // without a range check; the default range is 0 to 10000.
    double number(const char* key, double def, double min = 0.0, double max = 10000.0) const
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return def;
        if (!v.isDouble())
            fail(QStringLiteral("\"%1\" ist keine Zahl").arg(QLatin1String(key)));
        const double d = v.toDouble();
        if (d < min || d > max)
            fail(QStringLiteral("\"%1\" muss zwischen %2 und %3 liegen").arg(QLatin1String(key)).arg(min).arg(max));
        return d;
    }

    bool flag(const char* key, bool def) const
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return def;
        if (!v.isBool())
            fail(QStringLiteral("\"%1\" ist kein Wahrheitswert").arg(QLatin1String(key)));
        return v.toBool();
    }

    // A missing key parses an empty source. Because fail never returns, the catch block does not
    // fall through without a value.
    ReportExpression expression(const char* key) const
    {
        const QString source = text(key);
        try {
            return ReportExpression::parse(source);
        } catch (const EReportError& e) {
            // a hostile expression can be megabytes long: its beginning names it
            const QString shown = source.size() > 80 ? source.left(80) + QStringLiteral("…") : source;
            fail(QStringLiteral("Ausdruck \"%1\" in \"%2\": %3").arg(shown, QLatin1String(key), e.Message()));
        }
    }

    // Missing means left. Names are matched exactly, so "Left" is rejected.
    ReportAlign align() const
    {
        const QString a = text("align", QStringLiteral("left"));
        for (ReportAlign v : {ReportAlign::Left, ReportAlign::Center, ReportAlign::Right})
            if (a == QLatin1String(alignName(v)))
                return v;
        fail(QStringLiteral("unbekannte Ausrichtung \"%1\"").arg(a));
    }

    // An empty value is allowed and, for fill, means none. Any other value must be '#' followed by
    // exactly six hex digits.
    QString color(const char* key, const QString& def) const
    {
        const QString c = text(key, def);
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!c.isEmpty() && !hex.match(c).hasMatch())
            fail(QStringLiteral("\"%1\" ist keine Farbe der Form #rrggbb").arg(c));
        return c;
    }

    // Each member missing from the file keeps the inherited font's value, so {"size": 12} changes
    // only the size. Sizes must lie between 1 and 500 points.
    ReportFont fontValue(const ReportFont& def) const
    {
        ReportFont f;
        f.family = text("family", def.family);
        f.size = number("size", def.size, 1, 500);
        f.bold = flag("bold", def.bold);
        f.italic = flag("italic", def.italic);
        return f;
    }

    // Absent means inherit. The font object reports its errors at the owner's place.
    std::optional<ReportFont> optionalFont(const ReportFont& def) const
    {
        if (!has("font"))
            return std::nullopt;
        return child("font", m_where).fontValue(def);
    }

private:
    QJsonObject m_o;
    QString m_where;
    QString m_file;
};

ReportObject readObject(const Reader& r, const ReportFont& defFont)
{
    ReportObject o;
    // A missing "type" reads as empty and matches no name, so the type is required.
    const QString type = r.text("type");
    bool known = false;
    for (auto t : {ReportObject::Type::Text, ReportObject::Type::Line, ReportObject::Type::Rect, ReportObject::Type::Image})
        if (type == QLatin1String(typeName(t))) {
            o.type = t;
            known = true;
        }
    if (!known)
        r.fail(QStringLiteral("unbekannte Objektart \"%1\"").arg(type));
    o.name = r.text("name");
    o.x = r.number("x", 0, -10000);
    o.y = r.number("y", 0, -10000);
    // Lines may run up or left; boxes may not have a negative size.
    const double minSize = o.type == ReportObject::Type::Line ? -10000.0 : 0.0;
    // Every member is read whatever the type. objectJson writes back only the members that the
    // type uses.
    o.width = r.number("width", 0, minSize);
    o.height = r.number("height", 0, minSize);
    o.condition = r.expression("condition");
    o.value = r.expression("value");
    o.font = r.optionalFont(defFont);
    o.align = r.align();
    o.wrap = r.flag("wrap", false);
    o.color = r.color("color", QStringLiteral("#000000"));
    o.fill = r.color("fill", {});
    o.pen = r.number("pen", 0.2, 0, 50);
    o.keepAspect = r.flag("keepAspect", true);
    return o;
}

ReportBand readBand(const Reader& parent, const char* key, const QString& where, const ReportFont& defFont)
{
    ReportBand b;
    const Reader r = parent.child(key, where);
    // A missing band reads as height 0 with no objects.
    b.height = r.number("height", 0);
    for (const Reader& o : r.array("objects", QStringLiteral("Objekt")))
        b.objects.append(readObject(o, defFont));
    return b;
}

// columns is the table's column count. The cells' spans may fill fewer columns but not more: with
// 3 columns, spans of 2 and 2 use 4 and fail.
QList<ReportRow> readRows(const Reader& table, const char* key, const QString& what, const ReportFont& defFont, int columns)
{
    QList<ReportRow> rows;
    for (const Reader& r : table.array(key, what)) {
        ReportRow row;
        row.name = r.text("name");
        row.condition = r.expression("condition");
        // A row must be at least 0.1 mm high; a row missing its height gets 5.
        row.height = r.number("height", 5, 0.1);
        row.lineAbove = r.number("lineAbove", 0, 0, 50);
        row.lineBelow = r.number("lineBelow", 0, 0, 50);
        row.font = r.optionalFont(defFont);
        // Cells without their own font inherit the row's font, or the table's when the row has
        // none.
        const ReportFont rowFont = row.font.value_or(defFont);
        int used = 0;
        for (const Reader& c : r.array("cells", QStringLiteral("Zelle"))) {
            ReportCell cell;
            cell.value = c.expression("value");
            // A fractional span is truncated, so 2.7 becomes 2.
            cell.span = static_cast<int>(c.number("span", 1, 1, 1000));
            cell.align = c.align();
            cell.font = c.optionalFont(rowFont);
            cell.wrap = c.flag("wrap", false);
            cell.format = c.text("format");
            used += cell.span;
            row.cells.append(cell);
        }
        if (used > columns)
            r.fail(QStringLiteral("die Zellen belegen %1 Spalten, die Tabelle hat nur %2").arg(used).arg(columns));
        rows.append(row);
    }
    return rows;
}

// ---- writing ---------------------------------------------------------------

QJsonObject fontJson(const ReportFont& f)
{
    return QJsonObject{{"family", f.family}, {"size", f.size}, {"bold", f.bold}, {"italic", f.italic}};
}

// An empty source is omitted, so reading the file back yields the same missing-key default.
void putExpression(QJsonObject& o, const char* key, const ReportExpression& e)
{
    if (!e.source().isEmpty())
        o.insert(QLatin1String(key), e.source());
}

QJsonObject objectJson(const ReportObject& o)
{
    QJsonObject j{{"type", QLatin1String(typeName(o.type))}, {"x", o.x}, {"y", o.y}, {"width", o.width}, {"height", o.height}};
    if (!o.name.isEmpty())
        j.insert(QLatin1String("name"), o.name);
    putExpression(j, "condition", o.condition);
    putExpression(j, "value", o.value);
    if (o.font)
        j.insert(QLatin1String("font"), fontJson(*o.font));
    // Only the members that each type uses are written. Rect adds its fill and then falls through
    // to write the same color and pen as Line.
    switch (o.type) {
    case ReportObject::Type::Text:
        j.insert(QLatin1String("align"), QLatin1String(alignName(o.align)));
        j.insert(QLatin1String("wrap"), o.wrap);
        j.insert(QLatin1String("color"), o.color);
        break;
    case ReportObject::Type::Rect:
        if (!o.fill.isEmpty())
            j.insert(QLatin1String("fill"), o.fill);
        [[fallthrough]];
    case ReportObject::Type::Line:
        j.insert(QLatin1String("color"), o.color);
        j.insert(QLatin1String("pen"), o.pen);
        break;
    case ReportObject::Type::Image:
        j.insert(QLatin1String("keepAspect"), o.keepAspect);
        break;
    }
    return j;
}

QJsonObject bandJson(const ReportBand& b)
{
    QJsonArray objects;
    for (const ReportObject& o : b.objects)
        objects.append(objectJson(o));
    return QJsonObject{{"height", b.height}, {"objects", objects}};
}

QJsonArray rowsJson(const QList<ReportRow>& rows)
{
    QJsonArray a;
    // Height and each cell's align are always written. Other members are written only when they
    // differ from what the reader assumes when they are missing.
    for (const ReportRow& r : rows) {
        QJsonObject j{{"height", r.height}};
        if (!r.name.isEmpty())
            j.insert(QLatin1String("name"), r.name);
        putExpression(j, "condition", r.condition);
        if (r.lineAbove > 0)
            j.insert(QLatin1String("lineAbove"), r.lineAbove);
        if (r.lineBelow > 0)
            j.insert(QLatin1String("lineBelow"), r.lineBelow);
        if (r.font)
            j.insert(QLatin1String("font"), fontJson(*r.font));
        QJsonArray cells;
        for (const ReportCell& c : r.cells) {
            QJsonObject cj{{"align", QLatin1String(alignName(c.align))}};
            putExpression(cj, "value", c.value);
            if (c.span != 1)
                cj.insert(QLatin1String("span"), c.span);
            if (c.font)
                cj.insert(QLatin1String("font"), fontJson(*c.font));
            if (c.wrap)
                cj.insert(QLatin1String("wrap"), true);
            if (!c.format.isEmpty())
                cj.insert(QLatin1String("format"), c.format);
            cells.append(cj);
        }
        j.insert(QLatin1String("cells"), cells);
        a.append(j);
    }
    return a;
}

int lineOfOffset(const QByteArray& bytes, int offset)
{
    return static_cast<int>(bytes.left(offset).count('\n')) + 1;
}

} // namespace

// format applies only to numbers and dates, and a date of 0 prints as nothing. Every other case,
// including an empty format, uses the value's own display text.
QString ReportCell::display(const ReportValue& value) const
{
    if (!format.isEmpty()) {
        if (value.type() == ReportValue::Type::Number)
            return FormatFloat(format, value.asNumber());
        if (value.type() == ReportValue::Type::Date)
            return value.asNumber() == 0 ? QString() : FormatDateTime(format, value.asNumber());
    }
    return value.toDisplay();
}

// The sum of the column widths; 0 with no columns.
double ReportTable::width() const
{
    double w = 0;
    for (const ReportColumn& c : columns)
        w += c.width;
    return w;
}

QStringList ReportPageSetup::papers()
{
    QStringList names;
    for (const auto& p : kPapers)
        names << QLatin1String(p.name);
    return names;
}

// Checks run in order: paper, each margin's range, then room. On A4 portrait (210 mm wide), side
// margins of 100 and 110 add up to 210 and fail.
QString ReportPageSetup::problem() const
{
    if (paperSize(paper).isEmpty())
        return QStringLiteral("unbekanntes Papierformat \"%1\"").arg(paper);
    for (double m : {marginLeft, marginTop, marginRight, marginBottom})
        if (m < 0 || m > MaxMargin)
            return QStringLiteral("die Ränder müssen zwischen 0 und %1 mm liegen").arg(MaxMargin);
    if (marginLeft + marginRight >= paperWidth() || marginTop + marginBottom >= paperHeight())
        return QStringLiteral("die Ränder lassen keinen Platz auf dem Papier");
    return {};
}

QString ReportLayout::pageProblem() const
{
    if (const QString paper = page.problem(); !paper.isEmpty())
        return paper;
    // The body must keep a positive height. For example, A4 portrait with top and bottom margins
    // of 15, a header of 30 and a footer of 20 uses 80 of 297 mm.
    if (page.marginTop + pageHeader.height + pageFooter.height + page.marginBottom >= page.paperHeight())
        return QStringLiteral("zwischen Seitenkopf und Seitenfuß bleibt kein Platz");
    return {};
}

// Landscape swaps the portrait width and height; an unknown paper gives 0.
double ReportPageSetup::paperWidth() const
{
    const QSizeF s = paperSize(paper);
    return landscape ? s.height() : s.width();
}

double ReportPageSetup::paperHeight() const
{
    const QSizeF s = paperSize(paper);
    return landscape ? s.width() : s.height();
}

ReportLayout ReportLayout::fromBytes(const QByteArray& bytes, const QString& fileName)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" ist fehlerhaft (Zeile %2): %3")
                               .arg(fileName).arg(lineOfOffset(bytes, error.offset)).arg(jsonErrorText(error)));
    if (!doc.isObject())
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" ist fehlerhaft (Zeile 1): kein Report").arg(fileName));
    const Reader root(doc.object(), QStringLiteral("Report"), fileName);
    // The format is checked before anything else is read, so any other JSON file is refused as not
    // being a report.
    if (root.text("format") != kFormat)
        throw EReportError(QStringLiteral("Die Datei \"%1\" ist keine Reportdatei.").arg(fileName));
    // A missing version reads as 0 and is refused. Files newer than FormatVersion are refused as
    // well.
    const int version = static_cast<int>(root.number("version", 0, 0, 1e9));
    if (version < 1 || version > FormatVersion)
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" hat die Formatversion %2, die dieses Programm nicht lesen kann.")
                               .arg(fileName).arg(version));

    ReportLayout l;
    const Reader page = root.child("page", QStringLiteral("Seite"));
    l.page.paper = page.text("paper", l.page.paper);
    // Checked right away so that the message names the paper; problem() below then compares the
    // margins against a known size.
    if (paperSize(l.page.paper).isEmpty())
        page.fail(QStringLiteral("unbekanntes Papierformat \"%1\"").arg(l.page.paper));
    l.page.landscape = page.flag("landscape", false);
    const Reader margins = page.child("margins", QStringLiteral("Seitenränder"));
    constexpr double maxMargin = ReportPageSetup::MaxMargin;
    l.page.marginLeft = margins.number("left", l.page.marginLeft, 0, maxMargin);
    l.page.marginTop = margins.number("top", l.page.marginTop, 0, maxMargin);
    l.page.marginRight = margins.number("right", l.page.marginRight, 0, maxMargin);
    l.page.marginBottom = margins.number("bottom", l.page.marginBottom, 0, maxMargin);
    // The margins are only known once all four have been read, so the check against the paper
    // comes after them.
    if (const QString problem = l.page.problem(); !problem.isEmpty())
        page.fail(problem);
    // The layout font must be read before the bands and the table, because their fonts take their
    // missing members from it.
    if (root.has("font"))
        l.font = root.child("font", QStringLiteral("Schrift")).fontValue(l.font);

    l.pageHeader = readBand(root, "pageHeader", QStringLiteral("Seitenkopf"), l.font);
    l.title = readBand(root, "title", QStringLiteral("Titel"), l.font);
    l.summary = readBand(root, "summary", QStringLiteral("Abschluss"), l.font);
    l.pageFooter = readBand(root, "pageFooter", QStringLiteral("Seitenfuß"), l.font);

    if (root.has("table")) {
        const Reader t = root.child("table", QStringLiteral("Tabelle"));
        ReportTable& table = l.table;
        // present is set only when a "table" member exists; toBytes writes the table only in that
        // case.
        table.present = true;
        table.name = t.text("name");
        table.x = t.number("x", 0);
        table.font = t.optionalFont(l.font);
        // The columns are read first because readRows checks each row's spans against the column
        // count.
        for (const Reader& c : t.array("columns", QStringLiteral("Spalte"))) {
            ReportColumn col;
            col.name = c.text("name");
            col.width = c.number("width", 20, ReportTable::MinColumnWidth);
            table.columns.append(col);
        }
        const ReportFont tableFont = table.font.value_or(l.font);
        table.headerRows = readRows(t, "headerRows", QStringLiteral("Kopfzeile"), tableFont, table.columns.size());
        table.rowLayouts = readRows(t, "rowLayouts", QStringLiteral("Zeilenart"), tableFont, table.columns.size());
        table.footerRows = readRows(t, "footerRows", QStringLiteral("Fußzeile"), tableFont, table.columns.size());
        for (const Reader& s : t.array("sums", QStringLiteral("Summe"))) {
            ReportSum sum;
            sum.name = s.text("name");
            // A name made only of spaces counts as empty and is refused.
            if (sum.name.trimmed().isEmpty())
                s.fail(QStringLiteral("die Summe hat keinen Namen"));
            sum.value = s.expression("value");
            sum.condition = s.expression("condition");
            table.sums.append(sum);
        }
    }
    return l;
}

ReportLayout ReportLayout::load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" kann nicht geöffnet werden: %2").arg(fileName, FileErrorText(file)));
    const QByteArray bytes = file.readAll();
    // An error during reading is caught separately from a failure to open, so each gets its own
    // message.
    if (file.error() != QFileDevice::NoError)
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" kann nicht gelesen werden: %2").arg(fileName, FileErrorText(file)));
    return fromBytes(bytes, fileName);
}

QByteArray ReportLayout::toBytes() const
{
    // The current FormatVersion and all four members of the font are always written, whatever the
    // file that was read.
    QJsonObject root{{"format", kFormat}, {"version", FormatVersion}, {"font", fontJson(font)}};
    root.insert(QLatin1String("page"),
                QJsonObject{{"paper", page.paper},
                            {"landscape", page.landscape},
                            {"margins", QJsonObject{{"left", page.marginLeft}, {"top", page.marginTop},
                                                    {"right", page.marginRight}, {"bottom", page.marginBottom}}}});
    // All four bands are written even when empty; reading them back gives the same empty bands.
    root.insert(QLatin1String("pageHeader"), bandJson(pageHeader));
    root.insert(QLatin1String("title"), bandJson(title));
    root.insert(QLatin1String("summary"), bandJson(summary));
    root.insert(QLatin1String("pageFooter"), bandJson(pageFooter));
    if (table.present) {
        QJsonObject t{{"x", table.x}};
        if (!table.name.isEmpty())
            t.insert(QLatin1String("name"), table.name);
        if (table.font)
            t.insert(QLatin1String("font"), fontJson(*table.font));
        QJsonArray columns;
        for (const ReportColumn& c : table.columns)
            columns.append(QJsonObject{{"name", c.name}, {"width", c.width}});
        t.insert(QLatin1String("columns"), columns);
        t.insert(QLatin1String("headerRows"), rowsJson(table.headerRows));
        t.insert(QLatin1String("rowLayouts"), rowsJson(table.rowLayouts));
        t.insert(QLatin1String("footerRows"), rowsJson(table.footerRows));
        QJsonArray sums;
        for (const ReportSum& s : table.sums) {
            QJsonObject j{{"name", s.name}};
            putExpression(j, "value", s.value);
            putExpression(j, "condition", s.condition);
            sums.append(j);
        }
        t.insert(QLatin1String("sums"), sums);
        root.insert(QLatin1String("table"), t);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds the bytes first; WriteWholeFile fills error with the reason when writing fails.
void ReportLayout::save(const QString& fileName) const
{
    QString error;
    if (!WriteWholeFile(fileName, toBytes(), error))
        throw EReportError(QStringLiteral("Die Reportdatei \"%1\" kann nicht gespeichert werden: %2").arg(fileName, error));
}

// Collects names from every expression in the bands, table rows and sums. The row lists are
// visited even when the table is absent.
QSet<QString> ReportLayout::usedNames() const
{
    QSet<QString> names;
    auto band = [&](const ReportBand& b) {
        for (const ReportObject& o : b.objects) {
            o.condition.collectNames(names);
            o.value.collectNames(names);
        }
    };
    auto rows = [&](const QList<ReportRow>& rs) {
        for (const ReportRow& r : rs) {
            r.condition.collectNames(names);
            for (const ReportCell& c : r.cells)
                c.value.collectNames(names);
        }
    };
    band(pageHeader);
    band(title);
    band(summary);
    band(pageFooter);
    rows(table.headerRows);
    rows(table.rowLayouts);
    rows(table.footerRows);
    for (const ReportSum& s : table.sums) {
        s.value.collectNames(names);
        s.condition.collectNames(names);
    }
    return names;
}
