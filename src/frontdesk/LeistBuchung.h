#pragma once
// Booking services onto the current occupancy of DMBuchung, one service at a time:
// standard or additional, with quantity, date, unit price and guest, as one row, as
// one row per unit (optionally spread over the stay) or merged into an equal row.
#include "DateTime.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDataSource;
class TDBGrid;
class TTable;

namespace Ui {
class TdlgLeistBuchung;
}

class TdlgLeistBuchung : public QDialog {
    Q_OBJECT
public:
    explicit TdlgLeistBuchung(QWidget* owner);
    ~TdlgLeistBuchung() override;

    // True for standard services; set before showing, read afterwards.
    bool Standard = true;
    // The service date and time, clamped into the occupancy on show.
    TDateTime Datum = 0;

    // One kind's page and what was loaded for it.
    struct Seite {
        bool standard;
        TTable* leist;
        TDataSource* ds;
        TDBGrid* grid;
        QPushButton* suche;
        QLineEdit *bez, *preis, *anzahl, *summe;
        QToolButton *plus, *minus;
        QComboBox* gast;
        QCheckBox *einzeln, *aufteilen;
        int leistNr = 0; // 0: no service chosen
        double intervall = 0;
        double saisonpreis = 0, normalpreis = 0;
        bool zusammenfassen = false;
        int stkz = 0;
        bool netto = false;
        double geladenerPreis = 0;
        bool preisGeaendert = false;
        int anzahlWert = 0;
        double summeWert = 0;
    };

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    Seite& aktiv() { return Standard ? m_std : m_zus; }
    void setupSeite(Seite& s);
    void starteZeile(Seite& s);
    void waehleLeistung(Seite& s, int nummer);
    void setAnzahl(Seite& s, int anzahl);
    void preisVerlassen(Seite& s);
    void aktualisiereSumme(Seite& s);
    double total(const Seite& s) const;
    void updateOk();
    void zeigeArt(bool standard);
    bool datumVerlassen();
    void buchen();
    void fillInfo();

    Ui::TdlgLeistBuchung* ui;
    Seite m_std{}, m_zus{};
    int m_buchNr = 0, m_kndNr = 0, m_zimmerNr = 0;
    TDateTime m_von = 0, m_bis = 0;
    bool m_laden = false;
};

// Books services onto the occupancy DMBuchung stands on; standard tells and returns the kind
// shown. A booking billed by a final invoice gets a message instead of the dialog.
void ShowLeistBuchung(QWidget* owner, bool& standard, TDateTime datum);

extern const QString SEndabrechnungErstellt;
