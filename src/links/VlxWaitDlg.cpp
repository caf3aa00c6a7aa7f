/*
 * Supplies the exchange's wait hook: a lambda that shows a modeless TVlxWaitDlg and waits in
 * one-second steps, like the default wait, while either lock exists. The wait stops early when the
 * user presses "Abbrechen" or closes the window. m_cancelled is the only state the loop reads from
 * the dialog.
 */
#include "VlxWaitDlg.h"
#include "ui_VlxWaitDlg.h"

#include "VlxExchange.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QThread>

TVlxWaitDlg::TVlxWaitDlg(QWidget* owner)
    : QDialog(owner)
    , ui(new Ui::TVlxWaitDlg)
{
    ui->setupUi(this);
    // no system buttons: only "Abbrechen" ends the wait early
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

TVlxWaitDlg::~TVlxWaitDlg()
{
    delete ui;
}

void TVlxWaitDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as giving up, just like the button.
    m_cancelled = true;
    event->accept();
}

void TVlxWaitDlg::on_pbAbbrechen_clicked()
{
    m_cancelled = true;
    // Hiding is enough, because the waiting loop checks Cancelled and ends the dialog when it goes
    // out of scope.
    hide();
}

void InstallVlxWaitDlg()
{
    // Assigning replaces any hook installed before.
    TVlxExchange::WaitHook() = [](TVlxExchange& exchange, int seconds) {
        try {
            TVlxWaitDlg dlg(QApplication::activeWindow());
            dlg.show();
            int count = 0;
            while (count < seconds && exchange.PartnerOrOwnLockExists() && !dlg.Cancelled()) {
                QElapsedTimer second;
                second.start();
                // Checking Cancelled inside the second as well lets a click end the wait within
                // one short sleep.
                while (!second.hasExpired(1000) && !dlg.Cancelled()) {
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                    QThread::msleep(20);
                }
                ++count;
            }
            // True only when the user did not cancel and both locks went away before the time ran
            // out.
            return !dlg.Cancelled() && count < seconds;
        } catch (const std::exception&) {
            // Any standard exception during the wait counts as giving up.
            return false;
        }
    };
}
