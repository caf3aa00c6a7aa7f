/*
 * Drives the company-settings dialog TDlgFirma with keyboard and mouse as a user would, then reads
 * the outcome back from the FIRMA table and from HotelSettings. The fixture builds a fresh dialog
 * in show(). focus() and moveFocus() first bring up the tab page holding a control, and type()
 * replaces an edit's text through key events. stored() reads what was actually written to the
 * table, and seedFirma() lets a test supply its own FIRMA row through the callback given to
 * openDM. Looping tests reset m_dlg before opening a new data module, and TearDown destroys the
 * dialog before the base fixture's own teardown.
 */
#include "FirmaFixture.h"

#include "Controls.h"
#include "DBCtrls.h"
#include "FirmenDlg.h"
#include "Mwst.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using testing_support::ScriptedMessages;

class FirmenDlgTest : public FirmaFixture {
public:
    void SetUp() override
    {
        FirmaFixture::SetUp();
    }
    void TearDown() override
    {
        // The dialog goes first, while everything the base fixture set up still exists.
        m_dlg.reset();
        FirmaFixture::TearDown();
    }

    // Replacing m_dlg destroys any earlier dialog. A failed activation only records a failure; the
    // pointer is returned all the same.
    TDlgFirma* show()
    {
        m_dlg = std::make_unique<TDlgFirma>(nullptr);
        m_dlg->show();
        m_dlg->activateWindow();
        // Qt reports hasFocus() only for widgets in the active window, so every later focus check
        // depends on this wait succeeding.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        return m_dlg.get();
    }

    // Focuses a control, on its page.
    void focus(QWidget* w)
    {
        moveFocus(w);
        // The control's object name is streamed into the failure message, so a failing step names
        // its control.
        EXPECT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    }

    // The same, where a handler may send the focus elsewhere.
    void moveFocus(QWidget* w)
    {
        // A widget on a hidden tab page cannot take the focus, so the page that contains it is
        // made current first.
        QTabWidget* pages = ctl<QTabWidget>(m_dlg.get(), "PageControl1");
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(w))
                pages->setCurrentIndex(i);
        // Running pending events lets the focus-out handler of the control being left run before
        // the caller checks anything.
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // Replaces the text of an edit as a user does.
    void type(QWidget* w, const QString& text)
    {
        focus(w);
        // Ctrl+A selects the whole text, so the keys that follow replace it. Empty text sends no
        // keys, so Delete is used to clear the selection instead.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(w, Qt::Key_Delete);
        else
            QTest::keyClicks(w, text);
    }

    // Runs its own query on the data module's database, so it sees only what was posted, not what
    // tbFirma still holds in its edit buffer. The value comes from the first row.
    static QVariant stored(TDM* dm, const QString& field)
    {
        TQuery q;
        q.SetDatabase(dm->DB.get());
        // Field names are quoted because some of them, such as "Steuer-ID", contain a hyphen.
        q.SQL().Add(QString("select \"%1\" from \"FIRMA\"").arg(field));
        q.Open();
        return q.Fields(0)->Value();
    }

    // Builds one insert with a named parameter per entry. QVariantMap iterates in key order, so
    // {Ort, Land, Name1} becomes ("Land","Name1","Ort") values (:p0,:p1,:p2). A null QVariant
    // value inserts null.
    static void seedFirma(TDatabase& db, const QVariantMap& values)
    {
        QStringList names, marks;
        QVariantMap params;
        int i = 0;
        // i advances with the iterator, so parameter pN always belongs to the N-th column name.
        for (auto it = values.begin(); it != values.end(); ++it, ++i) {
            names << '"' + it.key() + '"';
            marks << QString(":p%1").arg(i);
            params.insert(QString("p%1").arg(i), it.value());
        }
        db.ExecSQL(QString("insert into \"FIRMA\" (%1) values (%2)").arg(names.join(','), marks.join(',')), params);
    }

    std::unique_ptr<TDlgFirma> m_dlg;
};

TEST_F(FirmenDlgTest, PagesControlsAndTheRecordInEdit)
{
    TDM* dm = openDM();
    TDlgFirma* dlg = show();
    EXPECT_EQ(dlg->windowTitle(), "Hoteldaten");
    QStringList pages;
    for (int i = 0; i < ctl<QTabWidget>(dlg, "PageControl1")->count(); ++i)
        pages << visibleText(ctl<QTabWidget>(dlg, "PageControl1")->tabText(i));
    // The four tabs in order; the first one is current when the dialog opens.
    EXPECT_EQ(pages, QStringList({"Allgemein", "Banken/Organisation", "Vorgaben", "Druckeinstellungen"}));
    EXPECT_EQ(ctl<QTabWidget>(dlg, "PageControl1")->currentIndex(), 0);
    EXPECT_EQ(ctl<QPushButton>(dlg, "pbOk")->text(), "OK");
    EXPECT_EQ(ctl<QPushButton>(dlg, "pbCancel")->text(), "Abbrechen");
    EXPECT_EQ(visibleText(ctl<TDBCheckBox>(dlg, "cbNettopreise")->text()), "Alle Preise sind Netto-Preise");
    EXPECT_EQ(visibleText(ctl<TDBCheckBox>(dlg, "cbPreisangleichung")->text()), "Preisänderungen über Saisonwechsel");
    EXPECT_EQ(ctl<QGroupBox>(dlg, "gbCheckInOut")->title(), "Uhrzeiten für Check-In/-Out");
    EXPECT_EQ(ctl<QLabel>(dlg, "lbSaisonHinweis")->text(), "Bitte die Saisonzeiträume im Format TT.MM eingeben.");

    // Showing puts the first record into edit; the controls show it.
    EXPECT_EQ(dm->tbFirma->State(), dsEdit);
    // The text in the record that openDM provides by default, shown by the bound edit.
    EXPECT_EQ(ctl<TDBEdit>(dlg, "edName1")->text(), "Bitte Hotelnamen eintragen.");
    // The lookup box shows more than the key, so only its first two characters are compared.
    EXPECT_EQ(ctl<TDBLookupComboBox>(dlg, "cbLand")->currentText().left(2), "DE");
    // The label beside the country box shows the country name for the selected key.
    EXPECT_EQ(ctl<QLabel>(dlg, "lbLandName")->text(), "Deutschland");
    EXPECT_FALSE(ctl<TDBCheckBox>(dlg, "cbNettopreise")->isChecked());
    EXPECT_TRUE(ctl<TDBCheckBox>(dlg, "cbPreisangleichung")->isChecked());

    // The two VAT key lists hold the keys 0 to 9.
    for (TDBComboBox* combo : {ctl<TDBComboBox>(dlg, "cbSteuer"), ctl<TDBComboBox>(dlg, "cbSteuerLogis")}) {
        // ASSERT rather than EXPECT, so the loop below never reads past a shorter list.
        ASSERT_EQ(combo->count(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(combo->itemText(i), QString::number(i));
    }
    // The record's default keys are 1 for cbSteuer and 2 for cbSteuerLogis.
    EXPECT_EQ(ctl<TDBComboBox>(dlg, "cbSteuer")->currentText(), "1");
    EXPECT_EQ(ctl<TDBComboBox>(dlg, "cbSteuerLogis")->currentText(), "2");
    // The combo lives on the "Vorgaben" page, which must be current before it can be rendered.
    ctl<QTabWidget>(dlg, "PageControl1")->setCurrentWidget(ctl<QWidget>(dlg, "tsVorgaben"));
    EXPECT_FALSE(ctl<TDBComboBox>(dlg, "cbSteuer")->grab().isNull()); // drawn by the dialog
    // The boxes hold only the keys but show "key (rate %)": wide enough for the longest of those.
    for (TDBComboBox* combo : {ctl<TDBComboBox>(dlg, "cbSteuer"), ctl<TDBComboBox>(dlg, "cbSteuerLogis")}) {
        // widest is the largest pixel width of GetStKzText(i) for keys 0 to 9, measured in the
        // combo's own font.
        int widest = 0;
        for (int i = 0; i < 10; ++i)
            widest = qMax(widest, combo->fontMetrics().horizontalAdvance(dm->MwstSaetze->GetStKzText(i)));
        // what any layout must give it, at any dialog size
        EXPECT_GE(qMax(combo->minimumWidth(), combo->minimumSizeHint().width()), widest)
            << combo->objectName().toStdString();
    }

    // The tax number takes 20 characters here.
    type(ctl<TDBEdit>(dlg, "edSteuerID"), "123456789012345678901234");
    // 24 digits were typed and the edit keeps the first 20.
    EXPECT_EQ(ctl<TDBEdit>(dlg, "edSteuerID")->text(), "12345678901234567890");
}

TEST_F(FirmenDlgTest, EditsOnEveryPageReachTheDatabase)
{
    TDM* dm = openDM();
    TDlgFirma* dlg = show();
    // The edits below sit on different pages; type() switches to each page in turn.
    type(ctl<TDBEdit>(dlg, "edName2"), "am See");
    type(ctl<TDBEdit>(dlg, "edStrasse"), "Seeweg");
    focus(ctl<TDBLookupComboBox>(dlg, "cbLand"));
    // Typing the key into the focused lookup box selects that country.
    QTest::keyClicks(ctl<TDBLookupComboBox>(dlg, "cbLand"), "AT");
    type(ctl<TDBEdit>(dlg, "edEMail"), "info@linde.example");
    type(ctl<TDBEdit>(dlg, "edBank1IBAN"), "DE02120300000000202051");
    type(ctl<TDBEdit>(dlg, "edSteuerID"), "143/234/56789");
    type(ctl<TDBEdit>(dlg, "edRabatt"), "5");
    type(ctl<TDBEdit>(dlg, "edSaison1Von"), "01.06");
    // A trailing dot is accepted; the stored date still decodes to day 31, month 8 further down.
    type(ctl<TDBEdit>(dlg, "edSaison1Bis"), "31.08.");
    // The comma is the decimal separator here; the value reads back as 1.95583.
    type(ctl<TDBEdit>(dlg, "edZweitWKurs"), "1,95583");
    type(ctl<TDBEdit>(dlg, "edWaehrungKZ"), "EUR");
    focus(ctl<TDBComboBox>(dlg, "cbSteuer"));
    QTest::keyClick(ctl<TDBComboBox>(dlg, "cbSteuer"), Qt::Key_Down); // 1 -> 2
    focus(ctl<TDBCheckBox>(dlg, "cbPreisangleichung"));
    // Space toggles the checkbox, which the default record has checked, so 0 is stored.
    QTest::keyClick(ctl<TDBCheckBox>(dlg, "cbPreisangleichung"), Qt::Key_Space);
    type(ctl<TDBEdit>(dlg, "edDruckname2"), "Murnau am Staffelsee");
    // The country label follows the new key before OK is pressed.
    EXPECT_EQ(ctl<QLabel>(dlg, "lbLandName")->text(), "Österreich");

    // OK posts the record, closes the dialog and leaves the table in browse.
    QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dm->tbFirma->State(), dsBrowse);

    EXPECT_EQ(stored(dm, "Name2").toString(), "am See");
    EXPECT_EQ(stored(dm, "Strasse").toString(), "Seeweg");
    EXPECT_EQ(stored(dm, "Land").toString(), "AT");
    EXPECT_EQ(stored(dm, "EMail").toString(), "info@linde.example");
    EXPECT_EQ(stored(dm, "Bank1_IBAN").toString(), "DE02120300000000202051");
    EXPECT_EQ(stored(dm, "Steuer-ID").toString(), "143/234/56789");
    EXPECT_EQ(stored(dm, "Rabatt").toInt(), 5);
    // VorgabeStKZ is the key chosen in cbSteuer: default 1, one step down gives 2.
    EXPECT_EQ(stored(dm, "VorgabeStKZ").toInt(), 2);
    EXPECT_EQ(stored(dm, "Preisangleichung").toInt(), 0);
    EXPECT_EQ(stored(dm, "Druckname2").toString(), "Murnau am Staffelsee");
    // The settings were loaded again.
    EXPECT_EQ(HotelSettings.Land, "AT");
    EXPECT_EQ(HotelSettings.VorgabeStKZ, 2);
    EXPECT_FALSE(HotelSettings.Preisangleichung);
    EXPECT_DOUBLE_EQ(HotelSettings.ZweitWKurs, 1.95583);
    EXPECT_EQ(HotelSettings.WaehrungKZ, "EUR");
    // The currency string in the format settings follows WaehrungKZ.
    EXPECT_EQ(FormatSettings().CurrencyString, "EUR");
    int y, m, d;
    DecodeDate(HotelSettings.Saison1Von, y, m, d);
    // Day and month are formatted without padding, so 1 June reads "1.6". The year is not checked.
    EXPECT_EQ(QString("%1.%2").arg(d).arg(m), "1.6");
    DecodeDate(HotelSettings.Saison1Bis, y, m, d);
    EXPECT_EQ(QString("%1.%2").arg(d).arg(m), "31.8");
}

TEST_F(FirmenDlgTest, PrintNamesFollowTheAddress)
{
    // Each case seeds FIRMA with Name1, Ort, Land and a prior print name, edits the address field
    // and leaves it. A print name that is empty or equal to the old value takes the new one; one
    // of its own is kept. In case one, the print name equals the old Name1, so the typed name
    // replaces it.
    struct Case {
        const char* name;
        const char* field;      // "Name1" or "Ort"
        const char* printField; // "Druckname1" or "Druckname2"
        QVariant printBefore;
        QString typed;
        QString printAfter;
    } cases[] = {
        {"print name equal to the name", "Name1", "Druckname1", "Linde", "Hotel Linde", "Hotel Linde"},
        {"print name of its own", "Name1", "Druckname1", "Gasthof Linde", "Hotel Linde", "Gasthof Linde"},
        {"no print name", "Name1", "Druckname1", QVariant(), "Hotel Linde", "Hotel Linde"},
        {"name left as it was", "Name1", "Druckname1", "Gasthof", "Linde", "Gasthof"},
        {"town", "Ort", "Druckname2", "Murnau", "Murnau am Staffelsee", "Murnau am Staffelsee"},
        {"town, print name of its own", "Ort", "Druckname2", "Markt Murnau", "Murnau am Staffelsee", "Markt Murnau"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's dialog is destroyed before the next data module is opened.
        m_dlg.reset();
        TDM* dm = openDM([&](TDatabase& db) {
            seedFirma(db, {{"Name1", "Linde"}, {"Ort", "Murnau"}, {"Land", "DE"}, {c.printField, c.printBefore}});
        });
        TDlgFirma* dlg = show();
        TDBEdit* edit = QString(c.field) == "Name1" ? ctl<TDBEdit>(dlg, "edName1") : ctl<TDBEdit>(dlg, "edOrt");
        type(edit, c.typed);
        focus(ctl<TDBEdit>(dlg, "edName3")); // leaves the field
        // The print field changes in the record as soon as the address field is left, before OK is
        // pressed.
        EXPECT_EQ(dm->tbFirma->FieldByName(c.printField)->AsString(), c.printAfter);
        TDBEdit* printEdit = QString(c.printField) == "Druckname1" ? ctl<TDBEdit>(dlg, "edDruckname1") : ctl<TDBEdit>(dlg, "edDruckname2");
        EXPECT_EQ(printEdit->text(), c.printAfter);
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        // After OK, the same value is what was written to the table.
        EXPECT_EQ(stored(dm, c.printField).toString(), c.printAfter);
    }
}

TEST_F(FirmenDlgTest, CheckInBeforeCheckOutIsWarnedButSaved)
{
    const QString warning = "Die Check-In-Zeit muß nach der Check-Out-Zeit liegen, da es sonst zu zeitlichen "
                            "Überschneidungen bei den Zimmerbelegungen kommen kann.";
    struct Case {
        QString checkIn, checkOut;
        bool warned;
    } cases[] = {{"10:00", "11:00", true}, {"11:00", "11:00", true}, {"14:00", "10:00", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkIn.toStdString() + " / " + c.checkOut.toStdString());
        m_dlg.reset();
        TDM* dm = openDM();
        TDlgFirma* dlg = show();
        type(ctl<TDBEdit>(dlg, "edCheckIn"), c.checkIn);
        type(ctl<TDBEdit>(dlg, "edCheckOut"), c.checkOut); // inside the group: no warning yet
        {
            // Scoped, so these queued answers and recorded texts are finished before the OK step
            // sets up its own.
            ScriptedMessages messages;
            if (c.warned)
                messages.Answer(mrOk);
            // moveFocus, not focus: when the warning appears, the handler sends the focus back to
            // edCheckOut, which is checked below.
            moveFocus(ctl<TDBEdit>(dlg, "edWaehrungKZ"));
            if (c.warned) {
                ASSERT_EQ(messages.Texts(), QStringList({warning}));
                EXPECT_EQ(messages.Shown().first().type, mtWarning);
                EXPECT_TRUE(ctl<TDBEdit>(dlg, "edCheckOut")->hasFocus());
            } else {
                EXPECT_TRUE(messages.Texts().isEmpty());
            }
        }
        // The times are kept and can be saved all the same.
        ScriptedMessages onOk;
        if (c.warned)
            onOk.Answer(mrOk); // leaving the group for the button warns again
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        // No queued answer is left over, so the second warning really was shown.
        EXPECT_EQ(onOk.Pending(), 0);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        int h, n, s, ms;
        DecodeTime(HotelSettings.CheckInZeit, h, n, s, ms);
        // Hours and minutes are zero-padded to two digits, so the decoded time compares with the
        // typed text, e.g. 10 and 0 give "10:00".
        EXPECT_EQ(QString("%1:%2").arg(h, 2, 10, QChar('0')).arg(n, 2, 10, QChar('0')), c.checkIn);
        DecodeTime(HotelSettings.CheckOutZeit, h, n, s, ms);
        EXPECT_EQ(QString("%1:%2").arg(h, 2, 10, QChar('0')).arg(n, 2, 10, QChar('0')), c.checkOut);
        EXPECT_EQ(dm->tbFirma->State(), dsBrowse);
    }
}

TEST_F(FirmenDlgTest, NetPricesThroughTheDialogAllOrNothing)
{
    struct Case {
        const char* name;
        bool broken; // a service that cannot be posted
    } cases[] = {{"all rows can be written", false}, {"one row fails", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.reset();
        // NettoPreise from the previous case would otherwise carry over.
        HotelSettings = THotelSettings();
        TDM* dm = openDM([&](TDatabase& db) {
            // Two rooms and one service, all with Netto 0. In the broken case the service has type
            // "XXX", the one row expected to fail.
            for (int n : {1, 2})
                db.ExecSQL("insert into \"ZIMMER\" (\"Nummer\", \"Typ\", \"Netto\") values (:n, :t, 0)", {{"n", n}, {"t", "EZ"}});
            db.ExecSQL("insert into \"Zusleist\" (\"Nummer\", \"Typ\", \"Netto\") values (1, :t, 0)",
                       {{"t", c.broken ? "XXX" : "GETR"}});
        });
        TDlgFirma* dlg = show();
        focus(ctl<TDBCheckBox>(dlg, "cbNettopreise"));
        // Space checks the initially unchecked box, so OK has to convert the prices.
        QTest::keyClick(ctl<TDBCheckBox>(dlg, "cbNettopreise"), Qt::Key_Space);
        ScriptedMessages messages;
        if (c.broken)
            messages.Answer(mrOk);
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        const QList<QVariant> rooms = column(dm, "ZIMMER", "Netto").values();
        if (!c.broken) {
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            EXPECT_TRUE(HotelSettings.NettoPreise);
            // Every room row is set to 1, and so is the service.
            EXPECT_EQ(rooms, QList<QVariant>({1, 1}));
            EXPECT_EQ(column(dm, "Zusleist", "Netto").value(1).toInt(), 1);
            // The checks for the failing case are skipped.
            continue;
        }
        // The error is shown, nothing is written and the dialog stays open with the record in edit.
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(messages.Shown().first().type, mtError);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dm->tbFirma->State(), dsEdit);
        EXPECT_TRUE(ctl<TDBCheckBox>(dlg, "cbNettopreise")->isChecked());
        EXPECT_FALSE(HotelSettings.NettoPreise);
        // The rooms are still 0 even though they could have been written, so no row is changed
        // unless all of them can be.
        EXPECT_EQ(rooms, QList<QVariant>({0, 0}));
        EXPECT_EQ(stored(dm, "Nettopreise").toInt(), 0);

        // Cancelling drops the edit.
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbCancel"), Qt::LeftButton);
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_EQ(dm->tbFirma->State(), dsBrowse);
        // The record's field is back to false after the edit is dropped.
        EXPECT_FALSE(dm->tbFirma->FieldByName("Nettopreise")->AsBoolean());
    }
}

TEST_F(FirmenDlgTest, CancelKeepsTheStoredRecord)
{
    TDM* dm = openDM();
    TDlgFirma* dlg = show();
    type(ctl<TDBEdit>(dlg, "edName2"), "am See");
    type(ctl<TDBEdit>(dlg, "edWaehrungKZ"), "CHF");
    QTest::mouseClick(ctl<QPushButton>(dlg, "pbCancel"), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(dm->tbFirma->State(), dsBrowse);
    // The cancelled edits never reach the table; the stored default currency stays, and so do the
    // loaded settings.
    EXPECT_TRUE(stored(dm, "Name2").isNull());
    EXPECT_EQ(stored(dm, "WaehrungKZ").toString(), "€");
    EXPECT_EQ(HotelSettings.WaehrungKZ, "€");
}

// Messages name a field by the label beside its control, never by its stored name.
TEST_F(FirmenDlgTest, MessagesNameFieldsByTheirLabels)
{
    TDM* dm = openDM();
    TDlgFirma* dlg = show();
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        // A non-integer in the integer field; leaving it raises the conversion message.
        type(ctl<TDBEdit>(dlg, "edRabatt"), "zehn");
        moveFocus(ctl<TDBEdit>(dlg, "edSkontoTage"));
        EXPECT_EQ(messages.Texts(), QStringList({"'zehn' ist kein gültiger Integerwert für das Feld 'Rabatt'."}));
        // Put back to a valid number, so the OK below fails only on the empty name.
        type(ctl<TDBEdit>(dlg, "edRabatt"), "10");
    }
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // "Adresse" is the label beside edName1, so the required-field message uses it rather than
    // "Name1".
    type(ctl<TDBEdit>(dlg, "edName1"), "");
    QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), QStringList({"Feld 'Adresse' muss einen Wert haben."}));
    EXPECT_TRUE(dlg->isVisible());  // stays open, the record still in edit
    EXPECT_EQ(dm->tbFirma->State(), dsEdit);
}
