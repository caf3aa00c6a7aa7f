#pragma once
// The rate editor of "Mwsttab.DB": the rows of one VAT key, newest last; a new
// rate is a new row, never a change of the old one.
#include <QDialog>
#include <QString>

class TDataSource;
class TFormStorage;
class TTable;
class QWidget;

namespace Ui {
class TDlgMwst;
}

class TDlgMwst : public QDialog {
    Q_OBJECT
public:
    explicit TDlgMwst(QWidget* owner);
    ~TDlgMwst() override;

    QString DatabaseName;
    TTable* tbMwst;
    TDataSource* dsMwst;
    TFormStorage* FormStorage;

    // The key whose rows are shown.
    int SelectedKey() const;

public slots:
    // Leaving the dialog cancels an edit or insert that was not saved.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cbStKz_currentIndexChanged(int index);
    void on_pbNeu_clicked();
    void on_pbSpeichern_clicked();
    void on_pbLoeschen_clicked();
    void on_pbClose_clicked();

private:
    Ui::TDlgMwst* ui;
    void openTable();
    void selectKey(int key);
    void updateButtons();
    bool m_opened = false;
};

// Shows the rate editor modally on databaseName.
void ShowMwstDialog(QWidget* owner, const QString& databaseName);
