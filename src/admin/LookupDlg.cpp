/*
 * Edits the code tables of DM through one dialog class that five subclasses only parameterise with
 * a table, caption and second column. The constructor binds dsLookup to the shared table, shows
 * "Kuerzel" plus the named field, and points the insert, delete and post buttons at the same
 * source. Every way of closing ends in done, which first commits an open cell editor and then
 * posts or drops the pending row. The destructor cancels anything still pending and unbinds the
 * controls.
 */
#include "LookupDlg.h"
#include "ui_LookupDlg.h"

#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "KQDBCtrls.h"

namespace {

// Edit and insert are the two states in which a row is still pending.
bool Editing(const TTable* table)
{
    const TDataSetState state = table->State();
    return state == dsEdit || state == dsInsert;
}

} // namespace

TDlgLookup::TDlgLookup(QWidget* owner, TTable* table, const QString& caption, const QString& nameField,
                       const QString& nameTitle)
    : QDialog(owner), ui(new Ui::TDlgLookup), dsLookup(new TDataSource(this)), m_table(table)
{
    ui->setupUi(this);
    setWindowTitle(caption);
    dsLookup->setObjectName(QStringLiteral("dsLookup"));
    dsLookup->SetDataSet(m_table);

    ui->DBGrid1->SetColumns({
        TDBGridColumn::Of(QStringLiteral("Kuerzel"), QStringLiteral("Kürzel")),
        TDBGridColumn::Of(nameField, nameTitle.isEmpty() ? nameField : nameTitle),
    });
    ui->DBGrid1->SetDataSource(dsLookup);
    ui->DBGrid1->SetConfirmDelete(true);

    // The buttons act on whatever row dsLookup's table is on, which is also the grid's current
    // row.
    const std::pair<TKQDBBitBtn*, TNavigateBtn> buttons[] = {
        {ui->pbInsert, nbInsert}, {ui->pbDelete, nbDelete}, {ui->pbPost, nbPost}};
    for (const auto& [button, kind] : buttons) {
        button->SetButtonKind(kind);
        button->SetDataSource(dsLookup);
    }
}

TDlgLookup::~TDlgLookup()
{
    // The table outlives the dialog: never leave it half edited.
    if (m_table && Editing(m_table)) {
        // Cancel may throw, and an exception must not leave a destructor, so it is swallowed here.
        try {
            m_table->Cancel();
        } catch (const std::exception&) {
        }
    }
    // dsLookup is a child created before the widgets, so grid and buttons are unbound first to
    // keep no link to it during teardown.
    ui->DBGrid1->SetDataSource(nullptr);
    for (auto* button : {ui->pbInsert, ui->pbDelete, ui->pbPost})
        button->SetDataSource(nullptr);
    delete ui;
}

void TDlgLookup::on_pbInsert_clicked()
{
    // Focus goes into the grid on column 0 of the current row, the "Kuerzel" column, so typing
    // starts with the code.
    ui->DBGrid1->setFocus();
    const QModelIndex current = ui->DBGrid1->currentIndex();
    if (current.isValid() && current.column() != 0)
        ui->DBGrid1->setCurrentIndex(current.siblingAtColumn(0));
}

void TDlgLookup::on_pbClose_clicked()
{
    reject();
}

bool TDlgLookup::finishPendingRow()
{
    // Text still in an open cell editor belongs to the row.
    if (QWidget* editor = ui->DBGrid1->indexWidget(ui->DBGrid1->currentIndex()))
        QMetaObject::invokeMethod(ui->DBGrid1, "commitData", Q_ARG(QWidget*, editor));
    // With no pending row there is nothing to save, and closing goes ahead.
    if (!m_table->Active() || !Editing(m_table))
        return true;
    try {
        // A modified row is saved. A row that was inserted or opened but never changed is dropped
        // instead.
        if (m_table->Modified())
            m_table->Post();
        else
            m_table->Cancel();
    } catch (const std::exception& e) {
        HandleControlException(e);
        ui->DBGrid1->setFocus();
        // Returning false makes done keep the dialog open, with focus back in the grid for
        // correction.
        return false;
    }
    return true;
}

void TDlgLookup::done(int result)
{
    // The close button's reject and the window's close also reach done, so each of them saves or
    // drops the pending row the same way.
    if (!finishPendingRow())
        return;
    QDialog::done(result);
}

TDlgLand::TDlgLand(QWidget* owner)
    : TDlgLookup(owner, DM->tbLand, QStringLiteral("Länder"), QStringLiteral("Name"), QStringLiteral("Bezeichnung"))
{
}

TDlgAnreden::TDlgAnreden(QWidget* owner)
    : TDlgLookup(owner, DM->tbAnrede, QStringLiteral("Anreden"), QStringLiteral("Anredetext"), QString())
{
}

TdlgZimmTyp::TdlgZimmTyp(QWidget* owner)
    : TDlgLookup(owner, DM->tbZimmTyp, QStringLiteral("Zimmerkategorien"), QStringLiteral("Bezeichnung"), QString())
{
}

TDlgLeistTyp::TDlgLeistTyp(QWidget* owner)
    : TDlgLookup(owner, DM->tbLeistTyp, QStringLiteral("Leistungskategorien"), QStringLiteral("Bezeichnung"), QString())
{
}

TDlgKredBank::TDlgKredBank(QWidget* owner)
    : TDlgLookup(owner, DM->tbKredBank, QStringLiteral("Kreditkarten"), QStringLiteral("Name"), QStringLiteral("Bezeichnung"))
{
}
