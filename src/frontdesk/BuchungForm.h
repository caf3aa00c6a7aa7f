#pragma once
// The planning board: one row per room with a bar per occupancy over the displayed
// period, the booking of the selected bar above it; clicking makes that occupancy the
// current one of the booking data module, dragging changes its period or room.
#include "PlanDrag.h"
#include "PlanModel.h"

#include <QList>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QMouseEvent;
class QPainter;
class QTimer;
class TDataSource;
class TTable;
class TPlanGrid;
class TfrmInfo;

namespace Ui {
class TfrmBuchung;
}

class TfrmBuchung : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBuchung(QWidget* parent = nullptr);
    ~TfrmBuchung() override;

    // Commands of other windows, one connection point each (tests replace them); unset, the
    // command says it is not available. Group commands get the selected occupancies.
    static std::function<void(QWidget* owner, TTable* belegung)> WebBookingConfirm;
    static std::function<bool(QWidget* owner, const QList<TBelegKey>& selection)> GroupCheckIn;
    static std::function<bool(QWidget* owner, const QList<TBelegKey>& selection)> GroupCheckOut;
    static std::function<int(QWidget* owner)> SearchBuchung;             // booking number or -1
    static std::function<bool(QWidget* owner, TBelegKey& key)> GuestSearch; // the chosen guest's occupancy
    static std::function<bool(QWidget* owner, int zimmerNr, int& flags)> EditVantrioFlags;
    static std::function<void(QWidget* owner, TDateTime from, TDateTime to)> PrintPlan;

    void BuildPlan(bool full);
    void ClearPlan();
    TZeitItem* BarAtPoint(int x, int y);
    void ScrollPeriod(bool back);
    // The displayed period as the edits set it (an end not after the start becomes start + 1):
    // the stretch before what is loaded is read, then the grid repaints.
    void SetPeriod(TDateTime from, TDateTime to);
    void SetGroupMode(bool group);

    TDateTime XToDate(int x) const { return axis().XToDate(x); }
    int DateToX(TDateTime d) const { return axis().DateToX(d); }
    void LayoutBar(TZeitItem* bar, const TRect& cell) const { axis().LayoutBar(bar, cell); }
    TRect GetBarRect(const TZeitItem* bar) const { return axis().GetBarRect(bar); }

    // For the program and its tests.
    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }
    const TPlanModel& Model() const { return *m_model; }
    TZeitItem* CurrentBar() const { return m_currentBar; }
    const QList<TBelegKey>& Selection() const { return m_selection; }
    bool GroupMode() const { return m_groupMode; }
    QMenu* PopupMenu() const { return PopupMenu1; }
    TPlanGrid* Grid() const;
    // The rectangle of a bar's row cell in grid coordinates (laid out now); empty when hidden.
    TRect BarCellRect(const TZeitItem* bar) const;
    // The period of the scroll buttons' loop; tests shorten it.
    static int ScrollDelayMs;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_btnRefreshZeitLB_clicked();
    void on_btnToday_clicked();
    void on_btnDatumvon_clicked();
    void on_btnDatumbis_clicked();
    void on_sbSucheBuchung_clicked();
    void on_btnShowLeist_clicked();
    void on_BitBtn2_clicked();
    void on_pbPrint_clicked();

private:
    TZeitAchse axis() const;
    void createMenu();
    void applyRights();
    void dgZeitDrawCell(QPainter& painter, int col, int row, const TRect& cell);
    void dgZeitMouseDown(QMouseEvent* event);
    void dgZeitMouseMove(QMouseEvent* event);
    void dgZeitMouseUp(QMouseEvent* event);
    void PopupMenu1Popup();
    bool selectBar(TZeitItem* bar);
    void invalidateBar(const TZeitItem* bar);
    void invalidateGhost();
    void writePeriod();
    void bisEditExit();
    void refreshAndRebuild();
    // Another workstation may have changed the data while this window was not active:
    // read again once it is active again and nothing of it is running.
    void activationChanged(bool active);
    // False, after saying so and reloading, when the current occupancy is no longer in
    // the database (deleted or moved on another workstation).
    bool occupancyStillThere();
    void occupancyGone();
    void rebuildKeepingCurrent();
    void afterNavigator();
    bool MoveOccupancyToRoom(int newRoom, TDateTime from, TDateTime to);
    bool ConfirmPeriodChange();
    void mnuBuchungbearbClick();
    void mnuUmbuchenClick();
    void mnuGastsuchenClick();
    void mnuCheckInOutClick(bool in);
    void mnuSammelClick(bool in);
    void mnuOptionConfirmClick();
    void mnuVantrioClick();
    bool hasRight(int right) const;
    bool occupancyBilled() const;
    int rowOfBar(const TZeitItem* bar) const;

    Ui::TfrmBuchung* ui;
    std::unique_ptr<TPlanModel> m_model;
    TDateTime m_periodFrom = 0;
    TDateTime m_periodTo = 0;
    TZeitItem* m_currentBar = nullptr;
    QList<TBelegKey> m_selection;
    bool m_groupMode = false;
    TZeitItem m_ghost;
    int m_ghostRow = -1;
    bool m_mouseIsDown = false;
    bool m_dragging = false;
    bool m_pressMadeCurrent = false;
    TDragMode m_dragMode = dmNone;
    int m_downX = 0, m_downY = 0;
    int m_originRow = 1;
    int m_lastDragRow = -1;
    TDateTime m_savedVon = 0, m_savedBis = 0;
    int m_infoLeft = 0;
    bool m_infoShown = false;
    bool m_scrolling = false;
    bool m_shown = false;
    bool m_wasInactive = false;
    bool m_reloadQueued = false;

    TfrmInfo* InfoWindow; // beside the ghost while dragging; owned by the grid
    QMenu* PopupMenu1;
    QAction* mnuBuchungbearb;
    QAction* mnuLeistungen;
    QAction* mnuUmbuchen;
    QAction* mnuGastsuchen;
    QAction* N1;
    QAction* mnuCheckIn;
    QAction* mnuCheckOut;
    QAction* mnuSammelCheckIn;
    QAction* mnuSammelCheckOut;
    QAction* mnuSammelLeistung;
    QAction* N2;
    QAction* mnuOptionConfirm;
    QAction* N3;
    QAction* mnuVantrio;
};
