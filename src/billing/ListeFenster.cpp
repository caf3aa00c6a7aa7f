/*
 * The base of the list windows. On the first show it moves the placement storage onto the MDI
 * frame when there is one, sets the period to today and calls the subclass's FormShow, reporting
 * any exception it raises. Its helpers tie a period button to two date edits and a filter
 * callback, fill and read sort boxes, turn table-opening failures into a database error, print a
 * list and define the period variables for reports.
 */
#include "ListeFenster.h"

#include "ConfigStatus.h"
#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "DruckManager.h"
#include "FormStorage.h"
#include "GetZeitraumDlg.h"
#include "ListenData.h"
#include "ReportBinding.h"
#include "ReportJob.h"
#include "SysUtils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

TfrmListe::TfrmListe(QWidget* parent, const QString& storagePath)
    : QWidget(parent), JvFormStorage1(new TFormStorage(this, storagePath))
{
    JvFormStorage1->setObjectName(QStringLiteral("JvFormStorage1"));
}

TfrmListe::~TfrmListe() = default;

void TfrmListe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show does this work; later shows keep the period and the rows.
    if (m_shown)
        return;
    m_shown = true;
    // The placement is that of the frame the window lives in, the MDI sub-window when there is one.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // The storage is re-created on the frame under the same path, then made a child of this
        // window so it is deleted with it.
        const QString path = JvFormStorage1->AppStoragePath;
        delete JvFormStorage1;
        JvFormStorage1 = new TFormStorage(frame, path);
        JvFormStorage1->setParent(this);
        JvFormStorage1->setObjectName(QStringLiteral("JvFormStorage1"));
        // The frame only grows: expandedTo keeps the frame's size wherever it is already larger
        // than the size hint.
        frame->resize(frame->size().expandedTo(sizeHint()));
    }
    if (CfgStatus)
        CfgStatus->AttachFormStorage(this, JvFormStorage1);
    // Set before FormShow so that FormShow reads today's period.
    DatumVon = DatumBis = Date();
    try {
        FormShow();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TfrmListe::VerbindeZeitraum(QPushButton* button, TDateTime* von, TDateTime* bis, QLineEdit* edVon, QLineEdit* edBis,
                                 std::function<void()> filtern)
{
    // The dates and edits are captured as pointers, so they must live as long as the connection.
    connect(button, &QPushButton::clicked, this, [=, this] {
        if (!SelectZeitraum(window(), *von, *bis, false))
            return;
        filtern();
        ZeigeDatum(edVon, *von);
        ZeigeDatum(edBis, *bis);
    });
}

void TfrmListe::ZeigeDatum(QLineEdit* edit, TDateTime datum)
{
    edit->setText(FormatDateTime(QStringLiteral("ddddd"), datum));
}

void TfrmListe::OeffneTabellen(const std::function<void()>& open)
{
    try {
        open();
    } catch (const std::exception& e) {
        // Any standard exception becomes EDatabaseError with its text inserted; a failure text "X"
        // gives a message ending in "Fehler: X".
        throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {ExceptionText(e)}));
    }
}

void TfrmListe::DruckeListe(const QString& name, ReportJob& LL, TDataSet* list)
{
    try {
        // A false result means nothing was printed for lack of rows. Other failures are reported
        // here instead of propagating.
        if (!::DruckeListe(name, LL, list))
            MessageDlg(QStringLiteral("Keine Daten vorhanden."), mtInformation, mbOK);
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TfrmListe::DefineVariablen(ReportJob& LL, TDateTime von, TDateTime bis)
{
    // The standard variables are added only when the print module exists; the period is always
    // defined.
    if (DMDruck)
        DMDruck->DefineStandardVariables(LL);
    LLDefineVarDate(LL, QStringLiteral("Parameter.DatumVon"), von);
    LLDefineVarDate(LL, QStringLiteral("Parameter.DatumBis"), bis);
}

void TfrmListe::FuelleSortierung(QComboBox* box, const QString& first, const QString& tableName)
{
    const QSignalBlocker block(box);
    box->clear();
    if (!first.isEmpty())
        box->addItem(first);
    box->addItems(ListenIndexNamen(tableName));
    box->setCurrentIndex(0);
}

QString TfrmListe::IndexDerAuswahl(const QComboBox* box)
{
    // Index 0 (the primary entry) and -1 (no selection) both give an empty name.
    return box->currentIndex() <= 0 ? QString() : box->currentText();
}
