#pragma once
// Reserving rooms for a booking: the rooms of a category that are active and free
// for the whole period are listed, and each one reserved becomes an occupancy row.
#include "DateTime.h"
#include "ZimmerFrei.h"

#include <QDialog>
#include <QSet>

class TDataSource;
class TQuery;
class TTable;

namespace Ui {
class TdlgZimmerReserv;
}

class TdlgZimmerReserv : public QDialog {
    Q_OBJECT
public:
    explicit TdlgZimmerReserv(QWidget* owner);
    ~TdlgZimmerReserv() override;

    // The occupancy table in insert state with "Buch-Nr." and "Knd-Nr." filled.
    void SetBelegung(TTable* belegung);

    TTable* Belegung = nullptr;
    TDataSource* dsBelegung;
    TQuery* quFreieZimmer;
    TDataSource* dsFreieZimmer;
    // The period of the last check, which the list and the reservation use.
    TDateTime Von = 0;
    TDateTime Bis = 0;

    // Takes the row's period; an end not after the start becomes the next day at the
    // end's time of day, with a beep.
    void CheckZeitraum();
    // Reserves the room selected in the list; false when it was taken meanwhile or the
    // booking already holds it.
    bool ReserveZimmer();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbAnzeigen_clicked();
    void on_pbReservieren_clicked();
    void on_grdZimmer_dblClick();
    void on_btnVon_clicked();
    void on_btnBis_clicked();

private:
    void listZimmer();
    void pickDate(const QString& fieldName, const QString& caption);
    // The rooms the booking of the row holds already (one occupancy per room and booking).
    QSet<int> gehalteneZimmer() const;
    Ui::TdlgZimmerReserv* ui;
    TFreieZimmerFilter m_filter;
    QSet<int> m_gehalten;
};

// Shows the dialog on the occupancy table, which the caller has put into insert state
// with "Buch-Nr." and "Knd-Nr." filled; every room reserved is posted into it, the row
// left over is cancelled.
void ShowZimmerReserv(QWidget* owner, TTable* belegung);
