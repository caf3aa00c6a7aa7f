#pragma once
// The invoice editor: creates a new invoice for a booking (number, rate snapshot,
// payment defaults, address, positions, totals) or opens an existing one, lets the
// address, payment, conditions, date, deposit, remark and positions be edited, prints,
// and on closing saves the invoice or withdraws a new one.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class TTable;
class TdlgGetAbrechLst;
namespace Ui { class TdlgEditRechnung; }

class TdlgEditRechnung : public QDialog {
    Q_OBJECT
public:
    explicit TdlgEditRechnung(QWidget* owner);
    ~TdlgEditRechnung() override;

    int FRechNr = 0;
    int FRechArt = 0;
    int FBuchNr = 0;
    int FKndNr = 0;
    int FZimmerNr = 0;
    int FPersonNr = 0;
    bool FIsNew = false;
    bool FCloseBlocked = false;
    QPointer<TdlgGetAbrechLst> FAbrechLst;

    void UpdatePosButtons();
    // The picker's services, handed over by their "Nummer".
    void WMAddStdLeistung(int nummer);
    void WMAddZusLeistung(int nummer);
    bool AskForPayment();
    void SetAdrTyp(bool firma);

    // Where the invoice is printed; unset, the print data module's own print runs.
    static std::function<void(int nummer)>& PrintRechnungFunction();
    // Where a booking is searched ("Buchung suchen" and the like); -1 for none.
    static std::function<int(QWidget*)>& SearchBuchungFunction();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_btnDatum_clicked();
    void on_pbRAnschr_clicked();
    void on_rbPerson_clicked();
    void on_rbFirma_clicked();
    void on_pbMwStB_clicked();
    void on_pbMwStN_clicked();
    void on_pbSaldoB_clicked();
    void on_pbSaldoN_clicked();
    void on_pbOK_clicked();
    void on_pbDrucken_clicked();
    void on_pbAbbrechen_clicked();
    void on_pcRechnung_currentChanged(int index);
    void on_rbAlle_clicked();
    void on_rbStandard_clicked();
    void on_rbZusatz_clicked();
    void on_pbPosEdit_clicked();
    void on_pbPosNeu_clicked();
    void on_pbPosDel_clicked();
    void on_pbPosAdd_clicked();
    void on_grdPositionen_doubleClicked();

private:
    void bindControls();
    bool FormShow();
    // false when the invoice was not made (the reason shown)
    bool CreateNewRechnung();
    void InitExistingRechnung();
    void AddressFromKunde();
    void AddressFromGast();
    void AddressFromRAnschr(TTable* anschr);
    void ApplyFirmaDefaults();
    void ZahlungsartClicked();
    void setFilter(int posArt);
    // The closing steps; false when the dialog stays open.
    bool FormClose(bool ok);

    std::unique_ptr<Ui::TdlgEditRechnung> ui;
    TTable* tbRAnschr;
    bool m_closing = false;
    bool m_closed = false;
    bool m_gedruckt = false;
    bool m_buchungAbgerechnet = false; // the new final invoice marked its booking billed
};

// The whole "Rechnung erstellen": booking and kind chosen, then the editor on a new invoice.
void CreateRechnung(QWidget* owner);
void EditNewRechnung(QWidget* owner, int kind, int buchNr, int kndNr, int zimmerNr, int personNr);
void EditRechnung(QWidget* owner, int kind, int nummer);
