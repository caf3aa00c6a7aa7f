#pragma once
// The list of reports as the chooser and the template picker show it: the name and
// "Ja" for the standard, greyed where the report file cannot be opened.
class QTreeWidget;
class QWidget;
class TReportInfo;
class TReportList;

// Refills the view from the list (checking the files first); selects the standard
// report when selectStandard, else the first item.
void FillReportView(QTreeWidget* view, TReportList& list, bool selectStandard);
// The entry of the selected item, or null.
TReportInfo* SelectedReport(const QTreeWidget* view);
// Tells the user which description files were skipped as malformed.
void ShowSkippedDescriptions(const TReportList& list);
// Tells the user, naming the folder looked in, when the shipped templates are missing.
void ShowMissingTemplates(const TReportList& list);
// The program's main window, owner of the print dialogs (null where there is none).
QWidget* MainWindowOwner();
