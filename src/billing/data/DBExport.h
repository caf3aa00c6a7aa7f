#pragma once
// Writes the visible fields of a data set as delimited text: one line per row,
// code page 1252, every line ending in CR LF, the file replaced whole. Needs no
// widgets: a window that wants a progress display hands in a factory for one.
#include "DBTables.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>


enum class TDBExportHeader { ehNone, ehFieldName, ehDisplayName };
enum TDBExportOption { eoAutoOpen = 1, eoCanCancel = 2, eoShowProgress = 4 };
using TDBExportOptions = int;

// What the export tells a progress display and asks of it.
class TExportProgress {
public:
    virtual ~TExportProgress() = default;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetCancelVisible(bool visible) = 0;
    virtual void SetMax(int max) = 0;
    virtual void StepIt() = 0;
    virtual void HideBar() = 0;
    virtual void Open() = 0;
    virtual bool Cancelled() const = 0;
};
using TExportProgressFactory = std::function<std::unique_ptr<TExportProgress>()>;

class TDBExport : public QObject {
    Q_OBJECT
public:
    explicit TDBExport(QObject* owner = nullptr);

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source) { m_dataSource = source; } // forgotten when it is freed
    QString FileName;
    QChar FieldDelimiter = DefaultListSeparator();
    QChar QuoteChar = QLatin1Char('"');
    QString Caption = QStringLiteral("Daten exportieren");
    TDBExportHeader Header = TDBExportHeader::ehNone;
    TDBExportOptions Options = eoAutoOpen | eoShowProgress;
    TExportProgressFactory ProgressFactory; // none: no progress display

    // True when the file was written. False for a second call while one runs, no
    // data set, a cancellation, a value outside code page 1252, or a failed write
    // (the old file then stays); LastError says why.
    bool Execute();
    QString LastError() const { return m_lastError; }

    // Encloses a value in the quote character, its quote characters doubled, when
    // it holds the delimiter, the quote character, CR or LF: such a line still
    // splits into its values.
    QString QuoteIfNeeded(const QString& value) const;

    // The German list separator.
    static QChar DefaultListSeparator() { return QLatin1Char(';'); }

private:
    QString Line(TDataSet* dataSet, bool header) const;
    QPointer<TDataSource> m_dataSource;
    bool m_running = false;
    QString m_lastError;
};

// Text in code page 1252; false when a character has no place in it.
bool EncodeCp1252(const QString& text, QByteArray& out);
