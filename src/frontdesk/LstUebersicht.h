#pragma once
// The services booked onto the rooms of one booking, billed and unbilled: another room
// can be picked, further services booked and unbilled rows cancelled.
#include <QDialog>

class QPushButton;
class TDataSource;
class TDBGrid;
class TTable;

namespace Ui {
class TdlgLstUebersicht;
}

class TdlgLstUebersicht : public QDialog {
    Q_OBJECT
public:
    explicit TdlgLstUebersicht(QWidget* owner);
    ~TdlgLstUebersicht() override;

    // The occupancy the dialog is opened for.
    int BuchNr = 0;
    int KndNr = 0;
    int ZimmerNr = 0;

    TTable* tbLstStd;
    TDataSource* dsLstStd;
    TTable* tbLstZus;
    TDataSource* dsLstZus;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateStorno();
    void stornieren(bool standard);
    void buchen();
    void refresh();
    bool darf() const;

    Ui::TdlgLstUebersicht* ui;
    bool m_offen = false;
};

// Imports the pending call charges, then shows the services of the booking's rooms with the
// occupancy (buchNr, kndNr, zimmerNr) selected; the dialog's modal result.
int ShowLstUebersicht(QWidget* owner, int buchNr, int kndNr, int zimmerNr);
