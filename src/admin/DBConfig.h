#pragma once
class QWidget;
// The directory dialog; true when confirmed. withReports shows the report folder page too.
bool ShowDBConfig(QWidget* owner, bool withReports);
