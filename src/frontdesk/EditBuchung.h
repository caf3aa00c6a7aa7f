#pragma once
// The booking dialog: the current booking of the booking module in three pages, the
// customer, the reserved rooms and the guests of each room.
#include "BuchungDaten.h"

#include <QDialog>
#include <QSet>

class TDataSource;
class TTable;

namespace Ui {
class TdlgEditBuchung;
}

class TdlgEditBuchung : public QDialog {
    Q_OBJECT
public:
    explicit TdlgEditBuchung(QWidget* owner);
    ~TdlgEditBuchung() override;

    bool IsNew = false;
    int OldKndNr = 0;
    QSet<QString> InitialRooms; // rooms of the booking when the dialog was shown
    TReservierungsOptionen Optionen;

    TTable* tbKunde;
    TDataSource* dsKunde;
    TTable* tbStdLeist;

    // Takes the customer number typed or chosen, or restores the accepted one.
    void KundeChanged();
    void BookAutoLeistungen();
    void UpdateKundenStatistik();
    void UpdatePersonCount();
    // Whether "Sofort-Check-In" and "Buchung drucken" are checked.
    bool SofortCheckIn() const;
    bool BuchungDrucken() const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_btnBack_clicked();
    void on_btnContinue_clicked();
    void on_btnNeuerKunde_clicked();
    void on_btnKundeSuchen_clicked();
    void on_btnKundeBearbeiten_clicked();
    void on_btnZimmerReservieren_clicked();
    void on_btnBelegungszeiten_clicked();
    void on_btnGastHinzufuegen_clicked();
    void on_btnGastBearbeiten_clicked();
    void on_btnGastEntfernen_clicked();
    void on_btnKundeAlsGast_clicked();
    void on_PageControl_currentChanged(int index);

private:
    void FormShow();
    void UpdateKundeControls();
    void UpdateZimmerControls();
    void KundeAlsGast();
    void takeKunde(int nummer);
    void selectPage(int step);
    void afterReservierungLoeschen();
    Ui::TdlgEditBuchung* ui;
    bool m_shown = false;
    QSet<int> m_kundeAlsGastZimmer; // rooms the customer was entered into as a guest
    QString m_geloescht;            // the room "Reservierung löschen" is deleting
};

// Shows the dialog on the current row of DMBuchung->tbBuchung (positioned, or a new
// row being inserted); true when it ended with "Weiter >" on the last page.
bool EditBuchung(QWidget* Owner);

// New bookings one after another while the user wants more.
void NewBuchungen(QWidget* MainForm);
