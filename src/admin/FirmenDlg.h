#pragma once
// The hotel-data dialog: the record of "FIRMA.DB" on four pages, bound to the
// central data module's tbFirma (and tbLand for the country list).
#include <QDialog>
#include <QString>

class QPainter;
class QRect;
class TDataSource;

namespace Ui {
class TDlgFirma;
}

class TDlgFirma : public QDialog {
    Q_OBJECT
public:
    explicit TDlgFirma(QWidget* owner);
    ~TDlgFirma() override;

    TDataSource* dsFirma;
    TDataSource* dsLand;

    // Draws one item of a VAT key list: the key's text, one pixel in.
    void cbSteuerDrawItem(QPainter* painter, const QRect& rect, int index);
    void cbSteuerLogisDrawItem(QPainter* painter, const QRect& rect, int index);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_pbOk_clicked();

private:
    Ui::TDlgFirma* ui;
    void FormCreate();
    void FormShow();
    void FormClose(int result);
    void edName1Enter();
    void edName1Exit();
    void edOrtEnter();
    void edOrtExit();
    void gbCheckInOutExit();
    void FocusChanged(QWidget* old, QWidget* now);
    void UpdateLandName();
    // The print name follows its address field when it was equal to it or empty.
    void FollowPrintName(const char* field, const QString& oldValue, const char* printField);

    QString m_oldName1;
    QString m_oldOrt;
    bool m_shownOnce = false;
};
