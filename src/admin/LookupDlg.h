#pragma once
// The five code-table dialogs: one editable grid over a shared table of DM
// with insert, delete, post and close. The editors' choice lists read the
// same table objects, so a change is offered there at once.
#include <QDialog>
#include <QString>

class TDataSource;
class TTable;
class QWidget;

namespace Ui {
class TDlgLookup;
}

class TDlgLookup : public QDialog {
    Q_OBJECT
public:
    ~TDlgLookup() override;

    Ui::TDlgLookup* ui;
    TDataSource* dsLookup;

    TTable* Table() const { return m_table; }

public slots:
    // Closing posts a modified pending row and drops an untouched one; a refused
    // post is reported and keeps the dialog open for correction.
    void done(int result) override;

protected:
    // nameField: the field shown after "Kuerzel"; its title is nameTitle, or the
    // field's own name when empty.
    TDlgLookup(QWidget* owner, TTable* table, const QString& caption, const QString& nameField,
               const QString& nameTitle);

private slots:
    void on_pbInsert_clicked();
    void on_pbClose_clicked();

private:
    bool finishPendingRow();
    TTable* m_table;
};

class TDlgLand : public TDlgLookup {
    Q_OBJECT
public:
    explicit TDlgLand(QWidget* owner);
};

class TDlgAnreden : public TDlgLookup {
    Q_OBJECT
public:
    explicit TDlgAnreden(QWidget* owner);
};

class TdlgZimmTyp : public TDlgLookup {
    Q_OBJECT
public:
    explicit TdlgZimmTyp(QWidget* owner);
};

class TDlgLeistTyp : public TDlgLookup {
    Q_OBJECT
public:
    explicit TDlgLeistTyp(QWidget* owner);
};

class TDlgKredBank : public TDlgLookup {
    Q_OBJECT
public:
    explicit TDlgKredBank(QWidget* owner);
};
