#pragma once
// Read-only INI file with Windows semantics: sections and keys compared without
// regard to case, blanks around keys and values dropped, one pair of enclosing
// quotes removed, ';' comment lines, code page 1252. A missing file reads as empty.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <utility>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal or "0x" hexadecimal; anything else gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const; // the keys of a section
    QStringList ReadSections() const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> values;  // in file order
    };
    const Section* find(const QString& section) const;
    const QString* findValue(const QString& section, const QString& key) const;

    QString m_fileName;
    QList<Section> m_sections;                  // in file order
    QHash<QString, qsizetype> m_sectionIndex;   // case-folded name -> position in m_sections
    // (section position, case-folded key) -> position in that section's values
    QHash<std::pair<qsizetype, QString>, qsizetype> m_keyIndex;
};
