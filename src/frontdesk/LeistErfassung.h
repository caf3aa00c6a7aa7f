#pragma once
// Services booked by room and moment: the room's occupancy at that moment becomes the
// current booking and occupancy, and the service booking or the overview opens on it.
#include "DateTime.h"

#include <QDialog>

namespace Ui {
class TdlgLeistErfassung;
}

class TdlgLeistErfassung : public QDialog {
    Q_OBJECT
public:
    explicit TdlgLeistErfassung(QWidget* owner);
    ~TdlgLeistErfassung() override;

    int ZimmerNr = 0;
    TDateTime Zeitpunkt = 0;
    int BuchNr = 0;
    int KndNr = 0;

    // Reads the moment from the date and time edits; false (after the conversion error)
    // when either does not read.
    bool CheckZeitpunkt();
    // Reads the room number and shows the room's name; false when it is no number (after
    // the conversion error) or no room.
    bool CheckZimmer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Finds the occupancy and positions DMBuchung on it; false after telling why not.
    bool findeBelegung();
    void zeigeZeitpunkt();

    Ui::TdlgLeistErfassung* ui;
};
