#pragma once
// Whether a list shows all its columns at once with whole titles.
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableView>

namespace testing_support {

// The columns of view whose title is cut or that lie (partly) outside its viewport, as
// "title: width/needed" or "title: ends at x of y"; empty when every column shows whole.
inline QString ColumnsCut(const QTableView* view)
{
    const QHeaderView* header = view->horizontalHeader();
    const QAbstractItemModel* model = view->model();
    QStringList cut;
    int right = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        const int width = header->sectionSize(c);
        if (width < header->sectionSizeHint(c))
            cut << QStringLiteral("%1: %2/%3").arg(title).arg(width).arg(header->sectionSizeHint(c));
        right = header->sectionPosition(c) + width;
        if (right > view->viewport()->width())
            cut << QStringLiteral("%1: ends at %2 of %3").arg(title).arg(right).arg(view->viewport()->width());
    }
    return cut.join(QStringLiteral(", "));
}

} // namespace testing_support
