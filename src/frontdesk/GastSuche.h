#pragma once
// Finding the guests staying in the house on a day by the beginning of their surname: to
// pick an occupancy, or to browse and open a guest's booking.
#include "DateTime.h"

#include <QDialog>

class TDataSource;
class TQuery;

namespace Ui {
class TdlgGastSuche;
}

class TdlgGastSuche : public QDialog {
    Q_OBJECT
public:
    TdlgGastSuche(QWidget* owner, bool selectMode);
    ~TdlgGastSuche() override;

    TQuery* quGastSuche;
    TDataSource* dsGastSuche;
    bool SelectMode;
    TDateTime SuchDatum = 0;
    // The chosen guest's occupancy (select mode).
    int BuchNr = 0;
    int KndNr = 0;
    int ZimmerNr = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sucheStarten();
    void datumVerlassen();
    bool datumLesen();  // SuchDatum from the field, or the message and false
    void updateOk();

    Ui::TdlgGastSuche* ui;
};

// Shows the guest search; true when closed with "Ok" (in browse mode "Schließen"). In select
// mode the numbers receive the chosen guest's booking, customer and room, else 0 each.
bool ShowGuestSearch(QWidget* owner, int& buchNr, int& kndNr, int& zimmerNr, bool selectMode);
