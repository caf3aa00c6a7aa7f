/*
 * Parses the whole INI file once, in the constructor, into sections in file order. Two hashes
 * keyed by case-folded names find a section or key without a scan. After construction nothing
 * changes, so the pointers from find and findValue stay valid for the object's life. All read
 * methods go through these two lookups and return the caller's default when nothing is found.
 */
#include "IniFiles.h"
#include "CodePage1252.h"

#include <QFile>

namespace {

// Names are compared without regard to case; a hash of the folded name finds them at once,
// so that reading stays linear in the size of the file.
QString folded(const QString& name)
{
    return name.toCaseFolded();
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    // A file that cannot be opened leaves no sections, so every read gives its default.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeCp1252(file.readAll());
    qsizetype current = -1;
    // Lines are split at '\n' only; trimming then drops a '\r' from Windows line ends.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // A header with no ']' takes the rest of the line. Example: "[Main" names the section
            // "Main".
            const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed().toString();
            // a section repeated later adds to the first of that name
            QString foldedName = folded(name);
            const auto found = m_sectionIndex.constFind(foldedName);
            if (found != m_sectionIndex.constEnd()) {
                current = *found;
            } else {
                current = m_sections.size();
                m_sections.append(Section{name, {}});
                m_sectionIndex.insert(std::move(foldedName), current);
            }
            continue;
        }
        // Lines before the first section header are dropped.
        if (current < 0)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' is a key with an empty value. ValueExists is then true, and
        // ReadString returns "".
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toString();
        QStringView value = eq < 0 ? QStringView() : line.mid(eq + 1).trimmed();
        // Only matching quotes at both ends are removed. Example: "\"a b\"" gives a b, while a
        // lone "\"" stays, being shorter than 2.
        if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                                  || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        Section& section = m_sections[current];
        // the first occurrence of a key wins, as the system's reader does
        std::pair<qsizetype, QString> index{current, folded(key)};
        // Keys are indexed per section position, so the same key in two sections does not clash.
        if (m_keyIndex.contains(index))
            continue;
        m_keyIndex.insert(std::move(index), section.values.size());
        section.values.append({key, value.toString()});
    }
}

const TIniFile::Section* TIniFile::find(const QString& section) const
{
    const auto found = m_sectionIndex.constFind(folded(section));
    return found == m_sectionIndex.constEnd() ? nullptr : &m_sections[*found];
}

const QString* TIniFile::findValue(const QString& section, const QString& key) const
{
    const auto s = m_sectionIndex.constFind(folded(section));
    if (s == m_sectionIndex.constEnd())
        return nullptr;
    const auto found = m_keyIndex.constFind({*s, folded(key)});
    return found == m_keyIndex.constEnd() ? nullptr : &m_sections[*s].values[*found].second;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const QString* value = findValue(section, key);
    return value ? *value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    // An empty or missing value gives def, not 0.
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    bool ok = false;
    int value;
    // "0x" and '$' both introduce hexadecimal. The value is read unsigned and cast, so
    // "0xFFFFFFFF" gives -1, while a decimal number outside int range fails and gives def.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = static_cast<int>(text.mid(2).toUInt(&ok, 16));
    else if (text.startsWith(QLatin1Char('$')))
        value = static_cast<int>(text.mid(1).toUInt(&ok, 16));
    else
        value = text.toInt(&ok);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any non-zero number is true, and text that is not a number, such as "yes", gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return findValue(section, key) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = find(section))
        for (const auto& pair : s->values)
            keys << pair.first;
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names << s.name;
    return names;
}
