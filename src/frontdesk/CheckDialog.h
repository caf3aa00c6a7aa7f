#pragma once
// What the check-in and check-out dialogs share: the booking's occupancies and the guests
// of the selected one, the room and guest buttons, the booking row kept in edit while the
// dialog is open and posted with the flags when it closes.
#include "CheckInOut.h"
#include "DateTime.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TDataSource;
class TDBGrid;
class TKQDBBitBtn;
class TTable;

class TCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCheckDialog(QWidget* owner);

    // The booking (in edit) and the room the dialog was opened for.
    TTable* Buchung = nullptr;
    int ZimmerNr = 0;
    TTable* tbBelegung;
    TDataSource* dsBelegung;
    TTable* tbWohnt;
    TDataSource* dsWohnt;

    void SetBuchung(TTable* buchung) { Buchung = buchung; }
    // Whether the dialog stored something that the booking's flag follows.
    bool Geaendert() const { return m_geaendert; }

    // Asks for the date d (as "ddddd"), keeping its time of day; false when cancelled.
    bool ConfirmDate(TDateTime& d, const QString& caption, const QString& prompt);

protected:
    struct Controls {
        QLabel *nummer, *reservDatum, *kndNr, *anzahlung, *kundenname;
        TDBGrid *grdBelegung, *grdWohnt;
        QPushButton *pbZimmer, *pbGast, *pbSchliessen;
        TKQDBBitBtn *gastNeu, *gastEdit, *gastDel;
    };
    void setup(const Controls& c, const QString& belegungMaroon);
    void showEvent(QShowEvent* event) override;
    TCheckTables tables() const;

    // The room check-in or check-out and the guest's; the flag update with guest level.
    virtual void zimmerButton() = 0;
    virtual void gastButton() = 0;
    virtual bool updateFlags(bool guestLevel) = 0;
    // Whether the room button is offered for the selected occupancy.
    virtual bool zimmerOffen() const = 0;
    // After the tables are open and positioned; false closes the dialog as cancelled.
    virtual bool pruefeVorher() { return true; }
    // A guest row about to be posted.
    virtual void gastVorPost(TDataSet* wohnt);

    // Runs a step that stores rows: marks the dialog changed, shows errors and the
    // telephone warning.
    void schritt(const std::function<bool()>& step);

    Controls m_c{};

private:
    void belegungChanged();
    bool m_geaendert = false;
    QString m_belegungMaroon;
};

// Shows the dialog for the booking's current row: the booking in edit until it is posted;
// true when closed with "Schließen". The close box posts the booking's flags too.
bool ShowCheckDialog(TCheckDialog* dialog, TTable* buchung, int zimmerNr);
