/*
 * Fills a two-column tree view from a report list and reads the chosen entry back, and shows the
 * list's load warnings. Each item stores its TReportInfo pointer in column 0's user role, and
 * SelectedReport hands that pointer back, so the view is only valid while the list keeps those
 * entries and must be refilled after the list changes.
 */
#include "ReportListView.h"

#include "Dialogs.h"
#include "ReportDescriptions.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QTreeWidget>

// Lets QVariant carry the raw entry pointer stored and read below.
Q_DECLARE_METATYPE(TReportInfo*)

void FillReportView(QTreeWidget* view, TReportList& list, bool selectStandard)
{
    // Run first so greying shows the current state of the report files.
    list.CheckFiles();
    view->clear();
    QTreeWidgetItem* select = nullptr;
    for (TReportInfo* info : std::as_const(list.Reports)) {
        auto* item = new QTreeWidgetItem(view, {info->Name, info == list.StandardReport ? QStringLiteral("Ja") : QString()});
        item->setData(0, Qt::UserRole, QVariant::fromValue(info));
        if (!info->FileOK)
            for (int c = 0; c < 2; ++c)
                item->setForeground(c, QColor(Qt::gray));
        if (selectStandard && info == list.StandardReport)
            select = item;
    }
    // With no standard, or selectStandard false, the first item is selected; an empty list selects
    // nothing.
    if (!select && view->topLevelItemCount() > 0)
        select = view->topLevelItem(0);
    if (select)
        view->setCurrentItem(select);
    // Column 1 shrinks to fit "Ja" and column 0 takes the remaining width.
    view->resizeColumnToContents(1);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

TReportInfo* SelectedReport(const QTreeWidget* view)
{
    const QList<QTreeWidgetItem*> items = view->selectedItems();
    // With several items selected, only the first counts.
    return items.isEmpty() ? nullptr : items.first()->data(0, Qt::UserRole).value<TReportInfo*>();
}

void ShowSkippedDescriptions(const TReportList& list)
{
    for (const QString& skipped : list.Skipped)
        MessageDlg(skipped + QStringLiteral("\rSie wird übergangen."), mtWarning, mbOK);
}

void ShowMissingTemplates(const TReportList& list)
{
    if (!list.TemplatesMissing())
        return;
    MessageDlg(QStringLiteral("Es wurden keine mitgelieferten Reportvorlagen gefunden (gesucht in \"%1\"). "
                              "Bitte installieren Sie das Programm neu.")
                   .arg(QDir::toNativeSeparators(QDir::cleanPath(list.TemplatesDir))),
               mtError, mbOK);
}

QWidget* MainWindowOwner()
{
    // Returns the first top-level QMainWindow found.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}
