#pragma once
// What the list windows share: a period of whole days chosen through the period dialog,
// the placement kept under the window's own storage path, the opening of the window's
// tables when it is first shown, and the print run with its empty-list message.
#include "DateTime.h"

#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class ReportJob;
class TDataSet;
class TFormStorage;

class TfrmListe : public QWidget {
    Q_OBJECT
public:
    ~TfrmListe() override;

    // The period of the list (day numbers at 00:00); today when the window is shown.
    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;
    TFormStorage* JvFormStorage1;

protected:
    TfrmListe(QWidget* parent, const QString& storagePath);

    // Opens the window's tables and reads its rows; raises on failure (reported, the
    // window stays open without rows).
    virtual void FormShow() = 0;

    // "Zeitraum ändern...": the period dialog on von/bis without times, owned by the main
    // window; on OK filtern runs and both dates are shown in their edits.
    void VerbindeZeitraum(QPushButton* button, TDateTime* von, TDateTime* bis, QLineEdit* edVon, QLineEdit* edBis,
                          std::function<void()> filtern);
    static void ZeigeDatum(QLineEdit* edit, TDateTime datum);
    // Runs open; a failure is raised again as "Tabelle konnte nicht geöffnet werden. Fehler: %s".
    static void OeffneTabellen(const std::function<void()>& open);
    // Prints list through the report type name; an empty list shows "Keine Daten vorhanden.".
    void DruckeListe(const QString& name, ReportJob& LL, TDataSet* list);
    // The variables every list report gets: the standard ones and the period.
    static void DefineVariablen(ReportJob& LL, TDateTime von, TDateTime bis);
    // Fills a sort box with the table's index names behind first (the primary order).
    static void FuelleSortierung(QComboBox* box, const QString& first, const QString& tableName);
    // The index a sort box names: "" for its first entry.
    static QString IndexDerAuswahl(const QComboBox* box);

    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};
