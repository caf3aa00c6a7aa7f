#pragma once
// The base of the master-data windows: one master table browsed read-only in a
// grid, with a search button, eight navigator buttons, the choice of the sort
// index and the record count of the rows listed. New and changed rows go through
// the modal editors, which each window names.
#include <QString>
#include <QWidget>

class QKeyEvent;
class TDataSet;
class TDataSource;
class TFormStorage;
class TTable;

namespace Ui {
class TfrmStammdat;
}

class TfrmStammdat : public QWidget {
    Q_OBJECT
public:
    ~TfrmStammdat() override;

    Ui::TfrmStammdat* ui;
    TTable* tbStamm;
    TDataSource* dsStamm;
    TFormStorage* FormStorage;   // "frmStammdat\": the five windows share one placement
    // The index list's first entry: the display name of the primary index.
    QString PrimaryIndexName;

    // Handlers of the window.
    void FormCreate();
    void FormShow();
    void FormClose();
    void cbIndexChange(int index);
    void tbStammAfterOpen(TDataSet* dataSet);
    // "Neuer Datensatz", "Datensatz bearbeiten", a double click or Enter in the grid:
    // the window's editor on the current row (or the row just inserted).
    void DBNavBtnClick();
    bool DBGrid1KeyPress(QKeyEvent* event);
    // The window's search; the found number becomes the current row, the order stays.
    void SpeedButton1Click();

protected:
    TfrmStammdat(QWidget* parent, const QString& caption, const QString& tableName);

    // The window's editor on tbStamm with owner as its owner; true when it posted.
    virtual bool RunEditor(QWidget* owner) = 0;
    // The window's search dialog: the chosen number, or -1.
    virtual int RunSearch(QWidget* owner) = 0;

    // The window that owns the editors and searches: the main window when the
    // form lives in its MDI area.
    QWidget* OwnerWindow();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_shown = false;
    bool m_filling = false;
};

// Copies the hotel's default country and payment conditions into a new customer
// or invoice-address row (empty conditions of the hotel leave the field empty).
void StammNewRecordDefaults(TDataSet* dataSet);
