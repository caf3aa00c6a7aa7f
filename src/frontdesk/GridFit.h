#pragma once
// A grid of a dialog wide enough to show all of its columns, so that a dialog sized to its
// layout opens with every date and flag readable.
#include "DBGrid.h"

#include <QHeaderView>
#include <QScrollBar>

inline void FitGridToColumns(TDBGrid* grid, int rows = 0)
{
    grid->setMinimumWidth(grid->horizontalHeader()->length() + 2 * grid->frameWidth() +
                          grid->verticalScrollBar()->sizeHint().width());
    if (rows > 0)
        grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth() +
                               rows * grid->verticalHeader()->defaultSectionSize());
}
