#pragma once
// What the master-data searches share: a table shown read-only in a grid, items
// (a radio button with its edit) that each search one way, and the chosen "Nummer".
#include <QDialog>
#include <QList>
#include <QString>

#include "FormRoutines.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGrid;
class TTable;

class TSuchDialog : public QDialog {
    Q_OBJECT
public:
    // The chosen number; -1 until the accepting button or a double click on a row.
    int Result = -1;

protected:
    struct Item {
        QRadioButton* item;
        QLineEdit* edit;
        QString index;  // searched nearest in this index; empty: the number, by key
    };
    explicit TSuchDialog(QWidget* owner) : QDialog(owner) {}

    // Connects the items, the search and accepting buttons and the grid's double click.
    void SetUpSearch(TTable* table, TDBGrid* grid, const QList<Item>& items, QPushButton* search, QPushButton* ok,
                     QPushButton* cancel, bool gridFocusAfterSearch);
    void EnableItem();

private:
    void Search();
    void Choose();
    TTable* m_table = nullptr;
    TDBGrid* m_grid = nullptr;
    QList<Item> m_items;
    bool m_gridFocusAfterSearch = false;
};

// Runs a search dialog modally; the chosen "Nummer", or -1 when cancelled or the table is empty.
template <class T>
int RunSearch(QWidget* owner)
{
    int result = -1;
    ShowModalForm(owner, [&result](QWidget* parent) -> QDialog* {
        auto* dialog = new T(parent);
        try {
            dialog->OpenTable();
        } catch (...) {
            delete dialog;
            throw;
        }
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result] { result = dialog->Result; });
        return dialog;
    });
    return result;
}
