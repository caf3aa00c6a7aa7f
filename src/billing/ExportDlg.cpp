/*
 * Lets the user choose which fields of a data set to export, the delimiter, quote character and
 * header line, and whether the result goes to a file or the clipboard. Fields are split between
 * two lists, visible ones on the exported side; each move flips a Moved flag on the field's entry.
 * On Start, TMovedToggle flips the visibility of every moved field before the export and flips it
 * back afterwards, even when an exception leaves the click. Clipboard exports are written to a
 * temporary file, read back, put on the clipboard and the file deleted.
 */
#include "ExportDlg.h"

#include "ui_ExportDlg.h"

#include "Cursors.h"
#include "DBExport.h"
#include "DBTables.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "Paths.h"
#include "SystemErrors.h"
#include "ProgressForm.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QStringDecoder>

namespace {

// The visibility of the chosen fields, put back however the click ends.
class TMovedToggle {
public:
    // Runs the toggle once on construction and once on destruction, so a pair of flips restores
    // the original state whether the scope ends normally or by exception.
    explicit TMovedToggle(std::function<void()> toggle) : m_toggle(std::move(toggle)) { m_toggle(); }
    ~TMovedToggle() { m_toggle(); }

private:
    std::function<void()> m_toggle;
};

} // namespace

TDlgDDExport::TDlgDDExport(QWidget* parent)
    : QDialog(parent), ui(new Ui::TDlgDDExport), m_export(new TDBExport(this)), m_source(new TDataSource(this))
{
    ui->setupUi(this);
    // Defaults: tab delimiter, double-quote quoting and a header of display names; RunExport later
    // overrides them from the controls.
    m_export->FieldDelimiter = QLatin1Char('\t');
    m_export->QuoteChar = QLatin1Char('"');
    m_export->Header = TDBExportHeader::ehDisplayName;
    m_export->ProgressFactory = ProgressFormFactory();
    m_export->SetDataSource(m_source);
    for (QListWidget* list : {ui->lbNotExported, ui->lbExported}) {
        list->setDragEnabled(true);
        list->setAcceptDrops(true);
        list->setDragDropMode(QAbstractItemView::DragDrop);
        list->setDefaultDropAction(Qt::CopyAction);
        // The filter on each viewport lets eventFilter take over drops.
        list->viewport()->installEventFilter(this);
    }
}

TDlgDDExport::~TDlgDDExport()
{
    delete ui;
}

void TDlgDDExport::SetDataSet(TDataSet* dataSet)
{
    m_source->SetDataSet(dataSet);
}

void TDlgDDExport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The lists are filled on the first show only; showing the dialog again keeps the user's
    // choices.
    if (m_filled) return;
    m_filled = true;
    FillLists();
    ui->edFileName->setText(m_fileName);
    ui->cbHeader->setChecked(true);
    // The quote box starts with the quote character currently set on the export.
    ui->cbQuote->setCurrentText(QString(m_export->QuoteChar));
}

void TDlgDDExport::FillLists()
{
    TDataSet* dataSet = m_source->DataSet();
    // With no data set attached both lists stay empty.
    if (!dataSet) return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        // The entry lives in m_entries while the list item keeps only a raw pointer to it; the
        // entry stays at the same address as the vector grows because only its unique_ptr moves.
        auto entry = std::make_unique<TExpFieldEntry>();
        entry->Field = field;
        auto* item = new QListWidgetItem(field->DisplayLabel());
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(entry.get())));
        (field->Visible() ? ui->lbExported : ui->lbNotExported)->addItem(item);
        m_entries.push_back(std::move(entry));
    }
    UpdateButtons();
}

void TDlgDDExport::MoveEntries(QListWidget* from, QListWidget* to, bool all)
{
    QList<QListWidgetItem*> items;
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected()) items << from->item(i);
    for (QListWidgetItem* item : items) {
        auto* entry = static_cast<TExpFieldEntry*>(item->data(Qt::UserRole).value<void*>());
        // Moved is flipped, not set, so a field moved out and back again ends unmoved and keeps
        // its visibility.
        entry->Moved = !entry->Moved;
        to->addItem(from->takeItem(from->row(item)));
    }
    if (!items.isEmpty()) {
        to->clearSelection();
        // The last moved item becomes current in the target list.
        to->setCurrentRow(to->count() - 1);
    }
    UpdateButtons();
}

void TDlgDDExport::UpdateButtons()
{
    const bool notExported = ui->lbNotExported->count() > 0, exported = ui->lbExported->count() > 0;
    ui->sbAdd->setEnabled(notExported);
    ui->sbAddAll->setEnabled(notExported);
    ui->sbRemove->setEnabled(exported);
    ui->sbRemoveAll->setEnabled(exported);
    // An empty list offers nothing to drag.
    ui->lbNotExported->setDragEnabled(notExported);
    ui->lbExported->setDragEnabled(exported);
}

bool TDlgDDExport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        // The target is the list whose viewport got the drop; the source is the other list.
        QListWidget* target = watched == ui->lbExported->viewport() ? ui->lbExported : ui->lbNotExported;
        QListWidget* source = target == ui->lbExported ? ui->lbNotExported : ui->lbExported;
        // Only drops coming from the other list move anything, and then only its selected items; a
        // drop back into the same list does nothing.
        if (drop->source() == source) MoveEntries(source, target, false);
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        return true; // the lists' own drop would copy the items
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgDDExport::on_sbAdd_clicked() { MoveEntries(ui->lbNotExported, ui->lbExported, false); }
void TDlgDDExport::on_sbRemove_clicked() { MoveEntries(ui->lbExported, ui->lbNotExported, false); }
void TDlgDDExport::on_sbAddAll_clicked() { MoveEntries(ui->lbNotExported, ui->lbExported, true); }
void TDlgDDExport::on_sbRemoveAll_clicked() { MoveEntries(ui->lbExported, ui->lbNotExported, true); }

void TDlgDDExport::on_rbClipboard_toggled(bool checked)
{
    // A clipboard export needs no file name, so the file controls are disabled while it is chosen.
    ui->edFileName->setEnabled(!checked);
    ui->lblFileName->setEnabled(!checked);
    ui->btnBrowse->setEnabled(!checked);
}

void TDlgDDExport::on_btnBrowse_clicked()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::SaveFile;
    request.caption = QStringLiteral("Speichern der Exportdatei");
    // The browse dialog starts from the current name with its quotes removed; cancelling leaves
    // the name unchanged.
    request.directory = RemoveQuotes(ui->edFileName->text());
    request.filter = QStringLiteral("Alle Dateien (*)");
    const QString chosen = SelectFileDialog(this, request);
    if (!chosen.isEmpty()) ui->edFileName->setText(chosen);
}

void TDlgDDExport::ToggleMovedFields()
{
    TCursorGuard hourglass(crHourGlass);
    for (const auto& entry : m_entries)
        if (entry->Moved) entry->Field->SetVisible(!entry->Field->Visible());
}

void TDlgDDExport::on_btnStart_clicked()
{
    try {
        // Visibility is flipped for the export and flipped back when this scope ends, including
        // when RunExport throws, for example because the directory cannot be created.
        TMovedToggle chosen([this] { ToggleMovedFields(); });
        RunExport();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

// False when nothing was tried (the user kept the existing file).
bool TDlgDDExport::RunExport()
{
    const bool toClipboard = ui->rbClipboard->isChecked();
    QString fileName;
    if (toClipboard) {
        fileName = CreateTempFileName(QStringLiteral("exp"));
    } else {
        fileName = RemoveQuotes(ui->edFileName->text());
        // Answering anything but yes to the overwrite question returns before any setting changes
        // and before any export.
        if (FileExists(fileName) &&
            MessageDlg(QStringLiteral("Die Datei \"%1\" existiert bereits. Möchten Sie sie überschreiben?").arg(fileName),
                       mtConfirmation, mbYesNo, 0, mbNo) != mrYes)
            return false;
        const QString dir = ExtractFilePath(fileName);
        // A name without a directory part also counts as failure and throws, which
        // on_btnStart_clicked passes to HandleApplicationException.
        if (dir.isEmpty() || !ForceDirectories(dir))
            throw EInOutError(QStringLiteral("Verzeichnis kann nicht erstellt werden"));
    }

    m_export->FileName = fileName;
    const QString delimiter = ui->cbDelimiter->currentText();
    // "Tab" means a tab character; any other text gives its first character, so ";" gives ';'. An
    // empty box keeps the previous delimiter.
    if (delimiter == QLatin1String("Tab"))
        m_export->FieldDelimiter = QLatin1Char('\t');
    else if (!delimiter.isEmpty())
        m_export->FieldDelimiter = delimiter.at(0);
    const QString quote = ui->cbQuote->currentText();
    // An empty quote box keeps the previous quote character.
    if (!quote.isEmpty()) m_export->QuoteChar = quote.at(0);
    m_export->Header = ui->cbHeader->isChecked() ? TDBExportHeader::ehDisplayName : TDBExportHeader::ehNone;

    bool ok = false;
    QString reason;
    try {
        ok = m_export->Execute();
        reason = m_export->LastError();
        if (ok && toClipboard) {
            QFile file(fileName);
            if (!file.open(QIODevice::ReadOnly)) throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(fileName, FileErrorText(file)));
            // The temporary file's bytes are decoded as Windows-1252 before they go to the
            // clipboard as text.
            QStringDecoder decoder("windows-1252");
            QGuiApplication::clipboard()->setText(decoder.decode(file.readAll()));
        }
    } catch (const std::exception& e) {
        // Any exception here, from the export or from reading the file, is reported in the message
        // below rather than leaving the method.
        ok = false;
        reason = QString::fromUtf8(e.what());
    }
    // Pending events are handled before the message box appears.
    QCoreApplication::processEvents();
    if (ok)
        MessageDlg(QStringLiteral("Export erfolgreich beendet."), mtInformation, mbOK);
    else
        MessageDlg(reason.isEmpty() ? QStringLiteral("Fehler beim Exportieren!")
                                    : QStringLiteral("Fehler beim Exportieren!\n%1").arg(reason),
                   mtError, mbOK);
    // The temporary file is deleted only after the message, for a failed clipboard export too.
    if (toClipboard) DeleteFile(fileName);
    return true;
}

void TDlgDDExport::on_btnClose_clicked()
{
    accept();
}

void ShowExportDialog(const QString& caption, TDataSet* dataSet, const QString& fileName, QWidget* parent)
{
    // The dialog lives on the stack and exec blocks until it closes; the file name must be set
    // before exec, since showEvent reads it on the first show.
    TDlgDDExport dlg(parent);
    dlg.setWindowTitle(caption);
    dlg.SetDataSet(dataSet);
    dlg.SetFileName(fileName);
    dlg.exec();
}
