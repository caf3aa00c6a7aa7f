/*
 * Implements TDBExport::Execute. It takes the data set behind the data source, optionally opens a
 * progress display, and opens the data set if needed. It then builds the whole text in memory from
 * the visible, non-blob fields and writes it to the file in one call after encoding it to code
 * page 1252. TExportRun is a scope guard: it sets the running flag, and on every exit path it
 * closes a data set the export opened itself, re-enables controls and clears the flag. Line builds
 * both the header and the rows, and calls QuoteIfNeeded for each value.
 */
#include "DBExport.h"

#include "DBTables.h"
#include "ReportFiles.h"

#include <QCoreApplication>
#include <QStringEncoder>

namespace {

// Blob, memo, graphic and byte fields are left out of the header and the rows alike, so both have
// the same columns.
bool IsBlobField(const TField* field)
{
    switch (field->DataType()) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftWideMemo:
    case TFieldType::ftBytes:
        return true;
    default:
        return false;
    }
}

// Undoes what the export did to the data set, on every path.
class TExportRun {
public:
    // The caller's running flag is set here and cleared in the destructor, so Execute refuses a
    // second call only while a run is in progress.
    TExportRun(bool& running, TDataSet* dataSet) : m_running(running), m_dataSet(dataSet) { m_running = true; }
    ~TExportRun()
    {
        if (m_dataSet) {
            // Only a data set this run opened itself is closed again. A failing Close is swallowed
            // because the destructor may run while another exception is unwinding.
            if (m_opened && m_dataSet->Active()) {
                try {
                    m_dataSet->Close();
                } catch (...) {
                }
            }
            if (m_disabled) m_dataSet->EnableControls();
        }
        m_running = false;
    }
    void Disable()
    {
        m_dataSet->DisableControls();
        m_disabled = true;
    }
    void Opened() { m_opened = true; }

private:
    bool& m_running;
    // Through the QPointer, a data set deleted during the run is seen as null, and the guard then
    // skips Close and EnableControls.
    QPointer<TDataSet> m_dataSet;
    bool m_disabled = false;
    bool m_opened = false;
};

} // namespace

bool EncodeCp1252(const QString& text, QByteArray& out)
{
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    out = encoder.encode(text);
    // The encoder flags every character that code page 1252 cannot represent, and the whole export
    // then fails instead of writing substitutes.
    return !encoder.hasError();
}

TDBExport::TDBExport(QObject* owner) : QObject(owner) {}

QString TDBExport::QuoteIfNeeded(const QString& value) const
{
    // With ';' as delimiter, abc stays as it is, a;b becomes "a;b" and a"b becomes "a""b".
    if (!value.contains(FieldDelimiter) && !value.contains(QuoteChar) && !value.contains(QLatin1Char('\r')) &&
        !value.contains(QLatin1Char('\n')))
        return value;
    QString doubled = value;
    doubled.replace(QuoteChar, QString(2, QuoteChar));
    return QuoteChar + doubled + QuoteChar;
}

QString TDBExport::Line(TDataSet* dataSet, bool header) const
{
    QString line;
    bool first = true;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        if (!field->Visible() || IsBlobField(field)) continue;
        if (!first) line += FieldDelimiter;
        first = false;
        if (header)
            line += QuoteIfNeeded(Header == TDBExportHeader::ehFieldName ? field->FieldName() : field->DisplayLabel());
        else
            line += QuoteIfNeeded(field->AsString());
    }
    return line;
}

bool TDBExport::Execute()
{
    // Without this check, a call made from processEvents during a cancellable run would start a
    // second run on the same data set.
    if (m_running) return false;
    m_lastError.clear();
    TDataSet* dataSet = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!dataSet) {
        m_lastError = QStringLiteral("Keine Daten zum Exportieren.");
        return false;
    }
    // The guard is declared before the progress display, so the display is destroyed first, and
    // the data set is closed and its controls enabled afterwards.
    TExportRun run(m_running, dataSet);
    std::unique_ptr<TExportProgress> progress;
    if ((Options & eoShowProgress) && ProgressFactory) {
        progress = ProgressFactory();
        progress->SetStatus(QStringLiteral("Initialierung..."));
        progress->SetCancelVisible(Options & eoCanCancel);
        progress->SetCaption(Caption);
        progress->Open();
    }
    // Controls are disabled before the data set is opened and walked, so attached controls do not
    // follow every First and Next.
    run.Disable();
    if ((Options & eoAutoOpen) && !dataSet->Active()) {
        dataSet->Open();
        run.Opened();
    }

    QString text;
    if (Header != TDBExportHeader::ehNone) text += Line(dataSet, true) + QStringLiteral("\r\n");
    // RecordCount is read only for the progress display; an empty data set hides its bar instead
    // of setting a maximum of 0.
    if (progress) {
        const int count = dataSet->RecordCount();
        if (count == 0)
            progress->HideBar();
        else
            progress->SetMax(count);
        progress->SetStatus(QStringLiteral("Exportieren..."));
    }
    dataSet->First();
    while (!dataSet->Eof()) {
        text += Line(dataSet, false) + QStringLiteral("\r\n");
        dataSet->Next();
        if (progress) {
            progress->StepIt();
            if (Options & eoCanCancel) {
                // Events are processed only when cancelling is allowed, so the display's cancel
                // button can react. A cancel returns before anything is written, and the old file
                // stays.
                QCoreApplication::processEvents();
                if (progress->Cancelled()) {
                    m_lastError = QStringLiteral("Der Export wurde abgebrochen.");
                    return false;
                }
            }
        }
    }
    if (progress) progress->SetStatus(QStringLiteral("Speichern..."));

    QByteArray bytes;
    // The whole text is encoded before the write, so a character outside code page 1252 leaves the
    // file untouched.
    if (!EncodeCp1252(text, bytes)) {
        m_lastError = QStringLiteral("Die Daten enthalten Zeichen, die in der Exportdatei nicht darstellbar sind.");
        return false;
    }
    QString error;
    if (!WriteWholeFile(FileName, bytes, error)) {
        m_lastError = QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(FileName, error);
        return false;
    }
    return true;
}
