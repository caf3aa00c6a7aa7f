#pragma once
// The reports of one report type: the shipped templates and the user's own reports,
// each described by a small XML file beside its report file, read from the template
// folder and the user report folder and written back only into the user's folder.
#include "Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// A description file that is not well-formed XML; the message names the file.
HOTEL_EXCEPTION_CLASS(EReportDescriptionError, Exception)

class TReportInfo {
public:
    QString Name;
    QString FileName;  // full path of the report file
    QString Description;
    QString ReportType;
    QString Printer;
    int Copies = 0;
    bool ShowPrintDlg = false;
    bool FileOK = false;  // computed whenever the list is filled, never stored
    bool Active = false;  // false: a shipped template the user removed
    QString Version;
    QString Date;
    bool Resource = false;  // the report file is a shipped template
    bool Standard = false;  // as read from a description
};

// Where a description is read for: the chooser, or the template picker (which takes
// every entry as the user's and finds its files in the template folder).
enum class TDescriptionUse { Chooser, TemplatePicker };

// Reads one description. False when it is not one of reportType (root, attributes or
// type differ); raises EReportDescriptionError when the file is not well-formed XML, is
// larger than any description (64 KB) or cannot be read.
bool ReadReportDescription(const QString& xmlFile, const QString& reportType, const QString& templatesDir,
                           const QString& userReportsDir, TDescriptionUse use, TReportInfo& info);
// Writes the description of info into userReportsDir, replacing an earlier one;
// raises EInOutError with a German message when it cannot be written or would be larger
// than the reader takes.
void WriteReportDescription(const TReportInfo& info, bool isStandard, const QString& userReportsDir);
// The description's file name for a report file: Rechnung.lst -> Rechnung.xml.
QString DescriptionFileName(const QString& reportFile);
// Whether the entry equals its template's description, the standard flag included.
bool SameAsTemplate(const TReportInfo& entry, bool isStandard, const TReportInfo& templ);

// MD5 digest of a file's bytes; raises EInOutError when it cannot be read.
QByteArray FileMD5(const QString& fileName);
// Whether a file can be made in the folder ("check.tmp", made and removed again).
bool CanWriteFolder(const QString& folder);
// Rechnung.lst, 2 -> Rechnung (2).lst; split at the first point of the name.
QString NumberedFileName(const QString& fileName, int number);
// Copies source into folder under the first name that does not exist yet: its own name
// first when ownNameFirst, then the numbered names from 1 on; number gives the number
// used (0 for its own name). A failure other than an existing file stops the loop and
// raises EInOutError naming it.
QString CopyToFreeName(const QString& source, const QString& folder, bool ownNameFirst, int& number);

// Descriptions of every "*.xml" of a folder that are of reportType, in folder order,
// an entry of a report file already in the list replacing it; the standard is the last
// appended entry that says so, or the only one. Malformed files are skipped and named
// in skipped.
class TReportList {
public:
    TReportList(const QString& reportType, const QString& userReportsDir, const QString& templatesDir);
    ~TReportList();
    TReportList(const TReportList&) = delete;
    TReportList& operator=(const TReportList&) = delete;

    const QString ReportType;
    const QString UserReportsDir;
    const QString TemplatesDir;
    QList<TReportInfo*> Reports;
    TReportInfo* StandardReport = nullptr;
    QStringList Skipped;  // the message of each malformed description of the last load, naming it

    // The template folder, then the user folder; inactive entries are left out.
    void LoadReportList();
    // The template folder's descriptions of the type as the template picker reads them.
    void LoadTemplates();
    // Sets FileOK of every entry.
    void CheckFiles();
    // Whether the template folder holds no description at all: the shipped templates are
    // missing from the installation. A blank folder is none given, not a missing one.
    bool TemplatesMissing() const;
    bool ReportNameExists(const QString& name, const TReportInfo* except = nullptr) const;
    void Append(TReportInfo* info, bool standard);
    // Writes every entry's description, deleting those that equal their template;
    // continues past a failure and returns the messages of all failures.
    QStringList WriteReportDescriptions();
    // Removes an entry: a template is marked inactive and the descriptions written (the
    // messages of failures are returned), a user's report loses its description file.
    QStringList RemoveReport(TReportInfo* info);
    // A report file outside the folder its description points at is copied into the
    // user report folder and the entry becomes the user's; raises EInOutError.
    void AdoptReportFile(TReportInfo* info) const;

    // Designing a template works on a copy in the user folder, never on a user's own
    // file of the same name; the copy stays only when the designer changed it.
    struct TemplateDesign {
        QString file;      // the file to design
        QByteArray digest; // of the copy before designing
        bool madeCopy = false;
        int number = 0;    // of a numbered copy
    };
    TemplateDesign PrepareDesign(const TReportInfo* info) const;  // raises EInOutError
    void FinishDesign(TReportInfo* info, const TemplateDesign& design) const;  // raises EInOutError

private:
    void clear();
    void scanFolder(const QString& folder, TDescriptionUse use, bool keepInactive);
};
