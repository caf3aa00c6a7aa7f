/*
 * Keeps the variables and fields the caller declares, keyed by nameKey, and answers the name
 * lookups and function calls an expression needs while it is evaluated. run and runDesignSample
 * first clear the declarations, call the variables handler, then hand the job to ReportPaginator,
 * which asks the fields handler for rows. designNames instead calls both handlers in design mode
 * and returns what they declared. The chosen printer is kept as a small JSON file named after the
 * report file.
 */
#include "ReportJob.h"

#include "ReportError.h"
#include "ReportFiles.h"
#include "ReportPaginator.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// One part of an extension-function call text; quoted when a reader splitting at
// ";" would otherwise take it apart or trim it.
QString callPart(const QString& s)
{
    // Quoting applies when the part contains ";", starts with a quote, or begins or ends with a
    // control character other than tab. Inner quotes are doubled, so a;"b becomes "a;""b".
    bool quote = s.contains(u';') || s.startsWith(u'"');
    if (!s.isEmpty()) {
        const QChar first = s.front(), last = s.back();
        quote = quote || (first.unicode() < 32 && first != u'\t') || (last.unicode() < 32 && last != u'\t');
    }
    if (!quote)
        return s;
    QString q = s;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Design mode lasts for one call, however it ends.
struct DesignModeScope {
    // The flag is set on construction and cleared on destruction, so a handler that throws still
    // leaves design mode off.
    bool& flag;
    explicit DesignModeScope(bool& f) : flag(f) { flag = true; }
    ~DesignModeScope() { flag = false; }
};

} // namespace

void ReportJob::load(const QString& fileName)
{
    setLayout(ReportLayout::load(fileName), fileName);
}

void ReportJob::setLayout(const ReportLayout& layout, const QString& fileName)
{
    m_layout = layout;
    m_fileName = fileName;
    m_usedKeys.clear();
    m_usedPrefixes.clear();
    // Keys are stored in compared form so later queries through nameKey match. For "kunde.adr.ort"
    // the prefixes "kunde" and "kunde.adr" are added, but not the full key.
    for (const QString& n : m_layout.usedNames()) {
        const QString key = nameKey(n);
        m_usedKeys.insert(key);
        for (qsizetype dot = key.indexOf(u'.'); dot >= 0; dot = key.indexOf(u'.', dot + 1))
            m_usedPrefixes.insert(key.left(dot));
    }
}

QString ReportJob::nameKey(const QString& name) const
{
    if (m_options.varsCaseSensitive)
        return name;
    // A run asks for the same few names on every row; lowering each anew cost more than the rest.
    const auto it = m_lowered.constFind(name);
    if (it != m_lowered.constEnd())
        return *it;
    // At 4096 entries the whole cache is dropped rather than evicting single names.
    if (m_lowered.size() >= 4096)
        m_lowered.clear();
    return *m_lowered.insert(name, name.toLower());
}

bool ReportJob::define(QHash<QString, Entry>& into, const QString& name, ReportValueKind kind, const QString& text)
{
    QString value = text;
    if (m_options.convertCRLF && kind == ReportValueKind::Text)
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Entry e;
    // A text that does not fit the kind returns here, before the map is touched, so an earlier
    // declaration of that name stays intact.
    if (!ReportValue::fromDeclared(kind, value, e.value))
        return false;
    e.name = name;
    e.kind = kind;
    const QString k = nameKey(name);
    // Redeclaring a name replaces its value but keeps its first order number, so the design list
    // shows it where it was first declared.
    auto it = into.find(k);
    if (it != into.end()) {
        e.order = it->order;
        *it = std::move(e);
    } else {
        e.order = m_declarations++;
        into.insert(k, std::move(e));
    }
    return true;
}

bool ReportJob::defineVariable(const QString& name, ReportValueKind kind, const QString& text)
{
    return define(m_variables, name, kind, text);
}

bool ReportJob::defineField(const QString& name, ReportValueKind kind, const QString& text)
{
    return define(m_fields, name, kind, text);
}

bool ReportJob::isVariableUsed(const QString& name) const
{
    return m_designMode || m_usedKeys.contains(nameKey(name));
}

bool ReportJob::isFieldUsed(const QString& name) const
{
    // Fields and variables share one set of used keys.
    return isVariableUsed(name);
}

bool ReportJob::isPrefixUsed(const QString& prefix) const
{
    return m_designMode || m_usedPrefixes.contains(nameKey(prefix));
}

void ReportJob::registerFunction(const QString& name, HostFunction f)
{
    m_functions.insert(name.toLower(), std::move(f));
}

bool ReportJob::lookup(const QString& name, ReportValue& out) const
{
    const QString k = nameKey(name);
    // Fields are searched first, so a field hides a variable with the same key.
    auto f = m_fields.constFind(k);
    if (f != m_fields.constEnd()) {
        out = f->value;
        return true;
    }
    auto v = m_variables.constFind(k);
    if (v != m_variables.constEnd()) {
        out = v->value;
        return true;
    }
    return false;
}

bool ReportJob::callFunction(const QString& name, const QList<ReportValue>& args, ReportValue& out) const
{
    // Registered functions always match without regard to case, whatever varsCaseSensitive says.
    auto f = m_functions.constFind(name.toLower());
    if (f != m_functions.constEnd()) {
        out = (*f)(args);
        return true;
    }
    if (!m_extFct)
        return false;
    // Without a registered function the call goes to the extension callback. Arguments are passed
    // as display texts, and the answer always comes back as text.
    QStringList parts{callPart(name)};
    for (const ReportValue& a : args)
        parts.append(callPart(a.toDisplay()));
    QString value, errorText;
    bool isError = false;
    m_extFct(parts.join(u';'), true, value, isError, errorText);
    // An error with no text of its own gets a generic message naming the function.
    if (isError)
        throw EReportError(errorText.isEmpty() ? QStringLiteral("Die Funktion \"%1\" meldet einen Fehler").arg(name) : errorText);
    out = ReportValue::text(value);
    return true;
}

void ReportJob::clearDeclarations()
{
    m_variables.clear();
    m_fields.clear();
    m_declarations = 0;
}

QList<ReportJob::DesignName> ReportJob::designNames()
{
    // Declarations from any earlier run are cleared so they do not show up in the list.
    clearDeclarations();
    const DesignModeScope scope{m_designMode};
    if (m_variablesHandler)
        m_variablesHandler(*this);
    if (m_fieldsHandler) {
        int percentage = 0;
        bool last = false;
        // The fields handler is called once; the percentage and last-row flags it sets are not
        // used here.
        m_fieldsHandler(*this, true, percentage, last);
    }
    QList<std::pair<int, DesignName>> ordered;
    auto add = [&](const QHash<QString, Entry>& from, bool isField) {
        for (const Entry& e : from)
            ordered.append({e.order, DesignName{e.name, e.kind, e.value.toDisplay(), isField}});
    };
    add(m_variables, false);
    add(m_fields, true);
    // With sortVariables, names sort without regard to case and ties keep declaration order.
    // Otherwise declaration order alone decides, with variables and fields interleaved.
    std::sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        if (m_options.sortVariables) {
            const int c = a.second.name.compare(b.second.name, Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        return a.first < b.first;
    });
    QList<DesignName> names;
    for (auto& o : ordered)
        names.append(o.second);
    return names;
}

ReportDocument ReportJob::run()
{
    clearDeclarations();
    if (m_variablesHandler)
        m_variablesHandler(*this);
    ReportPaginator paginator(*this, m_fieldsHandler, m_progress);
    return paginator.run();
}

ReportDocument ReportJob::runDesignSample()
{
    clearDeclarations();
    const DesignModeScope scope{m_designMode};
    if (m_variablesHandler)
        m_variablesHandler(*this);
    // No progress handler is passed, so the designer's preview cannot be cancelled through it. The
    // design-mode scope lasts through the whole layout.
    ReportPaginator paginator(*this, m_fieldsHandler, {});
    return paginator.run();
}

QString ReportJob::printerDefaultsFile() const
{
    if (m_printerDefaultsDir.isEmpty() || m_fileName.isEmpty())
        return {};
    // For a report "a.rep" and folder "d", the file is "d/a.rep.prn".
    return QDir(m_printerDefaultsDir).filePath(QFileInfo(m_fileName).fileName() + QStringLiteral(".prn"));
}

bool ReportJob::loadPrinterDefaults(PrinterDefaults& out) const
{
    QFile file(printerDefaultsFile());
    // An empty path means no folder or no report file name; in that case nothing is kept.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return false;
    out.printer = doc.object().value(QLatin1String("printer")).toString();
    // Missing, zero or negative copies become 1.
    out.copies = std::max(1, doc.object().value(QLatin1String("copies")).toInt(1));
    return true;
}

void ReportJob::savePrinterDefaults(const PrinterDefaults& defaults) const
{
    const QString name = printerDefaultsFile();
    if (name.isEmpty())
        return;
    // The folder is created if missing; a failure there shows up only as the write error below.
    QDir().mkpath(m_printerDefaultsDir);
    const QByteArray bytes = QJsonDocument(QJsonObject{{"printer", defaults.printer}, {"copies", defaults.copies}}).toJson();
    QString error;
    if (!WriteWholeFile(name, bytes, error))
        throw EReportError(QStringLiteral("Die Druckereinstellung \"%1\" kann nicht gespeichert werden: %2").arg(name, error));
}
