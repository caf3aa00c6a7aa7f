#pragma once
// An online reservation waiting as an option: the guest's name and mail address, the
// room and period; confirming clears the option, rejecting may delete the occupancy,
// and either prepares a mail to the guest in the mail client.
#include <QDialog>

class TTable;

namespace Ui {
class TDlgQuorvelConfirm;
}

class TDlgQuorvelConfirm : public QDialog {
    Q_OBJECT
public:
    explicit TDlgQuorvelConfirm(QWidget* owner);
    ~TDlgQuorvelConfirm() override;

    // The occupancy (positioned); its guests are those of DMBuchung's guest table.
    TTable* Belegung = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbGast_clicked();
    void on_pbBuchung_clicked();
    void on_pbConfirm_clicked();
    void on_pbReject_clicked();

private:
    void zeigeGast();
    void sendeMail(const QString& subject);

    Ui::TDlgQuorvelConfirm* ui;
};

// "mailto:" + the encoded address + "?Subject=" + UrlEncode(subject) + "&Body=" + UrlEncode(body);
// the address is encoded on its own, so that a "?" or "&" typed in it cannot add fields.
QString WebBuchungMail(const QString& address, const QString& subject, const QString& body);

// Shows the dialog on the current occupancy of belegung; needs the right to edit bookings.
void ShowWebBookingConfirm(QWidget* owner, TTable* belegung);
