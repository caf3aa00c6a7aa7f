/*
 * Holds the shared behaviour of the master-data search dialogs. SetUpSearch stores the table, grid
 * and items, then wires the radio buttons, the search and accepting buttons and the grid's double
 * click. Switching items enables only the chosen edit. Search moves the table to a row using the
 * checked item. Choose stores that row's number in Result and accepts the dialog.
 */
#include "SuchDialog.h"

#include "DBGrid.h"
#include "DialogButtons.h"
#include "DBTables.h"
#include "SysUtils.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void TSuchDialog::SetUpSearch(TTable* table, TDBGrid* grid, const QList<Item>& items, QPushButton* search,
                              QPushButton* ok, QPushButton* cancel, bool gridFocusAfterSearch)
{
    m_table = table;
    m_grid = grid;
    m_items = items;
    m_gridFocusAfterSearch = gridFocusAfterSearch;
    grid->SetReadOnly(true);
    grid->SetRowSelect(true);
    for (const Item& i : items)
        connect(i.item, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                EnableItem();
        });
    connect(search, &QPushButton::clicked, this, &TSuchDialog::Search);
    connect(ok, &QPushButton::clicked, this, &TSuchDialog::Choose);
    connect(grid, &TDBGrid::dblClick, this, &TSuchDialog::Choose);
    // Enter in a field searches, elsewhere it takes the row; Esc cancels.
    SetDialogButtons(this, ok, cancel);
    QList<QLineEdit*> edits;
    for (const Item& i : items)
        edits << i.edit;
    SearchOnEnter(edits, search);
}

void TSuchDialog::EnableItem()
{
    for (const Item& i : std::as_const(m_items)) {
        i.edit->setEnabled(i.item->isChecked());
        if (i.item->isChecked())
            i.edit->setFocus();
    }
}

void TSuchDialog::Search()
{
    // Only the first checked item searches, and its index stays set on the table afterwards.
    for (const Item& i : std::as_const(m_items)) {
        if (!i.item->isChecked())
            continue;
        m_table->SetIndexName(i.index);
        if (i.index.isEmpty())
            m_table->FindKey({StrToInt(i.edit->text())});  // a missing number leaves the row where it was
        else
            m_table->FindNearest({i.edit->text()});
        break;
    }
    if (m_gridFocusAfterSearch)
        m_grid->setFocus();
}

void TSuchDialog::Choose()
{
    // On an empty table Result is -1 rather than a field read.
    Result = m_table->RecordCount() == 0 ? -1 : m_table->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    accept();
}
