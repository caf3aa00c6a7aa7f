/*
 * Edits the names of the room features numbered 1 to 10 in a two-column grid of number and name.
 * The constructor sizes the grid and loads each name from the data module's features table by its
 * "Nr"; OK writes all ten back in one transaction and closes only when that worked. The name
 * column uses a delegate that limits typing to the field's size and hands Tab on to the grid.
 * Before saving, on_pbOk_clicked commits any open cell editor so that SaveNames reads the text as
 * typed.
 */
#include "AusstattungDlg.h"
#include "ui_AusstattungDlg.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// The number of grid rows and the range of "Nr" values loaded and saved, 1 to FeatureCount.
constexpr int FeatureCount = 10;

// Names longer than the field are refused while typed, never cut when stored.
// Tab in a name takes it and leaves the grid, as Tab does from a cell.
class NameDelegate : public QStyledItemDelegate {
public:
    // maxLength is the table field's size, and zero or less leaves the editor unlimited; grid is
    // the widget that receives the re-posted Tab key.
    NameDelegate(int maxLength, QWidget* grid) : QStyledItemDelegate(grid), m_maxLength(maxLength), m_grid(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only line-edit editors get the limit, which is the default editor for a text item; any
        // other editor is returned as created.
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && m_maxLength > 0)
            edit->setMaxLength(m_maxLength);
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Tab or Backtab commits the text, closes the editor without a hint to move on, and
            // posts a copy of the key to the grid, where it arrives after the editor is gone and
            // acts as Tab from a cell.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                QCoreApplication::postEvent(m_grid, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers()));
                // Returning true keeps the base filter from handling Tab on its own.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    int m_maxLength;
    QWidget* m_grid;
};

} // namespace

TdlgAusstattung::TdlgAusstattung(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgAusstattung)
{
    ui->setupUi(this);
    SetDialogButtons(this, nullptr, nullptr);
    QTableWidget* grid = ui->sgAusstattung;
    grid->setColumnCount(2);
    grid->setRowCount(FeatureCount);
    grid->setHorizontalHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Bezeichnung")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // The name limit comes from the "Bezeichnung" field's size, so the grid never takes more
    // characters than the table can hold.
    grid->setItemDelegateForColumn(1, new NameDelegate(DM->tbAusstatt->FieldByName(QStringLiteral("Bezeichnung"))->Size(), grid));
    // Loaded before sizing, so that column 0 is fitted to the numbers it holds.
    LoadNames();
    grid->resizeColumnToContents(0);
    // All ten rows in sight, room for a whole name.
    grid->resizeRowsToContents();
    // Header, all ten rows and the frame on both sides add up to the minimum height, so no scroll
    // bar is needed; the width adds room for 24 'M' glyphs to the number column.
    int height = grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth();
    for (int row = 0; row < FeatureCount; ++row)
        height += grid->rowHeight(row);
    grid->setMinimumHeight(height);
    grid->setMinimumWidth(grid->columnWidth(0) + fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    // Starts on the first name cell, not on the read-only number.
    grid->setCurrentCell(0, 1);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TdlgAusstattung::~TdlgAusstattung()
{
    delete ui;
}

void TdlgAusstattung::LoadNames()
{
    for (int i = 1; i <= FeatureCount; ++i) {
        auto* number = new QTableWidgetItem(QString::number(i));
        // Only enabled, neither selectable nor editable, so the numbers cannot be changed.
        number->setFlags(Qt::ItemIsEnabled);
        ui->sgAusstattung->setItem(i - 1, 0, number);
        // The name cell shows whatever the lookup result converts to as text; a null variant gives
        // an empty name.
        const QVariant name = DM->tbAusstatt->Lookup(QStringLiteral("Nr"), i, QStringLiteral("Bezeichnung"));
        ui->sgAusstattung->setItem(i - 1, 1, new QTableWidgetItem(name.toString()));
    }
}

bool TdlgAusstattung::SaveNames()
{
    TTable* table = DM->tbAusstatt;
    TDatabase* db = table->Database();
    db->StartTransaction();
    try {
        // Each number is located and edited, or appended when missing, so after a successful save
        // the table has a row for each of 1 to 10, empty names included.
        for (int i = 1; i <= FeatureCount; ++i) {
            if (table->Locate(QStringLiteral("Nr"), i))
                table->Edit();
            else
                table->Append();
            table->FieldByName(QStringLiteral("Nr"))->SetAsInteger(i);
            table->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(ui->sgAusstattung->item(i - 1, 1)->text());
            table->Post();
        }
        db->Commit();
    } catch (const std::exception& e) {
        // Cleanup cancels the open edit or insert, rolls the transaction back and reloads the
        // table; an error inside it is swallowed so that e is the one reported.
        try {
            if (table->State() == dsEdit || table->State() == dsInsert)
                table->Cancel();
            if (db->InTransaction())
                db->Rollback();
            table->Refresh();
        } catch (const std::exception&) {
            // the first error is the one to show
        }
        // Shows e and reports failure, so the dialog stays open with the grid as typed.
        HandleControlException(e);
        return false;
    }
    return true;
}

void TdlgAusstattung::on_pbOk_clicked()
{
    // Text still in an open cell editor belongs to the grid.
    if (QWidget* editor = ui->sgAusstattung->indexWidget(ui->sgAusstattung->currentIndex()))
        QMetaObject::invokeMethod(ui->sgAusstattung, "commitData", Q_ARG(QWidget*, editor));
    // The dialog closes only when all ten rows were written.
    if (SaveNames())
        accept();
}
