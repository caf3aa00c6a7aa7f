/*
 * Shows the hotel's occupancy plan: a grid whose row 0 holds the time scale and column 0 the room
 * captions, with one bar per occupancy across the period m_periodFrom to m_periodTo, beside
 * data-bound fields for the current booking, its occupancies and its guests. BuildPlan fills
 * TPlanModel for the period, and the grid's callbacks draw cells from that model through
 * dgZeitDrawCell. A press makes a bar current by locating its rows in DMBuchung's tables, moves
 * drag a ghost outline, and a release turns the drop into a room move or a period change after a
 * question. Menu and button commands check rights 303, 304 or 305, make sure the occupancy still
 * exists, run a dialog through a replaceable static hook, then refresh the tables and rebuild. The
 * flags m_mouseIsDown, m_dragging and m_scrolling are shared by the mouse, scroll and reload
 * paths, so that a reload never starts during a press, drag or scroll.
 */
#include "BuchungForm.h"
#include "TelGebLink.h"
#include "ui_BuchungForm.h"

#include "BuchungSuche.h"
#include "CheckIn.h"
#include "CheckOut.h"
#include "ConfigStatus.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DlgPlandruck.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "EditBuchung.h"
#include "F_Datum.h"
#include "FormStorage.h"
#include "GastSuche.h"
#include "InfoWnd.h"
#include "KQDBCtrls.h"
#include "LstUebersicht.h"
#include "Messages.h"
#include "MessageEvent.h"
#include "PlanDruck.h"
#include "PlanGrid.h"
#include "QuorvelConfirm.h"
#include "SammelCheck.h"
#include "StammSuche.h"
#include "SysUtils.h"
#include "UserVerw.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

// Commands that open other windows call these static hooks; where a hook is empty, the command
// shows the not-available message instead of acting.
std::function<void(QWidget*, TTable*)> TfrmBuchung::WebBookingConfirm = ShowWebBookingConfirm;
std::function<bool(QWidget*, const QList<TBelegKey>&)> TfrmBuchung::GroupCheckIn = ShowGroupCheckIn;
std::function<bool(QWidget*, const QList<TBelegKey>&)> TfrmBuchung::GroupCheckOut = ShowGroupCheckOut;
// The customer number the search also fills is dropped; the booking number is returned, and a
// negative value means nothing was chosen (on_sbSucheBuchung_clicked stops on it).
std::function<int(QWidget*)> TfrmBuchung::SearchBuchung = [](QWidget* owner) {
    int kndNr = 0;
    return ::SearchBuchung(owner, kndNr);
};
// The search fills all three parts of the key, which mnuGastsuchenClick then uses to find the
// booking and locate the occupancy.
std::function<bool(QWidget*, TBelegKey&)> TfrmBuchung::GuestSearch = [](QWidget* owner, TBelegKey& key) {
    return ShowGuestSearch(owner, key.BuchNr, key.KndNr, key.ZimmerNr, true);
};
// Empty at start: mnuVantrioClick then takes the dialog from EditVantrioFlagsFunction(), and shows
// the not-available message only if that is empty too.
std::function<bool(QWidget*, int, int&)> TfrmBuchung::EditVantrioFlags;
// The print settings start from the plan's shown period; the plan is printed only when the dialog
// returns true.
std::function<void(QWidget*, TDateTime, TDateTime)> TfrmBuchung::PrintPlan = [](QWidget* owner, TDateTime from, TDateTime to) {
    TPlanPrintSettings settings;
    settings.From = from;
    settings.To = to;
    InitPlanPrintMargins(settings);
    if (ShowPlanPrintDialog(owner, settings))
        PrintOccupancyPlan(settings);
};
// Pause between scroll steps while a scroll button is held; with 100 ms, one second held gives at
// most ten steps, fewer when a step's build takes time.
int TfrmBuchung::ScrollDelayMs = 100;

namespace {

// Field list for Locate, in the same order as the value lists passed with it: booking, customer,
// room.
const QString kBelegungKey = QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr.");
const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");
const QString kAbgerechnet = QStringLiteral("Abgerechnet");

// Owner for the dialogs opened here: the top-level window, or the form itself when window() gives
// nothing.
QWidget* mainWindow(QWidget* self)
{
    QWidget* w = self->window();
    return w ? w : self;
}

const QString SBelegungWeg = QStringLiteral(
    "Diese Belegung gibt es nicht mehr: Sie wurde an einem anderen Arbeitsplatz geändert oder gelöscht.\r"
    "Der Belegungsplan wird neu geladen.");

// Shown by every command whose hook is empty.
void notAvailable()
{
    MessageDlg(QStringLiteral("Funktion in dieser Version nicht verfügbar."), mtInformation, mbOK);
}

// Date in the short date format, without time; used for the period fields, the period written
// after scrolling and the drag info text.
QString shortDate(TDateTime d)
{
    return FormatDateTime(QStringLiteral("ddddd"), d);
}

// Colours a legend label through a style sheet, since a plain label has no fill of its own.
void setSwatch(QLabel* label, TColor colour)
{
    const QColor c = VclColor(colour, label->palette());
    label->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(c.name()));
}

} // namespace

TfrmBuchung::TfrmBuchung(QWidget* parent)
    : QWidget(parent), ui(new Ui::TfrmBuchung), m_model(std::make_unique<TPlanModel>())
{
    // setupUi must come first: every statement below reaches the controls through ui.
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmBuchung"));
    // the period's fields keep a whole date also where a narrow main window squeezes their row
    for (QLineEdit* edit : {ui->vonEdit, ui->bisEdit}) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QMargins margins = edit->textMargins();
        // the text, the two pixels each side a line edit keeps, and the cursor behind it
        const int text = edit->fontMetrics().horizontalAdvance(DateToStr(EncodeDate(2028, 12, 28))) + 4 + 1 +
                         margins.left() + margins.right();
        edit->setMinimumWidth(
            edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, edit->fontMetrics().height()), edit).width());
    }
    setProperty("HelpContext", 41000);
    // Default period: four days back to 28 days ahead; on_btnToday_clicked sets the same range.
    m_periodFrom = Date() - 4;
    m_periodTo = Date() + 28;
    // The ghost is the outline that follows the pointer during a drag; it is never part of the
    // model.
    m_ghost.PenColor = clBlack;
    m_ghost.Color = clWhite;

    TPlanGrid* grid = ui->dgZeit;
    // The grid counts row 0 as the time-scale header while the model counts rooms from 0, so
    // visible rows first..last fetch captions first-1..last-1 before painting.
    grid->OnBeforePaint = [this](int first, int last) { m_model->FetchCaptions(first - 1, last - 1); };
    grid->OnDrawCell = [this](QPainter& p, int col, int row, const TRect& cell) { dgZeitDrawCell(p, col, row, cell); };
    grid->OnMouseDown = [this](QMouseEvent* e) { dgZeitMouseDown(e); };
    grid->OnMouseMove = [this](QMouseEvent* e) { dgZeitMouseMove(e); };
    grid->OnMouseUp = [this](QMouseEvent* e) { dgZeitMouseUp(e); };
    // Header plus one empty row until a plan exists; BuildPlan later sets the model's row count
    // plus one.
    grid->SetRowCount(2);
    grid->SetRow(1);
    // The drag info window belongs to the grid; it shows the dragged period and is hidden on
    // release and on close.
    InfoWindow = new TfrmInfo(grid);
    InfoWindow->setObjectName(QStringLiteral("InfoWindow"));
    ui->Splitter1->setStretchFactor(1, 1);

    // Without the data module the controls stay unbound, and the rest of the form still builds.
    if (DMBuchung) {
        const struct {
            TDBText* control;
            const char* field;
        } texts[] = {{ui->dtNummer, "Nummer"},
                     {ui->dtReservDatum, "Reserv.-Datum"},
                     {ui->dtKndNr, "Knd-Nr."},
                     {ui->dtAnzahlung, "Anzahlung"},
                     {ui->dtKundenname, "Kundenname"}};
        for (const auto& t : texts) {
            t.control->SetDataSource(DMBuchung->dsBuchung);
            t.control->SetDataField(QString::fromUtf8(t.field));
        }
        const struct {
            TDBCheckBox* control;
            const char* field;
        } checks[] = {{ui->cbAngetreten, "Angetreten"}, {ui->cbAbgereist, "Abgereist"}, {ui->cbAbgerechnet, "Abgerechnet"}};
        for (const auto& c : checks) {
            c.control->SetDataSource(DMBuchung->dsBuchung);
            c.control->SetDataField(QString::fromUtf8(c.field));
            // These flags are only shown here; they change through the check-in, check-out and
            // billing commands.
            c.control->SetReadOnly(true);
        }
        ui->dbgrBeleg->SetDataSource(DMBuchung->dsBelegung);
        QList<TDBGridColumn> beleg;
        for (const char* f : {"Zimmer-Nr.", "Belegt von", "Belegt bis", "Checked_In", "Checked_Out"}) {
            TDBGridColumn c = TDBGridColumn::Of(QString::fromUtf8(f));
            // Only the room column gets a title other than its field name.
            if (c.FieldName == kZimmerNr)
                c.Title = QStringLiteral("Zimmer");
            beleg << c;
        }
        ui->dbgrBeleg->SetColumns(beleg);
        ui->dbgrWohnt->SetDataSource(DMBuchung->dsWohnt);
        QList<TDBGridColumn> wohnt;
        for (const char* f : {"Name", "Vorname", "Anreisedatum", "Abreisedatum", "Strasse", "Hausnr.", "Plz.", "Ort", "Land",
                              "Bemerkung"})
            wohnt << TDBGridColumn::Of(QString::fromUtf8(f));
        ui->dbgrWohnt->SetColumns(wohnt);
        const struct {
            TKQDBBitBtn* button;
            TNavigateBtn kind;
        } nav[] = {{ui->KQDBBitBtn1, nbInsert}, {ui->KQDBBitBtn2, nbEdit}, {ui->KQDBBitBtn3, nbDelete}};
        for (const auto& n : nav) {
            n.button->SetButtonKind(n.kind);
            n.button->SetDataSource(DMBuchung->dsBuchung);
            // Tag 303 marks the buttons that need the right to change bookings; applyRights
            // enables them by that right.
            n.button->setProperty("Tag", 303);
        }
    }
    // Both grids only show rows; whole-row selection keeps the current row visible.
    for (TDBGrid* g : {ui->dbgrBeleg, ui->dbgrWohnt}) {
        g->SetReadOnly(true);
        g->SetRowSelect(true);
    }
    // the navigator's own insert or edit runs first, then the booking dialog
    connect(ui->KQDBBitBtn1, &QPushButton::clicked, this, [this] { afterNavigator(); });
    connect(ui->KQDBBitBtn2, &QPushButton::clicked, this, [this] { afterNavigator(); });
    // After a delete the tables and the plan are read again, so the removed bars disappear.
    connect(ui->KQDBBitBtn3, &QPushButton::clicked, this, [this] { refreshAndRebuild(); });
    // a billed booking stays; one with rooms in the house goes only after a question naming them
    ui->KQDBBitBtn3->SetBeforeAction([this] {
        if (!DMBuchung)
            return false;
        // A false from DarfLoeschen stops the delete; whatever it leaves in generic decides
        // whether the button still asks its own delete confirmation.
        bool generic = true;
        const bool go = DMBuchung->DarfLoeschen(true, generic);
        ui->KQDBBitBtn3->SetConfirmDelete(generic);
        return go;
    });

    setSwatch(ui->shReserviert, clYellow);
    setSwatch(ui->shCheckedIn, clLime);
    setSwatch(ui->shCheckedOut, clSilver);
    ui->shAbgerechnet->setPixmap(TPainterCanvas::Icon(0));

    // Leaving the end field applies the period; the scroll buttons are filtered so that holding
    // them keeps scrolling.
    ui->bisEdit->installEventFilter(this);
    for (QPushButton* b : {ui->btnZurueck, ui->btnVor})
        b->installEventFilter(this);
    createMenu();
    // The grid, the booking box and both data grids share the one popup menu.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->dgZeit, ui->gbBuchung, ui->dbgrBeleg, ui->dbgrWohnt}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) {
            // the menu takes the button's release: no drag may wait for it
            m_mouseIsDown = false;
            m_dragging = false;
            // The grid reports positions in its viewport's coordinates, so the menu is placed from
            // the viewport.
            QWidget* target = w == ui->dgZeit ? ui->dgZeit->viewport() : w;
            PopupMenu1->exec(target->mapToGlobal(pos));
        });
    }
}

TfrmBuchung::~TfrmBuchung()
{
    // Cleared only if the handle still points here, so a newer plan window keeps its own.
    if (BPWindowHandle == this)
        BPWindowHandle = nullptr;
    delete ui;
}

TPlanGrid* TfrmBuchung::Grid() const
{
    return ui->dgZeit;
}

// The actions carry object names, so they can be found by name; the Tag values 303, 304 and 305
// mark the right each action needs.
void TfrmBuchung::createMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [this](const char* name, const char* text, std::function<void()> slot) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(a, &QAction::triggered, this, std::move(slot));
        return a;
    };
    auto separator = [this](const char* name) {
        QAction* a = PopupMenu1->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuBuchungbearb = add("mnuBuchungbearb", "&Buchung bearbeiten", [this] { mnuBuchungbearbClick(); });
    mnuLeistungen = add("mnuLeistungen", "Bisher &gebuchte Leistungen ...", [this] { on_btnShowLeist_clicked(); });
    mnuUmbuchen = add("mnuUmbuchen", "&Umbuchen auf anderes Zimmer", [this] { mnuUmbuchenClick(); });
    mnuGastsuchen = add("mnuGastsuchen", "Gast &suchen", [this] { mnuGastsuchenClick(); });
    N1 = separator("N1");
    mnuCheckIn = add("mnuCheckIn", "Check-&In", [this] { mnuCheckInOutClick(true); });
    mnuCheckOut = add("mnuCheckOut", "Check-&Out", [this] { mnuCheckInOutClick(false); });
    mnuSammelCheckIn = add("mnuSammelCheckIn", "Sammel-Check-&In", [this] { mnuSammelClick(true); });
    mnuSammelCheckOut = add("mnuSammelCheckOut", "Sammel-Check-&Out", [this] { mnuSammelClick(false); });
    // No command is connected, and the action stays hidden.
    mnuSammelLeistung = add("mnuSammelLeistung", "Sammel-&Leistung", nullptr);
    mnuSammelLeistung->setVisible(false);
    N2 = separator("N2");
    mnuOptionConfirm = add("mnuOptionConfirm", "O&ption bestätigen", [this] { mnuOptionConfirmClick(); });
    N3 = separator("N3");
    mnuVantrio = add("mnuVantrio", "&Telefon/Internet freischalten", [this] { mnuVantrioClick(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    mnuBuchungbearb->setProperty("Tag", 303);
    mnuUmbuchen->setProperty("Tag", 303);
    mnuCheckIn->setProperty("Tag", 304);
    mnuCheckOut->setProperty("Tag", 305);
    // The option separator and command show only when DM->QuorvelEnabled is set; this is decided
    // once, when the menu is built.
    const bool quorvel = DM && DM->QuorvelEnabled;
    N2->setVisible(quorvel);
    mnuOptionConfirm->setVisible(quorvel);
    // Sets the start visibility of the single and group items.
    SetGroupMode(false);
}

// Rights are numbers passed on as text; without a data module, a user administration or a current
// user, every right is refused.
bool TfrmBuchung::hasRight(int right) const
{
    const TUser* user = DM && DM->UserVerwaltung ? DM->UserVerwaltung->CurrentUser : nullptr;
    return user && user->HasRight(QString::number(right));
}

// 303 covers changing bookings and moving rooms, 304 check-in and the telephone command, 305
// check-out; PopupMenu1Popup narrows these further by the current row.
void TfrmBuchung::applyRights()
{
    const bool r303 = hasRight(303);
    for (QWidget* b : std::initializer_list<QWidget*>{ui->KQDBBitBtn1, ui->KQDBBitBtn2, ui->KQDBBitBtn3})
        static_cast<TKQDBBitBtn*>(b)->SetButtonEnabled(r303);
    mnuBuchungbearb->setEnabled(r303);
    mnuUmbuchen->setEnabled(r303);
    mnuCheckIn->setEnabled(hasRight(304));
    mnuCheckOut->setEnabled(hasRight(305));
    mnuVantrio->setEnabled(hasRight(304));
}

void TfrmBuchung::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Everything below runs on the first show only; later shows, such as restoring from minimised,
    // repeat nothing.
    if (m_shown)
        return;
    m_shown = true;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // The MDI frame grows to at least 1000 by 640 and never shrinks: 800 by 700 becomes 1000
        // by 700.
        frame->resize(frame->size().expandedTo(QSize(1000, 640)));
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            // Only a change of the active bit counts; state changes such as maximising pass
            // unnoticed.
            if ((before ^ now) & Qt::WindowActive)
                activationChanged(now & Qt::WindowActive);
        });
        auto* storage = new TFormStorage(frame, QStringLiteral("frmBuchung\\"));
        // Parented to the form, the storage object is destroyed together with it.
        storage->setParent(this);
        storage->setObjectName(QStringLiteral("FormStorage"));
        if (CfgStatus)
            CfgStatus->AttachFormStorage(this, storage);
    }
    // The full build also finds the bar of the current occupancy row; the period fields are
    // written after it.
    BuildPlan(true);
    writePeriod();
    // the given widths, wider where the font needs it: a date-time or "Nein" is never clipped
    const QFontMetrics fm(ui->dbgrBeleg->font());
    const int dateWidth = fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 12;
    const int flagWidth = fm.horizontalAdvance(QStringLiteral("Check-Out")) + 12;
    // A width comes from the font when that beats the fixed minimum: if "00.00.0000 00:00"
    // measures 100 px, dateWidth is 112 and both date columns get 112 instead of 90.
    const int widths[] = {std::max(90, dateWidth), std::max(90, dateWidth), std::max(52, flagWidth), std::max(52, flagWidth)};
    for (int i = 0; i < 4; ++i)
        ui->dbgrBeleg->setColumnWidth(i + 1, std::max(widths[i], ui->dbgrBeleg->horizontalHeader()->sectionSizeHint(i + 1)));
    applyRights();
    // Set last, so the handle points here only once the plan is built.
    BPWindowHandle = this;
}

void TfrmBuchung::closeEvent(QCloseEvent* event)
{
    // The plan and the group selection are dropped, so a window opened again starts from a fresh
    // build.
    ClearPlan();
    m_selection.clear();
    InfoWindow->hide();
    BPWindowHandle = nullptr;
    QWidget::closeEvent(event);
}

void TfrmBuchung::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // inside the main window only while this is its active MDI window
    const auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Without an MDI frame or area, every activation change counts.
    const bool mine = !frame || !frame->mdiArea() || frame->mdiArea()->activeSubWindow() == frame;
    if (mine)
        activationChanged(isActiveWindow());
}

// Reloads only on the way from inactive back to active, after the first show, with at most one
// reload queued; going inactive only notes the fact.
void TfrmBuchung::activationChanged(bool active)
{
    if (!active) {
        m_wasInactive = true;
        return;
    }
    if (!m_shown || !m_wasInactive || m_reloadQueued)
        return;
    m_wasInactive = false;
    m_reloadQueued = true;
    // from the event loop, never from inside a command that holds a bar
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        // Skipped while hidden, while a modal dialog is open, or during a press, drag or scroll,
        // since the rebuild would replace bars in use; m_wasInactive stays set, so the next
        // activation tries again.
        if (!isVisible() || QApplication::activeModalWidget() || m_mouseIsDown || m_dragging || m_scrolling) {
            m_wasInactive = true; // the next activation reads again
            return;
        }
        refreshAndRebuild();
    });
}

// Counts matching rows straight from the database rather than the open table, so an occupancy
// changed or deleted at another workplace since the last refresh is found missing; then the
// message and a rebuild follow, and false tells the caller to stop.
bool TfrmBuchung::occupancyStillThere()
{
    TTable* beleg = DMBuchung->tbBelegung;
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(QStringLiteral("select count(*) from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :b and \"Knd-Nr.\" = :k "
                                   "and \"Zimmer-Nr.\" = :z"));
    q.ParamByName(QStringLiteral("b")).Value = beleg->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
    q.ParamByName(QStringLiteral("k")).Value = beleg->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
    q.ParamByName(QStringLiteral("z")).Value = beleg->FieldByName(kZimmerNr)->AsInteger();
    q.Open();
    if (q.Fields(0)->AsInteger() > 0)
        return true;
    occupancyGone();
    return false;
}

void TfrmBuchung::occupancyGone()
{
    MessageDlg(SBelegungWeg, mtInformation, mbOK);
    refreshAndRebuild();
}

bool TfrmBuchung::event(QEvent* event)
{
    // The refresh message sent to this window runs the same full refresh as the refresh button.
    if (event->type() == static_cast<QEvent::Type>(WM_BPREFRESH)) {
        on_btnRefreshZeitLB_clicked();
        return true;
    }
    return QWidget::event(event);
}

bool TfrmBuchung::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the end field applies both period fields; the event is not consumed, so the field
    // still loses focus as usual.
    if (watched == ui->bisEdit && event->type() == QEvent::FocusOut) {
        bisEditExit();
    } else if ((watched == ui->btnZurueck || watched == ui->btnVor) && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A press during a running scroll loop, or while one is still held, starts no second loop.
        if (!m_mouseIsDown && !m_scrolling) {
            m_mouseIsDown = true;
            auto* button = static_cast<QPushButton*>(watched);
            button->setDown(true);
            const bool back = watched == ui->btnZurueck;
            // Started from the event loop, so the press handler returns first; each step runs a
            // nested event loop for ScrollDelayMs, in which the release clears m_mouseIsDown and
            // ends the loop.
            QTimer::singleShot(0, this, [this, back] {
                m_scrolling = true;
                while (m_mouseIsDown) {
                    ScrollPeriod(back);
                    // wait with the message loop running, so that the release is seen
                    QEventLoop loop;
                    QTimer::singleShot(ScrollDelayMs, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                m_scrolling = false;
                // The period fields are written once, when the loop ends, not after each step.
                writePeriod();
            });
        }
        // Press and release are consumed and the button is drawn down by hand, so the button's own
        // click never fires.
        return true;
    } else if ((watched == ui->btnZurueck || watched == ui->btnVor) && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        static_cast<QPushButton*>(watched)->setDown(false);
        m_mouseIsDown = false;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TZeitAchse TfrmBuchung::axis() const
{
    // The time axis spans the period over the x range of the header cell in column 1; every bar
    // position is derived from it.
    const TRect header = ui->dgZeit->CellRect(1, 0);
    return TZeitAchse{m_periodFrom, m_periodTo, header.Left, header.Right};
}

// ---------------------------------------------------------------- building

void TfrmBuchung::ClearPlan()
{
    // m_currentBar is cleared with the model because it points into the model's rows.
    m_model->ClearPlan();
    m_currentBar = nullptr;
    ui->dgZeit->SetRowCount(2);
}

// A full build clears and reads everything again; otherwise the model only extends what it holds
// around the period, and the colour settings are read only when that extension widens it.
void TfrmBuchung::BuildPlan(bool full)
{
    // The settings colour the bars a build reads; a step inside what is loaded reads none.
    const TPlanFarben farben = full || m_model->Widens(m_periodFrom, m_periodTo)
                                   ? ReadPlanFarben(CfgStatus ? CfgStatus->IniFileName : QString())
                                   : TPlanFarben{};
    const bool quorvel = DM && DM->QuorvelEnabled;
    if (full)
        ClearPlan();
    m_model->BuildPlan(full, m_periodFrom, m_periodTo, farben, quorvel);
    // After a full build, the current bar is found again from the current occupancy row, because
    // ClearPlan dropped the pointer.
    if (full && DMBuchung && DMBuchung->tbBelegung->Active() && !DMBuchung->tbBelegung->IsEmpty())
        m_currentBar = m_model->FindBar(DMBuchung->tbBelegung->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger(),
                                        DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsInteger());
    // One more row than the model, for the time-scale header in row 0.
    ui->dgZeit->SetRowCount(m_model->RowCount() + 1);
}

void TfrmBuchung::writePeriod()
{
    ui->vonEdit->setText(shortDate(m_periodFrom));
    ui->bisEdit->setText(shortDate(m_periodTo));
}

void TfrmBuchung::bisEditExit()
{
    // Both fields are read: the start stays applied even when the end field holds no valid date.
    m_periodFrom = StrToDate(ui->vonEdit->text()); // a start read stays when the end is no date
    SetPeriod(m_periodFrom, StrToDate(ui->bisEdit->text()));
}

void TfrmBuchung::SetPeriod(TDateTime from, TDateTime to)
{
    m_periodFrom = from;
    // An end at or before the start becomes one day after it: 10.05. to 08.05. becomes 10.05. to
    // 11.05.
    m_periodTo = to <= from ? from + 1 : to;
    writePeriod();
    BuildPlan(false);
    ui->dgZeit->viewport()->update();
}

void TfrmBuchung::on_btnRefreshZeitLB_clicked()
{
    if (DMBuchung) {
        // Only open tables are refreshed; the full build then reads the plan from their current
        // state.
        for (TTable* t : {DMBuchung->tbBuchung, DMBuchung->tbBelegung, DMBuchung->tbWohnt})
            if (t->Active())
                t->Refresh();
    }
    BuildPlan(true);
    ui->dgZeit->viewport()->update();
}

void TfrmBuchung::refreshAndRebuild()
{
    on_btnRefreshZeitLB_clicked();
}

void TfrmBuchung::on_btnToday_clicked()
{
    // The same default period as at construction, built in full, unlike a scroll step.
    m_periodFrom = Date() - 4;
    m_periodTo = Date() + 28;
    BuildPlan(true);
    ui->dgZeit->viewport()->update();
    writePeriod();
}

void TfrmBuchung::on_btnDatumvon_clicked()
{
    TDateTime d = m_periodFrom;
    if (!SelectDate(d, QStringLiteral("Startdatum wählen")))
        return;
    // The chosen date goes into its field and then takes the path of leaving the end field, so
    // both fields are read and applied together.
    ui->vonEdit->setText(shortDate(d));
    bisEditExit();
}

void TfrmBuchung::on_btnDatumbis_clicked()
{
    TDateTime d = m_periodTo;
    if (!SelectDate(d, QStringLiteral("Enddatum wählen")))
        return;
    ui->bisEdit->setText(shortDate(d));
    bisEditExit();
}

void TfrmBuchung::ScrollPeriod(bool back)
{
    // Both ends move by the same step, so the period keeps its length.
    const double step = ScrollStep(m_periodFrom, m_periodTo);
    if (back) {
        m_periodFrom -= step;
        m_periodTo -= step;
    } else {
        m_periodFrom += step;
        m_periodTo += step;
    }
    BuildPlan(false); // the model holds what lies around the period, in both directions
    // at once: the held button's loop waits next, and a paint left to the event loop may come
    // only after the following step
    ui->dgZeit->viewport()->repaint();
}

// ---------------------------------------------------------------- drawing

TRect TfrmBuchung::BarCellRect(const TZeitItem* bar) const
{
    // An empty rectangle when the bar has no row; invalidateBar then repaints nothing.
    const int row = rowOfBar(bar);
    return row < 0 ? TRect{} : ui->dgZeit->CellRect(1, row);
}

int TfrmBuchung::rowOfBar(const TZeitItem* bar) const
{
    if (!bar)
        return -1;
    const int index = m_model->RowOfZimmer(bar->ZimmerNr);
    // Model index plus one because of the header row; a room the model lacks, or a null bar, gives
    // -1.
    return index < 0 ? -1 : index + 1;
}

void TfrmBuchung::dgZeitDrawCell(QPainter& painter, int col, int row, const TRect& cell)
{
    TPainterCanvas canvas(painter, palette(), ui->dgZeit->font());
    const QRect qcell(cell.Left, cell.Top, cell.Width(), cell.Height());
    // Row 0 is the header: column 0 holds the caption, the other column the time scale with
    // today's date.
    if (row == 0) {
        painter.fillRect(qcell, VclColor(clInfoBk, palette()));
        if (col == 0) {
            painter.setPen(palette().color(QPalette::ToolTipText));
            painter.drawText(qcell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             QStringLiteral("Zimmer / Zeitraum"));
        } else {
            DrawTimeScale(canvas, cell, m_periodFrom, m_periodTo, true, Date());
        }
        return;
    }
    // Rows beyond the model, such as the placeholder row of an empty plan, stay unpainted.
    if (m_model->RowCount() == 0 || row > m_model->RowCount())
        return;
    painter.fillRect(qcell, VclColor(clWindow, palette()));
    if (col == 0) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(qcell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         m_model->Caption(row - 1));
        return;
    }
    DrawTimeScale(canvas, cell, m_periodFrom, m_periodTo, false, Date());
    const TZeitAchse ax = axis();
    for (const auto& item : m_model->Row(row - 1)->Items) {
        TZeitItem* bar = item.get();
        // Bars are laid out again on every paint, so their rectangles follow the current period
        // and cell size.
        ax.LayoutBar(bar, cell);
        if (bar->Visible)
            DrawBar(canvas, *bar, cell, ax);
        // The current bar and every bar in the group selection get a frame.
        if (bar == m_currentBar || m_selection.contains(KeyOf(*bar))) {
            TRect r = ax.GetBarRect(bar);
            // The frame is one pixel wider than the bar on each side and one pixel inside it at
            // top and bottom.
            r = {r.Left - 1, r.Top + 1, r.Right + 1, r.Bottom - 1};
            canvas.FocusRect(r, clBlack);
        }
    }
    // m_ghostRow is -1 outside a drag, so no ghost is drawn then.
    if (row == m_ghostRow) {
        ax.LayoutBar(&m_ghost, cell);
        TRect r = ax.GetBarRect(&m_ghost);
        r.Top += 2;
        r.Bottom -= 2;
        canvas.FocusRect(r, clBlack);
    }
}

void TfrmBuchung::invalidateBar(const TZeitItem* bar)
{
    // The whole plan cell of the bar's row is repainted, not only the bar.
    const TRect cell = BarCellRect(bar);
    if (!cell.IsEmpty())
        ui->dgZeit->InvalidateRect(cell);
}

void TfrmBuchung::invalidateGhost()
{
    if (m_ghostRow < 0)
        return;
    const TRect cell = ui->dgZeit->CellRect(1, m_ghostRow);
    ui->dgZeit->InvalidateRect(cell);
}

TZeitItem* TfrmBuchung::BarAtPoint(int x, int y)
{
    int col = 0, row = 0;
    ui->dgZeit->MouseToCell(x, y, col, row);
    // Header row, rows past the model and points outside the grid find no bar.
    if (row <= 0 || row > m_model->RowCount())
        return nullptr;
    const TRect cell = ui->dgZeit->CellRect(1, row);
    const TZeitAchse ax = axis();
    for (const auto& item : m_model->Row(row - 1)->Items) {
        ax.LayoutBar(item.get(), cell);
        // The first visible bar under the point wins; the hidden bar of a running drag cannot be
        // hit.
        if (item->Visible && ax.GetBarRect(item.get()).Contains(x, y))
            return item.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- mouse

bool TfrmBuchung::selectBar(TZeitItem* bar)
{
    if (!DMBuchung)
        return false;
    TTable* buchung = DMBuchung->tbBuchung;
    // With the index name cleared, FindKey searches the primary key by booking number; false when
    // the booking or its occupancy is no longer there.
    buchung->SetIndexName(QString());
    if (!buchung->FindKey({bar->BuchNr}))
        return false;
    return DMBuchung->tbBelegung->Locate(kBelegungKey, QVariantList{bar->BuchNr, bar->KndNr, bar->ZimmerNr});
}

void TfrmBuchung::dgZeitMouseDown(QMouseEvent* event)
{
    // A second press while one is held changes nothing.
    if (m_mouseIsDown)
        return;
    m_mouseIsDown = true;
    m_pressMadeCurrent = false;
    m_dragging = false;
    const QPoint pos = event->position().toPoint();
    m_downX = pos.x();
    m_downY = pos.y();
    TZeitItem* bar = BarAtPoint(pos.x(), pos.y());
    if (!bar)
        return;
    // The bar was drawn from an older reading; the drag is cancelled before the message and
    // rebuild.
    if (!selectBar(bar)) {
        // drawn from an older reading: the plan is read again, the bar with it
        m_mouseIsDown = false;
        if (DMBuchung)
            occupancyGone();
        return;
    }
    // Ctrl adds the bar's key to the group selection once, and turns on the group menu.
    if (event->modifiers() & Qt::ControlModifier) {
        const TBelegKey key = KeyOf(*bar);
        if (!m_selection.contains(key))
            m_selection << key;
        SetGroupMode(true);
    } else if (!m_selection.isEmpty() && event->button() != Qt::RightButton) {
        m_mouseIsDown = false;
        if (MessageDlg(QStringLiteral("Es befinden sich Reservierungen in der Sammelauswahl.\r"
                                      "Soll die Sammelauswahl jetzt verworfen werden?"),
                       mtConfirmation, mbYes | mbNo) == mrYes) {
            m_selection.clear();
            SetGroupMode(false);
            ui->dgZeit->viewport()->update();
        }
    }
    // Old and new current bars are invalidated and painted at once, so the frame moves before any
    // dialog or drag.
    invalidateBar(m_currentBar);
    m_currentBar = bar;
    invalidateBar(bar);
    ui->dgZeit->viewport()->repaint();
    m_originRow = ui->dgZeit->Row();
    m_lastDragRow = m_originRow;
    // only a press that made this bar current can drag it, and only with the right to change bookings
    m_pressMadeCurrent = m_mouseIsDown && event->button() == Qt::LeftButton && hasRight(303);
    if (m_pressMadeCurrent) {
        // The drag mode comes from where in the bar the press lands, as in hovering: an edge
        // resizes, elsewhere moves.
        m_dragMode = HoverDragMode(GetBarRect(bar), pos.x());
        m_ghost.BelegtVon = bar->BelegtVon;
        m_ghost.BelegtBis = bar->BelegtBis;
        m_ghost.Caption = bar->Caption;
        m_ghost.Color = bar->Color;
        // The info window will sit 10 px left of the pointer, below the ghost.
        m_infoLeft = pos.x() - 10;
        m_savedVon = bar->BelegtVon;
        m_savedBis = bar->BelegtBis;
    }
}

void TfrmBuchung::dgZeitMouseMove(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int x = pos.x(), y = pos.y();
    // Without a held button, the move only sets the hover drag mode and cursor and stores the
    // bar's values for a drag.
    if (!m_mouseIsDown) {
        TZeitItem* bar = BarAtPoint(x, y);
        TDragMode mode = dmNone;
        if (bar) {
            mode = HoverDragMode(GetBarRect(bar), x);
            m_ghost.Rect = bar->Rect;
            m_ghost.BelegtVon = bar->BelegtVon;
            m_ghost.BelegtBis = bar->BelegtBis;
            m_ghost.Caption = bar->Caption;
            m_ghost.Color = bar->Color;
            m_infoLeft = x - 10;
            m_savedVon = bar->BelegtVon;
            m_savedBis = bar->BelegtBis;
        }
        m_dragMode = mode;
        ui->dgZeit->viewport()->setCursor(mode == dmLeft || mode == dmRight ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // Only a press that made the bar current can drag, and only with a drag mode.
    if (!m_pressMadeCurrent || !m_currentBar || m_dragMode == dmNone)
        return;
    if (!m_dragging) {
        // The drag starts only once DragStarted accepts the distance from the press point.
        if (!DragStarted(m_downX, m_downY, x, y))
            return;
        m_dragging = true;
    }
    const bool firstMove = !m_infoShown;
    int col = 0, row = 0;
    ui->dgZeit->MouseToCell(x, y, col, row);
    // Outside any plan row, the ghost stays in the last row it was in.
    if (row <= 0)
        row = m_lastDragRow;
    const TDateTime d = XToDate(x);
    invalidateGhost();
    invalidateBar(m_currentBar);
    // The real bar is hidden during the drag; the ghost stands in for it.
    m_currentBar->Visible = false;
    switch (m_dragMode) {
    // Edge drags stay in the original row and change one end only, measured against the other end
    // of the ghost.
    case dmLeft:
        m_ghostRow = m_originRow;
        m_ghost.BelegtVon = DraggedStart(d, m_savedVon, m_ghost.BelegtBis);
        break;
    case dmRight:
        m_ghostRow = m_originRow;
        m_ghost.BelegtBis = DraggedEnd(d, m_savedBis, m_ghost.BelegtVon);
        break;
    default: {
        // A move shifts both ends by whole days between the press date and the pointer date: if
        // WholeDays gives 3, 10.–14. becomes 13.–17., in the row under the pointer.
        const int days = WholeDays(XToDate(m_downX), d);
        m_ghost.BelegtVon = m_currentBar->BelegtVon + days;
        m_ghost.BelegtBis = m_currentBar->BelegtBis + days;
        m_ghostRow = row;
        break;
    }
    }
    const TRect cell = ui->dgZeit->CellRect(1, m_ghostRow);
    LayoutBar(&m_ghost, cell);
    invalidateGhost();
    // placed beside the ghost on the first move and when the row changes; the text always
    if (firstMove || row != m_lastDragRow)
        InfoWindow->move(ui->dgZeit->viewport()->mapToGlobal(QPoint(m_infoLeft, m_ghost.Rect.Bottom + 5)));
    // The info text is updated on every move, even where the window keeps its place.
    InfoWindow->SetInfoText(shortDate(m_ghost.BelegtVon) + QStringLiteral(" bis ") + shortDate(m_ghost.BelegtBis));
    if (InfoWindow->isHidden())
        InfoWindow->show();
    m_infoShown = true;
    m_lastDragRow = row;
}

void TfrmBuchung::dgZeitMouseUp(QMouseEvent* event)
{
    if (!m_mouseIsDown)
        return;
    m_mouseIsDown = false;
    // A press without a drag ends here; the bar stays current.
    if (!m_dragging)
        return;
    InfoWindow->hide();
    m_infoShown = false;
    const QPoint pos = event->position().toPoint();
    int col = 0, row = 0;
    ui->dgZeit->MouseToCell(pos.x(), pos.y(), col, row);
    if (row <= 0)
        row = m_lastDragRow;
    TZeitItem* bar = m_currentBar;
    // changed compares the ghost with the bar; DropAction decides from it, the drag mode and the
    // rows what the drop does.
    const bool changed = !SameDateTime(m_ghost.BelegtVon, bar->BelegtVon) || !SameDateTime(m_ghost.BelegtBis, bar->BelegtBis);
    switch (DropAction(m_dragMode, row, m_originRow, changed)) {
    case TDropAction::Umbuchen: {
        // The target room is the one of the row dropped on; bar and model change only after the
        // question is answered yes and the move succeeds.
        const int target = m_model->Row(row - 1)->ZimmerNr;
        const QString room = DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsString();
        if (MessageDlg(QStringLiteral("Soll die Belegung von Zimmer ") + room + QStringLiteral(" auf Zimmer ") +
                           QString::number(target) + QStringLiteral(" umgebucht werden?"),
                       mtConfirmation, mbYes | mbNo) == mrYes &&
            MoveOccupancyToRoom(target, m_ghost.BelegtVon, m_ghost.BelegtBis)) {
            invalidateBar(bar);
            bar->BelegtVon = m_ghost.BelegtVon;
            bar->BelegtBis = m_ghost.BelegtBis;
            m_model->MoveBar(bar, row - 1);
            bar->ZimmerNr = target;
        }
        break;
    }
    case TDropAction::ZeitAendern:
        if (occupancyBilled()) {
            // a billed occupancy keeps its period, as it keeps its room
            MessageDlg(QStringLiteral("Ändern der Belegungszeit von Zimmer ") +
                           DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsString() +
                           QStringLiteral(" nicht möglich. Das Zimmer ist bereits abgerechnet."),
                       mtInformation, mbOK);
            break;
        }
        // The bar takes the new period only when the question is answered yes and the table write
        // succeeds; otherwise the original period is drawn again.
        if (ConfirmPeriodChange() && ChangeBelegungszeit(DMBuchung->tbBelegung, m_ghost.BelegtVon, m_ghost.BelegtBis)) {
            bar->BelegtVon = m_ghost.BelegtVon;
            bar->BelegtBis = m_ghost.BelegtBis;
        }
        break;
    case TDropAction::Nichts:
        break;
    }
    // Whatever the outcome, the ghost is removed and the real bar shown again.
    invalidateGhost();
    m_ghostRow = -1;
    bar->Visible = true;
    invalidateBar(bar);
    m_dragging = false;
}

bool TfrmBuchung::occupancyBilled() const
{
    // Billed counts when the booking or the occupancy row has its billed flag set.
    return DMBuchung->tbBuchung->FieldByName(kAbgerechnet)->AsBoolean() ||
           DMBuchung->tbBelegung->FieldByName(kAbgerechnet)->AsBoolean();
}

bool TfrmBuchung::ConfirmPeriodChange()
{
    return MessageDlg(QStringLiteral("Belegungszeit wird geändert auf: ") +
                          FormatDateTime(QStringLiteral("ddddd t"), m_ghost.BelegtVon) + QStringLiteral(" bis ") +
                          FormatDateTime(QStringLiteral("ddddd t"), m_ghost.BelegtBis) +
                          QStringLiteral("!  Sind Sie sicher?"),
                      mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TfrmBuchung::MoveOccupancyToRoom(int newRoom, TDateTime from, TDateTime to)
{
    TTable* beleg = DMBuchung->tbBelegung;
    const QString room = beleg->FieldByName(kZimmerNr)->AsString();
    // A billed booking cannot move; a checked-out room moves only after a warning answered yes.
    if (DMBuchung->tbBuchung->FieldByName(kAbgerechnet)->AsBoolean()) {
        MessageDlg(QStringLiteral("Umbuchen von Zimmer ") + room +
                       QStringLiteral(" nicht möglich. Das Zimmer ist bereits abgerechnet."),
                   mtInformation, mbOK);
        return false;
    }
    if (beleg->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean() &&
        MessageDlg(QStringLiteral("Zimmer ") + room +
                       QStringLiteral(" ist bereits ausgecheckt! Möchten Sie trotzdem umbuchen?"),
                   mtWarning, mbYes | mbNo) != mrYes)
        return false;
    // The current occupancy row supplies the three key values that MoveBelegung needs.
    return DMBuchung->MoveBelegung(beleg->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger(),
                                   beleg->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger(),
                                   beleg->FieldByName(kZimmerNr)->AsInteger(), newRoom, from, to);
}

// ---------------------------------------------------------------- menu and commands

void TfrmBuchung::SetGroupMode(bool group)
{
    // In group mode only the group check-in and check-out show; the telephone items also need
    // VantrioMode outside group mode.
    m_groupMode = group;
    for (QAction* a : {mnuBuchungbearb, mnuLeistungen, mnuUmbuchen, mnuGastsuchen, N1, mnuCheckIn, mnuCheckOut})
        a->setVisible(!group);
    mnuSammelCheckIn->setVisible(group);
    mnuSammelCheckOut->setVisible(group);
    N3->setVisible(!group && VantrioMode);
    mnuVantrio->setVisible(!group && VantrioMode);
}

void TfrmBuchung::PopupMenu1Popup()
{
    TTable* beleg = DMBuchung ? DMBuchung->tbBelegung : nullptr;
    // The group items follow the rights alone; the single items also follow the current row's
    // state.
    const TPlanRechte rechte{hasRight(303), hasRight(304), hasRight(305)};
    mnuSammelCheckIn->setEnabled(rechte.CheckIn);
    mnuSammelCheckOut->setEnabled(rechte.CheckOut);
    // With no current occupancy row, the single items keep their earlier enabling.
    if (!beleg || !beleg->Active() || beleg->IsEmpty())
        return;
    const TBelegState state{beleg->FieldByName(QStringLiteral("Checked_In"))->AsBoolean(),
                            beleg->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean(),
                            beleg->FieldByName(QStringLiteral("QVOption"))->AsBoolean()};
    const TPopupEnabled e = PopupEnabling(state, rechte);
    mnuCheckIn->setEnabled(e.CheckIn);
    mnuCheckOut->setEnabled(e.CheckOut);
    mnuOptionConfirm->setEnabled(e.OptionBestaetigen);
    mnuVantrio->setEnabled(e.Vantrio);
}

void TfrmBuchung::afterNavigator()
{
    // Runs after the navigator's own insert or edit; the occupancy and guest tables are refreshed
    // before the full refresh, which refreshes them once more.
    EditBuchung(mainWindow(this));
    for (TTable* t : {DMBuchung->tbBelegung, DMBuchung->tbWohnt})
        if (t->Active())
            t->Refresh();
    refreshAndRebuild();
}

void TfrmBuchung::mnuBuchungbearbClick()
{
    if (!hasRight(303) || !DMBuchung || DMBuchung->tbBuchung->IsEmpty() || !occupancyStillThere())
        return;
    // The booking is put into edit state, so the dialog opens as after the navigator's edit.
    DMBuchung->tbBuchung->Edit();
    afterNavigator();
}

void TfrmBuchung::on_sbSucheBuchung_clicked()
{
    if (!SearchBuchung)
        return notAvailable();
    const int nr = SearchBuchung(mainWindow(this));
    if (nr < 0)
        return;
    TTable* buchung = DMBuchung->tbBuchung;
    // The search uses the primary key, then puts back the index that was set before; a number not
    // found leaves the current row where it was.
    const QString index = buchung->IndexName();
    buchung->SetIndexName(QString());
    buchung->FindKey({nr});
    buchung->SetIndexName(index);
}

void TfrmBuchung::on_btnShowLeist_clicked()
{
    if (!DMBuchung || DMBuchung->tbBuchung->IsEmpty() || !occupancyStillThere())
        return;
    ShowLstUebersicht(mainWindow(this), DMBuchung->tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger(),
                      DMBuchung->tbBuchung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger(),
                      DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsInteger());
}

void TfrmBuchung::on_BitBtn2_clicked()
{
    if (!DMBuchung)
        return;
    if (!TDMBuchung::BuchungDrucken)
        return notAvailable();
    // The print is left to the data module once the static print hook is set.
    DMBuchung->PrintBuchung();  // a cancelled or failed print has said so itself
}

void TfrmBuchung::on_pbPrint_clicked()
{
    if (!PrintPlan)
        return notAvailable();
    PrintPlan(mainWindow(this), m_periodFrom, m_periodTo);
}

void TfrmBuchung::mnuUmbuchenClick()
{
    if (!hasRight(303) || !DMBuchung || DMBuchung->tbBelegung->IsEmpty() || !occupancyStillThere())
        return;
    const QString room = DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsString();
    if (DMBuchung->tbBuchung->FieldByName(kAbgerechnet)->AsBoolean()) {
        MessageDlg(QStringLiteral("Umbuchen von Zimmer ") + room +
                       QStringLiteral(" nicht möglich. Das Zimmer ist bereits abgerechnet."),
                   mtInformation, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Soll die Belegung von Zimmer ") + room +
                       QStringLiteral(" auf ein anderes Zimmer umgebucht werden?"),
                   mtConfirmation, mbYes | mbNo) == mrYes) {
        // -1 means no room was chosen; the plan is rebuilt in any case, also after a no.
        const int target = SearchZimmer(mainWindow(this));
        if (target != -1)
            MoveOccupancyToRoom(target, DMBuchung->tbBelegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime(),
                                DMBuchung->tbBelegung->FieldByName(QStringLiteral("Belegt bis"))->AsDateTime());
    }
    refreshAndRebuild();
}

void TfrmBuchung::mnuGastsuchenClick()
{
    if (!GuestSearch)
        return notAvailable();
    TBelegKey key;
    if (!GuestSearch(mainWindow(this), key))
        return;
    TTable* buchung = DMBuchung->tbBuchung;
    buchung->SetIndexName(QString());
    // The occupancy is located only when its booking was found; the rebuild follows in any case.
    if (buchung->FindKey({key.BuchNr}))
        DMBuchung->tbBelegung->Locate(kBelegungKey, QVariantList{key.BuchNr, key.KndNr, key.ZimmerNr});
    refreshAndRebuild();
}

void TfrmBuchung::mnuCheckInOutClick(bool in)
{
    // The right needed follows the direction: 304 for check-in, 305 for check-out.
    if (!hasRight(in ? 304 : 305) || !DMBuchung || DMBuchung->tbBelegung->IsEmpty() || !occupancyStillThere())
        return;
    const int room = DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsInteger();
    if (in)
        ShowCheckIn(mainWindow(this), DMBuchung->tbBuchung, room);
    else
        ShowCheckOut(mainWindow(this), DMBuchung->tbBuchung, room);
    refreshAndRebuild();
}

void TfrmBuchung::mnuSammelClick(bool in)
{
    // the group commands need the rights of their single counterparts
    if (!hasRight(in ? 304 : 305))
        return;
    const auto& command = in ? GroupCheckIn : GroupCheckOut;
    if (!command)
        return notAvailable();
    // The hook gets a copy; the selection is then cleared and group mode ended, whatever the
    // dialog returned.
    const QList<TBelegKey> selection = m_selection;
    command(mainWindow(this), selection);
    m_selection.clear();
    SetGroupMode(false);
    refreshAndRebuild();
}

void TfrmBuchung::mnuOptionConfirmClick()
{
    if (!hasRight(303) || !DMBuchung)
        return;
    if (!WebBookingConfirm)
        return notAvailable();
    TTable* beleg = DMBuchung->tbBelegung;
    // With no occupancy row, the check and the confirmation are skipped, but the plan is still
    // rebuilt.
    if (!beleg->IsEmpty() && !occupancyStillThere())
        return;
    if (!beleg->IsEmpty() && beleg->FieldByName(QStringLiteral("QVOption"))->AsBoolean())
        WebBookingConfirm(mainWindow(this), beleg);
    refreshAndRebuild();
}

void TfrmBuchung::mnuVantrioClick()
{
    if (!hasRight(304) || !DMBuchung || DMBuchung->tbBelegung->IsEmpty() || !occupancyStillThere())
        return;
    // the telephone link installs the device dialog; a test may put its own here
    const auto edit = EditVantrioFlags ? EditVantrioFlags : EditVantrioFlagsFunction();
    if (!edit)
        return notAvailable();
    TTable* beleg = DMBuchung->tbBelegung;
    // The flags are read from EqStatus and written back only when the dialog returns true.
    int flags = beleg->FieldByName(QStringLiteral("EqStatus"))->AsInteger();
    if (!edit(this, beleg->FieldByName(kZimmerNr)->AsInteger(), flags))
        return;
    // Edit, set and Post write the flags into the current occupancy row.
    beleg->Edit();
    beleg->FieldByName(QStringLiteral("EqStatus"))->SetAsInteger(flags);
    beleg->Post();
}
