/*
 * Base window for a master-data table: a read-only grid over tbStamm with navigator buttons, an
 * index choice, a search button and one status panel with the record count. Subclasses set
 * PrimaryIndexName and call FormCreate at the end of their constructors. The table is opened on
 * first show through FormShow. Insert, edit, double click and Enter open the subclass's RunEditor,
 * and the search button jumps to the number returned by RunSearch. The window placement is kept by
 * a TFormStorage that moves to the MDI frame when there is one.
 */
#include "Stammdat.h"
#include "ui_Stammdat.h"

#include "ConfigStatus.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Exceptions.h"
#include "FormStorage.h"
#include "HotelSettings.h"
#include "Icons.h"
#include "KQDBCtrls.h"
#include "StatusBar.h"
#include "SysUtils.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>

TfrmStammdat::TfrmStammdat(QWidget* parent, const QString& caption, const QString& tableName)
    : QWidget(parent), ui(new Ui::TfrmStammdat), tbStamm(new TTable(this)), dsStamm(new TDataSource(this)),
      FormStorage(new TFormStorage(this, QStringLiteral("frmStammdat\\")))
{
    ui->setupUi(this);
    setWindowTitle(caption);
    tbStamm->setObjectName(QStringLiteral("tbStamm"));
    dsStamm->setObjectName(QStringLiteral("dsStamm"));
    tbStamm->SetDatabaseName(QStringLiteral("dbHotel"));
    tbStamm->SetTableName(tableName);
    // The status panel is refreshed by the same handler after an open, post, delete or refresh.
    tbStamm->AfterOpen = [this](TDataSet* ds) { tbStammAfterOpen(ds); };
    // the count follows the rows the grid lists
    tbStamm->AfterPost = [this](TDataSet* ds) { tbStammAfterOpen(ds); };
    tbStamm->AfterDelete = [this](TDataSet* ds) { tbStammAfterOpen(ds); };
    tbStamm->AfterRefresh = [this](TDataSet* ds) { tbStammAfterOpen(ds); };
    dsStamm->SetDataSet(tbStamm);

    ui->SpeedButton1->setIcon(ThemeIcon(QStringLiteral("edit-find")));
    const std::pair<TKQDBSpeedButton*, TNavigateBtn> buttons[] = {
        {ui->sbFirst, nbFirst},   {ui->sbPrior, nbPrior},   {ui->sbNext, nbNext}, {ui->sbLast, nbLast},
        {ui->sbInsert, nbInsert}, {ui->sbDelete, nbDelete}, {ui->sbEdit, nbEdit}, {ui->sbRefresh, nbRefresh}};
    // Each navigator button does its own table action on dsStamm.
    for (const auto& [button, kind] : buttons) {
        button->SetButtonKind(kind);
        button->SetDataSource(dsStamm);
    }
    // The navigator's action runs first; the editor follows it.
    connect(ui->sbInsert, &QAbstractButton::clicked, this, [this] { DBNavBtnClick(); });
    connect(ui->sbEdit, &QAbstractButton::clicked, this, [this] { DBNavBtnClick(); });
    connect(ui->SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->cbIndex, &QComboBox::currentIndexChanged, this, [this](int index) { cbIndexChange(index); });
    // A double click opens the editor on the current row without any navigator action.
    connect(ui->DBGrid1, &TDBGrid::dblClick, this, [this] { DBNavBtnClick(); });
    ui->DBGrid1->OnKeyPress = [this](QKeyEvent* event) { return DBGrid1KeyPress(event); };

    // Read-only: rows change only through the editors, the navigator and the confirmed delete.
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    ui->DBGrid1->SetConfirmDelete(true);
    ui->StatusBar1->SetPanelCount(1);
    // One simple panel as wide as its text.
    ui->StatusBar1->Panel(0)->setMinimumWidth(0);
    ui->StatusBar1->Panel(0)->setMaximumWidth(QWIDGETSIZE_MAX);
}

TfrmStammdat::~TfrmStammdat()
{
    // The grid and buttons are detached before the table and source go; errors from Close are
    // swallowed because a destructor must not throw.
    ui->DBGrid1->SetDataSource(nullptr);
    for (TKQDBSpeedButton* button : findChildren<TKQDBSpeedButton*>())
        button->SetDataSource(nullptr);
    try {
        tbStamm->Close();
    } catch (const std::exception&) {
    }
    delete ui;
}

void TfrmStammdat::FormCreate()
{
    // m_filling makes cbIndexChange ignore the signals from filling the choice, so the table's
    // index stays unchanged.
    m_filling = true;
    QStringList names;
    tbStamm->GetIndexNames(names);
    ui->cbIndex->clear();
    ui->cbIndex->addItems(names);
    // The primary index goes first; cbIndexChange maps entry 0 to the empty index name.
    ui->cbIndex->insertItem(0, PrimaryIndexName);
    ui->cbIndex->setCurrentIndex(0);
    m_filling = false;
    ui->DBGrid1->SetAlternateRowColor(CfgStatus->GetGridRowColor2());
}

void TfrmStammdat::FormShow()
{
    QString error;
    // A failed open raises an error that showEvent reports; the grid then stays without a source.
    if (!OpenAllTables(this, error))
        throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {error}));
    ui->DBGrid1->SetDataSource(dsStamm);
    if (!tbStamm->IndexName().isEmpty()) {
        m_filling = true;
        const int at = ui->cbIndex->findText(tbStamm->IndexName());
        // Entry 0 stands for the empty index name, so only a later match is selected.
        if (at > 0)
            ui->cbIndex->setCurrentIndex(at);
        m_filling = false;
    }
}

void TfrmStammdat::FormClose()
{
    // The table closes with the window; a row left half edited is dropped.
    if (tbStamm->State() == dsEdit || tbStamm->State() == dsInsert)
        tbStamm->Cancel();
}

void TfrmStammdat::cbIndexChange(int index)
{
    // Index -1 comes from clear() or an empty choice.
    if (m_filling || index < 0)
        return;
    tbStamm->SetIndexName(index == 0 ? QString() : ui->cbIndex->itemText(index));
}

void TfrmStammdat::tbStammAfterOpen(TDataSet* dataSet)
{
    // Example: a table with 12 rows shows "12 Datensätze".
    ui->StatusBar1->SetPanelText(0, Format(QStringLiteral("%d Datensätze"), {dataSet->RecordCount()}));
}

void TfrmStammdat::DBNavBtnClick()
{
    // If the table could not be opened, nothing happens.
    if (!tbStamm->Active())
        return;
    RunEditor(OwnerWindow());
}

bool TfrmStammdat::DBGrid1KeyPress(QKeyEvent* event)
{
    // Other keys return false and are left to the grid.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    DBNavBtnClick();
    return true;
}

void TfrmStammdat::SpeedButton1Click()
{
    if (!tbStamm->Active())
        return;
    const int nummer = RunSearch(OwnerWindow());
    // -1 means cancelled, or nothing to choose.
    if (nummer == -1)
        return;
    const QString index = tbStamm->IndexName();
    // FindKey by "Nummer" needs the primary index; the user's index is restored afterwards, and
    // the cursor stays on the found row.
    tbStamm->SetIndexName(QString());
    tbStamm->FindKey({nummer});
    tbStamm->SetIndexName(index);
}

QWidget* TfrmStammdat::OwnerWindow()
{
    return window();
}

void TfrmStammdat::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show does this setup; later shows only pass to the base.
    if (m_shown)
        return;
    m_shown = true;
    // The placement is that of the frame the window lives in: the MDI sub-window, which is
    // shown after its contents, or the window itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // Room for the grid until a stored placement says otherwise.
        frame->resize(frame->size().expandedTo(QSize(760, 420)));
        // The storage made in the constructor belongs to this widget; it is replaced by one for
        // the frame, then parented to this window so it is deleted with it.
        delete FormStorage;
        FormStorage = new TFormStorage(frame, QStringLiteral("frmStammdat\\"));
        FormStorage->setParent(this);
        if (CfgStatus)
            CfgStatus->AttachFormStorage(this, FormStorage);
    } else if (CfgStatus) {
        CfgStatus->AttachFormStorage(this, FormStorage);
        FormStorage->RestoreFormPlacement();
    }
    FormStorage->setObjectName(QStringLiteral("FormStorage"));
    try {
        FormShow();
    } catch (const std::exception& e) {
        // Reported by the application; the window stays open without data.
        HandleControlException(e);
    }
    // The grid gets the focus even when opening failed.
    ui->DBGrid1->setFocus();
}

void TfrmStammdat::closeEvent(QCloseEvent* event)
{
    // A pending edit is cancelled before the base handles the close.
    FormClose();
    QWidget::closeEvent(event);
}

void StammNewRecordDefaults(TDataSet* dataSet)
{
    // The country comes from the hotel settings; the four payment conditions come from the first
    // company row.
    dataSet->FieldByName(QStringLiteral("Land"))->SetAsString(HotelSettings.Land);
    TTable* firma = DM->tbFirma;
    // This moves the cursor of the shared company table to its first row.
    firma->First();
    for (const char* name : {"Rabatt", "Skonto-Tage", "Skonto-Satz", "Netto-Tage"}) {
        const QString field = QString::fromUtf8(name);
        TField* source = firma->FindField(field);
        // A missing or null company field leaves the new row's value untouched.
        if (source && !source->IsNull())
            dataSet->FieldByName(field)->SetValue(source->Value());
    }
}
