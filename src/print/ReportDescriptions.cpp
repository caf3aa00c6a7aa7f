/*
 * Reads and writes the XML description files of reports. It also does the file work of the report
 * list: making numbered copies, checking write access and comparing files by MD5. TReportList
 * scans the template folder first and the user folder after it. A user description for the same
 * report file replaces the template entry. Inactive entries are then dropped, and the standard is
 * the first entry or the last one that is flagged Standard. When the list is written back, a
 * description that matches its template is deleted from the user folder. Any other description is
 * written there.
 */
#include "ReportDescriptions.h"

#include "ReportFiles.h"
#include "SystemErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A description is a few hundred bytes. The XML reader's time grows with the square of an
// element's attributes (200,000 on one element take minutes), so a file larger than any
// description is refused unread, and the writer writes none that the reader would refuse.
constexpr qint64 kMaxDescriptionSize = 64 * 1024;

const QStringList& elementNames()
{
    // The element names in the order WriteReportDescription writes them; values[] there must
    // follow the same order.
    static const QStringList names{"File", "Version", "Date", "Type", "Name", "Description",
                                   "Resource", "Standard", "ShowPrintDlg", "Printer", "Copies", "Active"};
    return names;
}

bool readBool(const QHash<QString, QString>& values, const QString& name, bool missing)
{
    // A missing element or an unknown text such as "yes" gives the caller's default; "True", " 1 "
    // and "FALSE" are read after trimming and lowering.
    auto it = values.constFind(name);
    if (it == values.constEnd())
        return missing;
    const QString v = it->trimmed().toLower();
    if (v == u"true" || v == u"1")
        return true;
    if (v == u"false" || v == u"0")
        return false;
    return missing;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

bool hasFolder(const QString& path)
{
    // Either separator counts, so a value from any platform is taken as a path and not as a bare
    // name.
    return path.contains(u'/') || path.contains(u'\\');
}

bool sameFolder(const QString& file, const QString& folder)
{
    // The folder is compared with the file's absolute folder; an empty folder never matches.
    return !folder.isEmpty() && QFileInfo(file).absoluteDir() == QDir(folder);
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The text of the element just started, that of its child elements included. Read in a
// loop, not by recursion, and refused when nested deeper than a description ever is, so
// that a hostile file cannot exhaust the stack.
QString elementText(QXmlStreamReader& xml)
{
    constexpr int kMaxNesting = 32;
    QString text;
    int level = 1;
    // Starts at level 1 for the element already open and stops at its matching end, so the reader
    // is left after that element.
    while (level > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            // Raising the error ends the reading; the caller then reports it with line and column.
            if (++level > kMaxNesting)
                xml.raiseError(QStringLiteral("die Elemente sind zu tief verschachtelt"));
            break;
        case QXmlStreamReader::EndElement:
            --level;
            break;
        default:
            break;
        }
    }
    return text;
}

// The XML reader's own texts are English.
QString xmlErrorText(const QXmlStreamReader& xml)
{
    // The reader's own error text is replaced by one of these; only a custom error keeps its own
    // text, e.g. the nesting limit.
    switch (xml.error()) {
    case QXmlStreamReader::CustomError: return xml.errorString();
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("die Datei endet vorzeitig");
    case QXmlStreamReader::UnexpectedElementError: return QStringLiteral("unerwartetes Element");
    case QXmlStreamReader::NotWellFormedError: return QStringLiteral("kein wohlgeformtes XML");
    case QXmlStreamReader::NoError: break;
    }
    return QStringLiteral("kein gültiges XML");
}

} // namespace

QString DescriptionFileName(const QString& reportFile)
{
    // The extension after the last dot is replaced: "Rechnung.v2.lst" gives "Rechnung.v2.xml".
    return QFileInfo(reportFile).completeBaseName() + QStringLiteral(".xml");
}

bool ReadReportDescription(const QString& xmlFile, const QString& reportType, const QString& templatesDir,
                           const QString& userReportsDir, TDescriptionUse use, TReportInfo& info)
{
    QFile file(xmlFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportDescriptionError(QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht gelesen werden: %2")
                                          .arg(QFileInfo(xmlFile).fileName(), FileErrorText(file)));
    // Reading one byte more than the limit shows whether the file is larger without reading all of
    // it.
    const QByteArray bytes = file.read(kMaxDescriptionSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw EReportDescriptionError(QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht gelesen werden: %2")
                                          .arg(QFileInfo(xmlFile).fileName(), FileErrorText(file)));
    if (bytes.size() > kMaxDescriptionSize)
        throw EReportDescriptionError(QStringLiteral("Die Reportbeschreibung \"%1\" ist fehlerhaft (die Datei ist größer als 64 KB).")
                                          .arg(QFileInfo(xmlFile).fileName()));
    QXmlStreamReader xml(bytes);
    QHash<QString, QString> values;
    bool accepted = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The first start element must be the expected root with exactly the two attributes Type
        // and Version at the given values. Anything else stops the loop and the file is ignored,
        // not reported.
        if (!accepted) {  // the root
            const QXmlStreamAttributes a = xml.attributes();
            accepted = xml.name() == u"VELMORA" && a.size() == 2 && a.value(QLatin1String("Type")) == u"XMLRep" && a.value(QLatin1String("Version")) == u"1.0";
            if (!accepted)
                break;
            continue;
        }
        const QString name = xml.name().toString();
        // Each child element of the root is read with its whole text, so a repeated name keeps
        // only its last value.
        values.insert(name, elementText(xml));
    }
    if (xml.hasError()) {
        throw EReportDescriptionError(QStringLiteral("Die Reportbeschreibung \"%1\" ist fehlerhaft (Zeile %2, Spalte %3: %4).")
                                          .arg(QFileInfo(xmlFile).fileName())
                                          .arg(xml.lineNumber())
                                          .arg(xml.columnNumber())
                                          .arg(xmlErrorText(xml)));
    }
    // A foreign file or a description of another report type is skipped without error; the type is
    // compared ignoring case.
    if (!accepted || !sameText(values.value(QStringLiteral("Type")), reportType))
        return false;

    // info is reset only once the file has been accepted, so a false return leaves the caller's
    // entry as it was.
    info = TReportInfo();
    info.Version = values.value(QStringLiteral("Version"));
    info.Date = values.value(QStringLiteral("Date"));
    info.ReportType = values.value(QStringLiteral("Type"));
    info.Name = values.value(QStringLiteral("Name"));
    info.Description = values.value(QStringLiteral("Description"));
    // Only the chooser keeps the Resource flag, and a missing flag means true there. For the
    // template picker it is always false.
    info.Resource = use == TDescriptionUse::Chooser && readBool(values, QStringLiteral("Resource"), true);
    info.Standard = readBool(values, QStringLiteral("Standard"), true);
    info.ShowPrintDlg = readBool(values, QStringLiteral("ShowPrintDlg"), true);
    info.Printer = values.value(QStringLiteral("Printer"));
    bool ok = false;
    const int copies = values.value(QStringLiteral("Copies")).trimmed().toInt(&ok);
    // A count that cannot be read is stored as -1.
    info.Copies = ok ? copies : -1;
    info.Active = readBool(values, QStringLiteral("Active"), true);
    const QString fileValue = values.value(QStringLiteral("File"));
    // A value with a folder is kept as written. A bare name is looked up in the template folder
    // for the picker or for template entries, and in the user folder otherwise. E.g.
    // "Rechnung.lst" with Resource true becomes TemplatesDir/Rechnung.lst.
    if (fileValue.isEmpty() || hasFolder(fileValue))
        info.FileName = fileValue;
    else if (use == TDescriptionUse::TemplatePicker || info.Resource)
        info.FileName = QDir(templatesDir).filePath(fileValue);
    else
        info.FileName = QDir(userReportsDir).filePath(fileValue);
    return true;
}

void WriteReportDescription(const TReportInfo& info, bool isStandard, const QString& userReportsDir)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("VELMORA"));
    xml.writeAttribute(QStringLiteral("Type"), QStringLiteral("XMLRep"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    // Only the bare file name is stored; ReadReportDescription finds the folder again from the
    // Resource flag.
    const QString values[] = {QFileInfo(info.FileName).fileName(), info.Version, info.Date, info.ReportType, info.Name,
                              info.Description, boolText(info.Resource), boolText(isStandard), boolText(info.ShowPrintDlg),
                              info.Printer, QString::number(info.Copies), boolText(info.Active)};
    for (int i = 0; i < elementNames().size(); ++i)
        xml.writeTextElement(elementNames()[i], values[i]);
    xml.writeEndElement();
    xml.writeEndDocument();
    const QString target = QDir(userReportsDir).filePath(DescriptionFileName(info.FileName));
    // The size is checked before anything reaches the disk, so a description that is too large
    // leaves the existing file as it was.
    if (bytes.size() > kMaxDescriptionSize)
        throw EInOutError(QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht geschrieben werden: sie wäre größer als "
                                         "64 KB. Bitte kürzen Sie Name oder Beschreibung des Reports.")
                              .arg(target));
    QString error;
    if (!WriteWholeFile(target, bytes, error))
        throw EInOutError(QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht geschrieben werden: %2").arg(target, error));
}

bool SameAsTemplate(const TReportInfo& entry, bool isStandard, const TReportInfo& templ)
{
    // Text is compared ignoring case, and report files by bare name only, so a template and a user
    // copy in different folders can still count as the same.
    return sameText(QFileInfo(entry.FileName).fileName(), QFileInfo(templ.FileName).fileName()) &&
           sameText(entry.Version, templ.Version) && sameText(entry.Date, templ.Date) &&
           sameText(entry.ReportType, templ.ReportType) && sameText(entry.Name, templ.Name) &&
           sameText(entry.Description, templ.Description) && sameText(entry.Printer, templ.Printer) &&
           entry.Resource == templ.Resource && entry.ShowPrintDlg == templ.ShowPrintDlg && entry.Copies == templ.Copies &&
           entry.Active == templ.Active && isStandard == templ.Standard;
}

QByteArray FileMD5(const QString& fileName)
{
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Open, read and error state are all checked, so a file that cannot be read throws instead of
    // giving the digest of part of it.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(fileName, FileErrorText(file)));
    return hash.result();
}

bool CanWriteFolder(const QString& folder)
{
    // A probe file is created and removed again. NewOnly makes a leftover "check.tmp" count as not
    // writable, and an empty folder name is refused before any file is touched.
    QFile probe(QDir(folder).filePath(QStringLiteral("check.tmp")));
    if (folder.isEmpty() || !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    return probe.remove();
}

QString NumberedFileName(const QString& fileName, int number)
{
    // The name is split at the first dot: "Rechnung.lst" with 3 gives "Rechnung (3).lst", and
    // "a.b.lst" gives "a (3).b.lst".
    const qsizetype point = fileName.indexOf(u'.');
    const QString base = point < 0 ? fileName : fileName.left(point);
    const QString ext = point < 0 ? QString() : fileName.mid(point);
    return QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(ext);
}

QString CopyToFreeName(const QString& source, const QString& folder, bool ownNameFirst, int& number)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(source, FileErrorText(in)));
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(source, FileErrorText(in)));
    const QString name = QFileInfo(source).fileName();
    // Bounded, so that the loop ends even in a folder that claims every name exists.
    for (int n = ownNameFirst ? 0 : 1; n <= 100000; ++n) {
        const QString target = QDir(folder).filePath(n == 0 ? name : NumberedFileName(name, n));
        QFile out(target);
        // NewOnly never overwrites a file. If the name is taken the next number is tried; any
        // other failure to create the file throws at once.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(target))
                continue;
            throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2").arg(target, FileErrorText(out)));
        }
        // A copy that cannot be written fully is deleted before throwing, so no truncated report
        // is left behind.
        if (out.write(bytes) != bytes.size() || !out.flush() || (out.close(), out.error() != QFileDevice::NoError)) {
            const QString error = FileErrorText(out);
            out.remove();
            throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(target, error));
        }
        // Number 0 means the copy kept the source's own name.
        number = n;
        return target;
    }
    throw EInOutError(QStringLiteral("Im Ordner \"%1\" ist kein freier Name für \"%2\" zu finden.").arg(folder, name));
}

TReportList::TReportList(const QString& reportType, const QString& userReportsDir, const QString& templatesDir)
    : ReportType(reportType), UserReportsDir(userReportsDir), TemplatesDir(templatesDir)
{
}

TReportList::~TReportList()
{
    // The list owns its entries and frees them here.
    clear();
}

void TReportList::clear()
{
    qDeleteAll(Reports);
    Reports.clear();
    // The standard pointed at a freed entry, so it is reset with them.
    StandardReport = nullptr;
}

void TReportList::scanFolder(const QString& folder, TDescriptionUse use, bool keepInactive)
{
    if (folder.trimmed().isEmpty())
        return;
    // Hidden and system files are included and the order is left to the file system, so among
    // several Standard flags in one folder the winner is not fixed.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& f : files) {
        auto info = std::make_unique<TReportInfo>();
        try {
            if (!ReadReportDescription(f.filePath(), ReportType, TemplatesDir, UserReportsDir, use, *info))
                continue;
        } catch (const EReportDescriptionError& e) {
            Skipped << e.Message();
            continue;
        }
        const QString reportFile = QFileInfo(info->FileName).fileName();
        // An earlier entry for the same report file, ignoring case, is replaced. In this way a
        // user description overrides the template of the same name.
        for (qsizetype i = Reports.size() - 1; i >= 0; --i) {
            if (QFileInfo(Reports[i]->FileName).fileName().compare(reportFile, Qt::CaseInsensitive) != 0)
                continue;
            if (Reports[i] == StandardReport)
                StandardReport = nullptr;
            delete Reports.takeAt(i);
        }
        // An inactive description still removes the entry it replaces, so it hides that template
        // from the chooser.
        if (!info->Active && !keepInactive)
            continue;
        Reports.append(info.release());
        // The first entry becomes the standard, and any later entry flagged Standard takes over. A
        // missing flag reads as true.
        if (Reports.size() == 1 || Reports.back()->Standard)
            StandardReport = Reports.back();
    }
}

void TReportList::LoadReportList()
{
    clear();
    Skipped.clear();
    // The template folder comes first so that the user folder's descriptions override it.
    scanFolder(TemplatesDir, TDescriptionUse::Chooser, false);
    scanFolder(UserReportsDir, TDescriptionUse::Chooser, false);
}

void TReportList::LoadTemplates()
{
    clear();
    Skipped.clear();
    // Inactive templates stay, so the picker also offers templates hidden from the chooser.
    scanFolder(TemplatesDir, TDescriptionUse::TemplatePicker, true);
}

bool TReportList::TemplatesMissing() const
{
    // Only a template folder that is set but holds no description counts as missing.
    return !TemplatesDir.trimmed().isEmpty() &&
           QDir(TemplatesDir).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

void TReportList::CheckFiles()
{
    for (TReportInfo* info : Reports) {
        QFile file(info->FileName);
        // An entry counts as usable only if its report file can be opened for reading now; an
        // empty file name never can.
        info->FileOK = !info->FileName.isEmpty() && file.open(QIODevice::ReadOnly);
    }
}

bool TReportList::ReportNameExists(const QString& name, const TReportInfo* except) const
{
    // Names are compared ignoring case; except lets an entry be checked against all the others.
    for (const TReportInfo* info : Reports)
        if (info != except && info->Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TReportList::Append(TReportInfo* info, bool standard)
{
    Reports.append(info);
    // The entry's list position is kept; only the standard pointer moves.
    if (standard)
        StandardReport = info;
}

QStringList TReportList::WriteReportDescriptions()
{
    QStringList errors;
    for (const TReportInfo* info : std::as_const(Reports)) {
        if (info->FileName.isEmpty())
            continue;  // nothing to name a description after
        const bool standard = info == StandardReport;
        const QString name = DescriptionFileName(info->FileName);
        const QString templ = QDir(TemplatesDir).filePath(name);
        bool same = false;
        // Only a template that exists and belongs to the same report type can match. A missing
        // template folder always leads to writing the description.
        if (!TemplatesDir.trimmed().isEmpty() && QFileInfo::exists(templ)) {
            TReportInfo t;
            try {
                same = ReadReportDescription(templ, ReportType, TemplatesDir, UserReportsDir, TDescriptionUse::Chooser, t) &&
                       SameAsTemplate(*info, standard, t);
            } catch (const EReportDescriptionError&) {
                same = false;  // a template that cannot be read counts as different
            }
        }
        try {
            // A description that matches its template is deleted so the template's own description
            // is used again; a missing user file is fine.
            if (same) {
                QFile stale(QDir(UserReportsDir).filePath(name));
                if (stale.exists() && !stale.remove())
                    throw EInOutError(QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht gelöscht werden: %2")
                                          .arg(stale.fileName(), FileErrorText(stale)));
            } else {
                WriteReportDescription(*info, standard, UserReportsDir);
            }
        } catch (const EInOutError& e) {
            // Each entry is written on its own, so one failure does not stop the rest and every
            // message is returned.
            errors << e.Message();
        }
    }
    return errors;
}

QStringList TReportList::RemoveReport(TReportInfo* info)
{
    QStringList errors;
    // A template entry cannot be deleted. It is marked inactive and everything is written, so the
    // inactive user description hides the template on the next load.
    if (info->Resource) {
        info->Active = false;
        errors = WriteReportDescriptions();
    } else if (!info->FileName.isEmpty()) {
        // Only the user description is deleted. The report file stays in the user folder.
        QFile description(QDir(UserReportsDir).filePath(DescriptionFileName(info->FileName)));
        if (description.exists() && !description.remove())
            errors << QStringLiteral("Die Reportbeschreibung \"%1\" kann nicht gelöscht werden: %2")
                          .arg(description.fileName(), FileErrorText(description));
    }
    if (StandardReport == info)
        StandardReport = nullptr;
    Reports.removeOne(info);
    // The entry is freed here, so the caller must not use the pointer again.
    delete info;
    return errors;
}

void TReportList::AdoptReportFile(TReportInfo* info) const
{
    if (info->FileName.isEmpty())
        return;
    // A template entry whose file is still in the template folder keeps it. Anything else becomes
    // a user entry.
    if (info->Resource && sameFolder(info->FileName, TemplatesDir))
        return;
    info->Resource = false;
    if (sameFolder(info->FileName, UserReportsDir))
        return;
    // Recorded by its bare name, a file elsewhere would be looked for in the user folder.
    int number = 0;
    // With ownNameFirst true the file keeps its name if that name is free, e.g. "Rechnung.lst";
    // otherwise it becomes "Rechnung (1).lst" and so on.
    info->FileName = CopyToFreeName(info->FileName, UserReportsDir, true, number);
}

TReportList::TemplateDesign TReportList::PrepareDesign(const TReportInfo* info) const
{
    TemplateDesign design;
    design.file = info->FileName;
    // A user entry is designed in place, with no copy and no digest.
    if (!info->Resource)
        return design;
    design.file = CopyToFreeName(info->FileName, UserReportsDir, true, design.number);
    design.madeCopy = true;
    try {
        design.digest = FileMD5(design.file);
    } catch (const EInOutError&) {
        // A copy without a digest could not be checked by FinishDesign, so it is deleted before
        // the error is passed on.
        QFile::remove(design.file);
        throw;
    }
    return design;
}

void TReportList::FinishDesign(TReportInfo* info, const TemplateDesign& design) const
{
    if (!design.madeCopy)
        return;
    // Any change to the content makes the copy the entry's file. The entry then stops being a
    // template entry.
    if (FileMD5(design.file) != design.digest) {
        info->Resource = false;
        info->FileName = design.file;
        // Number 0 means the copy has the template's own file name, so the report name stays as it
        // is.
        if (design.number > 0)
            info->Name += QStringLiteral(" (%1)").arg(design.number);
        return;
    }
    QFile copy(design.file);
    // An unchanged copy is deleted, so the entry keeps using the template.
    if (!copy.remove())
        throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden: %2").arg(design.file, FileErrorText(copy)));
}
