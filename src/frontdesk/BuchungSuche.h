#pragma once
// Finding a booking by its number or its customer's, optionally only bookings in one state.
#include <QDialog>

class TDataSource;
class TTable;

namespace Ui {
class TdlgBuchungSuche;
}

class TdlgBuchungSuche : public QDialog {
    Q_OBJECT
public:
    explicit TdlgBuchungSuche(QWidget* owner);
    ~TdlgBuchungSuche() override;

    TTable* tbBuchung;
    TDataSource* dsBuchung;
    // The chosen booking, -1 while none, and its customer.
    int BuchNr = -1;
    int KndNr = 0;

    // "Buchungen beachten": 0 every booking, 1 not arrived, 2 arrived, 3 departed, 4 not billed.
    void SetFilterArt(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sucheNachChanged();
    void suchen();
    void uebernehmen();

    Ui::TdlgBuchungSuche* ui;
    int m_filterArt = 0;
};

// Shows the booking search; the chosen booking's number, or -1. kndNr receives its customer
// (0 when nothing was chosen).
int SearchBuchung(QWidget* owner, int& kndNr);
