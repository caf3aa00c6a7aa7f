#pragma once
// Grids of the booking dialogs with columns as wide as their contents in characters, and
// the grid wide enough to show them all, so that a dialog sized to its layout opens with
// every date and flag readable and keeps its size when a table is opened again.
#include "DBGrid.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

// A column of chars digits' width, never narrower than its (bold) title.
inline TDBGridColumn GridColumn(const TDBGrid* grid, const QString& field, const QString& title, int chars)
{
    TDBGridColumn column = TDBGridColumn::Of(field, title);
    QFont bold = grid->font();
    bold.setBold(true);
    column.Width = std::max(chars * grid->fontMetrics().horizontalAdvance(QLatin1Char('0')),
                            QFontMetrics(bold).horizontalAdvance(title)) +
                   12;
    return column;
}

inline void FitGridToColumns(TDBGrid* grid, int rows = 0)
{
    int width = 0;
    for (const TDBGridColumn& column : grid->Columns())
        width += column.Width;
    grid->setMinimumWidth(width + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width());
    if (rows > 0)
        grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth() +
                               rows * grid->verticalHeader()->defaultSectionSize());
}
