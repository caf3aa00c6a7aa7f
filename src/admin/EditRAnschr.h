#pragma once
// The invoice-address editor: one row of "RANSCHR.DB" as a firm (three name
// lines) or a person (name, first name, addition), on the table the caller passes.
#include <QDialog>

class TDataSource;
class TTable;

namespace Ui {
class TdlgEditRAnschr;
}

class TdlgEditRAnschr : public QDialog {
    Q_OBJECT
public:
    // customers may be null; a new address copies the customer's address from it.
    TdlgEditRAnschr(QWidget* owner, TTable* addresses, TTable* customers);
    ~TdlgEditRAnschr() override;

    // Shows the address as a firm or a person and writes the type into
    // "AnschriftenTyp"; nothing happens when it is that type already.
    void SetAdrTyp(bool Firma);
    bool Firma() const { return m_firma; }

    Ui::TdlgEditRAnschr* ui;
    TDataSource* dsRAnschr;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbOk_clicked();
    void on_pbMail_clicked();
    void on_rbFirma_clicked();
    void on_rbPerson_clicked();

private:
    void FormShow();
    void UpdateLandName();
    TTable* m_addresses;
    TTable* m_customers;
    bool m_firma = true;      // the dialog starts as a firm
    bool m_shown = false;
};

// Edits the current row of addresses, or the row being inserted; customers may
// be null. True when the row was posted, false when the edit was cancelled.
bool EditRAnschr(QWidget* Owner, TTable* AddressTable, TTable* CustomerTable);
