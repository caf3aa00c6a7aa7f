/*
 * Tests the UI support layer: German message dialogs, both scripted and real modal boxes driven by
 * timers, the cursor guard, the application's exception hook, form placement storage, status bar
 * panels and posted or sent message events. The placement tests share one registry root and store
 * values under their own subkeys. Dialogs run through ScriptedMessages, which answers queued
 * results in order and records each question shown. ExpectModalWindows lets a real modal box
 * appear, which a timer then answers.
 */
#include "Application.h"
#include "Cursors.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "FormStorage.h"
#include "MessageEvent.h"
#include "Registry.h"
#include "StatusBar.h"
#include "TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

TEST(MessageDlg, GermanCaptionsAndLineBreaks)
{
    testing_support::ScriptedMessages messages;
    messages.Answer(mrYes).Answer(mrOk);
    // A carriage return becomes a line break in the shown text. The caption comes from the message
    // type.
    EXPECT_EQ(MessageDlg("Zeile 1\r\rZeile 3", mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg("Fehler", mtError, mbOK), mrOk);
    ASSERT_EQ(messages.Shown().size(), 2);
    EXPECT_EQ(messages.Shown()[0].text, "Zeile 1\n\nZeile 3");
    EXPECT_EQ(messages.Shown()[0].caption, "Bestätigen");
    EXPECT_EQ(messages.Shown()[0].buttons, mbYesNo);
    EXPECT_EQ(messages.Shown()[1].caption, "Fehler");
}

TEST(MessageDlg, RealBoxAnswersWithModalResult)
{
    testing_support::ExpectModalWindows expected;
    // The real box, clicked by a timer: the German button texts map back to the results.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Inside the lambda an ASSERT only returns from the lambda, not from the test.
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "&Nein")
                b->click();
    });
    EXPECT_EQ(MessageDlg("Wirklich?", mtConfirmation, mbYesNoCancel), mrNo);
}

// Enter presses the box's default button: the one the question names, else "OK" or "Ja";
// Esc takes "Abbrechen", or "Nein" where there is none.
TEST(MessageDlg, RealBoxDefaultAndEscapeButtons)
{
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton; // mbAll: none named
        Qt::Key key;
        int expected;
    } cases[] = {
        {mbYesNo, mbAll, Qt::Key_Return, mrYes},
        {mbYesNo, mbNo, Qt::Key_Return, mrNo},
        {mbYesNo, mbNo, Qt::Key_Enter, mrNo},
        {mbYesNo, mbNo, Qt::Key_Escape, mrNo},
        {mbYesNo, mbAll, Qt::Key_Escape, mrNo},
        {mbYesNoCancel, mbNo, Qt::Key_Return, mrNo},
        {mbYesNoCancel, mbNo, Qt::Key_Escape, mrCancel},
        {mbOKCancel, mbAll, Qt::Key_Return, mrOk},
        {mbOKCancel, mbCancel, Qt::Key_Return, mrCancel},
        {mbOK, mbAll, Qt::Key_Return, mrOk},
    };
    // Each case opens a real box, sends it one key and compares the result. For example, with
    // mbYesNoCancel and Esc the box has "Abbrechen", so the answer is mrCancel.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " default " << c.defaultButton << " key " << c.key);
        testing_support::ExpectModalWindows expected;
        bool pressed = false;
        // pressed records that the timer found a box and sent the key to it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            pressed = true;
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
        });
        // mbAll means no default button is named, so MessageDlg is called without that argument.
        const int answer = c.defaultButton == mbAll ? MessageDlg("Wirklich?", mtConfirmation, c.buttons)
                                                    : MessageDlg("Wirklich?", mtConfirmation, c.buttons, 0, c.defaultButton);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(answer, c.expected);
    }
}

// A scripted answer fails the test when it answers a question whose "Ja" or "OK" destroys
// data and whose default button is not "Nein" (or "Abbrechen"); other questions keep theirs.
TEST(MessageDlg, ScriptedAnswersRefuseADestroyingQuestionThatEnterWouldConfirm)
{
    const struct {
        QString text;
        TMsgDlgButtons buttons;
        bool destroying;
    } cases[] = {
        {"Möchten Sie den Steuersatz wirklich löschen?", mbYesNoCancel, true},
        {"Eintrag löschen ?", mbYesNo, true},
        {"Alle Rechte von Benutzer MEIER übernehmen ?", mbYesNo, true},
        {"Datensatz löschen?", mbOKCancel, true},
        {"Leistung stornieren?", mbYesNo, true},
        {"Reservierung löschen?", mbYesNo, true},
        {"Zimmer 102 ist eingecheckt! Möchten Sie die Reservierung trotzdem löschen?\r"
         "Das Zimmer wird dabei an der Telefonanlage abgemeldet.", mbYesNo, true},
        {"Zimmer 101 dieser Buchung ist eingecheckt! Möchten Sie die Buchung trotzdem stornieren?\r"
         "Das Zimmer wird dabei an der Telefonanlage abgemeldet.", mbYesNo, true},
        {"Die Zimmer 101, 102 dieser Buchung sind eingecheckt! Möchten Sie die Buchung trotzdem stornieren?\r"
         "Die Zimmer werden dabei an der Telefonanlage abgemeldet.", mbYesNo, true},
        {"Sind sie sicher, daß Sie die Rechnung stornieren wollen?", mbYesNo, true},
        {"Soll die Rechnung gelöscht werden?", mbYesNo, true},
        {"Position löschen?", mbYesNoCancel, true},
        {"Die Rechnung Nr. 7 wurde bereits gedruckt und behält ihre Nummer. Möchten Sie sie stornieren?\r"
         "Bei „Nein“ wird sie gespeichert, wie sie ist.", mbYesNo, true},
        {"Die Datei \"/tmp/k.txt\" existiert bereits. Möchten Sie sie überschreiben?", mbYesNo, true},
        {"Möchten Sie den Report \"Rechnung\" wirklich entfernen ?", mbYesNoCancel, true},
        {"Soll die Belegung von Zimmer 101 auf Zimmer 102 umgebucht werden?", mbYesNo, false},
        {"Weitere Buchung erfassen?", mbYesNo, false},
        {"Der Report \"Rechnung\" wurde geändert.\nSollen die Änderungen gespeichert werden?", mbYesNoCancel, false},
        {"Das angegebene Verzeichnis existiert nicht.\rWollen Sie es neu erstellen?", mbYesNo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        testing_support::ScriptedMessages messages;
        // Two answers, one for each of the two MessageDlg calls in this case.
        messages.Answer(mrNo).Answer(mrNo);
        const QString text = c.text;
        const TMsgDlgButtons buttons = c.buttons;
        // A destroying question asked without a safe default must raise a nonfatal failure naming
        // Enter. Other questions must ask without a failure.
        if (c.destroying)
            EXPECT_NONFATAL_FAILURE(MessageDlg(text, mtConfirmation, buttons), "Enter would destroy data");
        else
            MessageDlg(text, mtConfirmation, buttons);
        // The safe default is "Nein" where the buttons have it, else "Abbrechen", as with
        // mbOKCancel. Named, it passes for every case.
        const TMsgDlgBtn safe = (buttons & mbNo) ? mbNo : mbCancel;
        MessageDlg(text, mtConfirmation, buttons, 0, safe);
        // value(0) gives an empty entry if nothing was shown. DestroyingQuestion must agree with
        // the table on the recorded text.
        EXPECT_EQ(testing_support::DestroyingQuestion(messages.Shown().value(0).text), c.destroying);
    }
}

TEST(Cursor, GuardRestoresThePreviousCursor)
{
    Screen::SetCursor(crDefault);
    {
        // Each guard sets its cursor. Leaving its scope brings back the one before, so the nesting
        // unwinds to crDefault.
        TCursorGuard guard(crHourGlass);
        EXPECT_EQ(Screen::Cursor(), crHourGlass);
        {
            TCursorGuard inner(crSQLWait);
            EXPECT_EQ(Screen::Cursor(), crSQLWait);
        }
        EXPECT_EQ(Screen::Cursor(), crHourGlass);
    }
    EXPECT_EQ(Screen::Cursor(), crDefault);
    // After the outer guard no override cursor is left on the application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Application, ExceptionsFromHandlersReachTheHook)
{
    auto* app = TApplication::Instance();
    ASSERT_NE(app, nullptr);
    struct Thrower : QObject {
        bool abort = false;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) {
                // The second event calls Abort before the throw. Only one message reaches the
                // hook, so what Abort raises is not passed to it.
                if (abort)
                    Abort();
                throw EDatabaseError("Datensatz gesperrt");
            }
            return QObject::event(e);
        }
    } thrower;
    QStringList seen;
    // The hook reads Message(), so it relies on every exception reaching it being an Exception.
    app->OnException = [&](const std::exception& e) { seen << static_cast<const Exception&>(e).Message(); };
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // sendPostedEvents delivers the posted event now, inside the test, so the hook has run before
    // the check.
    QCoreApplication::sendPostedEvents(&thrower);
    thrower.abort = true;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    // Cleared so later events do not call a hook that captures the local list.
    app->OnException = nullptr;
    EXPECT_EQ(seen, QStringList({"Datensatz gesperrt"}));
}

TEST(FormStorage, PlacementSurvivesAWindow)
{
    TAppStorage store("\\Software\\Velmora\\Tolvex Hotel\\2012\\Forms\\");
    {
        QWidget form;
        TFormStorage storage(&form, "TestForm\\");
        storage.AppStorage = &store;
        storage.Active = true;
        form.show();
        // The geometry is set after show. close() then stores it under "TestForm\".
        form.setGeometry(100, 120, 333, 222);
        form.close();
    }
    QWidget form;
    TFormStorage storage(&form, "TestForm\\");
    storage.AppStorage = &store;
    storage.Active = true;
    form.show();
    // A new window with the same key opens at the stored size.
    EXPECT_EQ(form.size(), QSize(333, 222));

    TRegistry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Velmora\\Tolvex Hotel\\2012\\Forms\\TestForm\\"));

    // Active is never set here, so closing the window writes nothing and no "Other" key appears.
    QWidget inactive;
    TFormStorage off(&inactive, "Other\\");
    off.AppStorage = &store;
    inactive.show();
    inactive.close();
    EXPECT_FALSE(reg.KeyExists("\\Software\\Velmora\\Tolvex Hotel\\2012\\Forms\\Other"));
}

namespace {

// Root key shared by the placement tests below. Each test stores under its own subkey.
const char* kFormsRoot = "\\Software\\Velmora\\Tolvex Hotel\\2012\\Forms\\";

// A placement as a larger screen left it.
void SavePlacement(const QString& form, const QString& name, const QString& value)
{
    TRegistry reg;
    // The second argument lets OpenKey create the key, so a placement can be written for a form
    // that never ran.
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kFormsRoot) + form, true));
    reg.WriteString(name, value);
    reg.WriteInteger(QStringLiteral("State"), 0);
}

} // namespace

// A window inside the main window placed beyond the right and lower edge, larger than the
// window area, opens inside it; where it was moved to is kept.
TEST(FormStorage, WindowInsideTheMainWindowOpensInSight)
{
    TAppStorage store(QString::fromLatin1(kFormsRoot));
    // A stored "Rect" placement that lies beyond an 800×600 area and is larger than it.
    SavePlacement(QStringLiteral("Inside\\"), QStringLiteral("Rect"), QStringLiteral("1200,900,1500,1100"));
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    // a window with its storage inside the area, shown
    auto open = [&area, &store] {
        auto* form = new QWidget;
        auto* storage = new TFormStorage(form, QStringLiteral("Inside\\"));
        storage->AppStorage = &store;
        storage->Active = true;
        QMdiSubWindow* sub = area.addSubWindow(form);
        form->show();
        sub->show();
        QApplication::processEvents();
        return sub;
    };
    QMdiSubWindow* sub = open();
    const QRect view = area.viewport()->rect();
    EXPECT_TRUE(view.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                                << sub->width() << "x" << sub->height();
    // Clamped into sight, the window is as large as the area's viewport.
    EXPECT_EQ(sub->size(), view.size());

    // The placement from moving and closing is kept exactly when the window opens again.
    sub->setGeometry(40, 30, 300, 200);
    sub->close();
    QApplication::processEvents();
    QMdiSubWindow* sub2 = open();
    EXPECT_EQ(sub2->geometry(), QRect(40, 30, 300, 200));
}

// A window of its own saved far beyond this screen opens on it.
TEST(FormStorage, WindowSavedOnALargerScreenOpensOnThisOne)
{
    TAppStorage store(QString::fromLatin1(kFormsRoot));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QWidget big;
        // The saved window lies beyond the right and bottom of the available screen and is larger
        // than it.
        big.setGeometry(screen.right() + 900, screen.bottom() + 700, screen.width() + 600, screen.height() + 400);
        SavePlacement(QStringLiteral("Own\\"), QStringLiteral("Geometry"), QString::fromLatin1(big.saveGeometry().toBase64()));
    }
    QWidget form;
    TFormStorage storage(&form, QStringLiteral("Own\\"));
    storage.AppStorage = &store;
    storage.Active = true;
    form.show();
    QApplication::processEvents();
    // After restore the whole frame, title bar included, fits inside the available screen.
    EXPECT_TRUE(screen.contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y()
                                                       << " " << form.frameGeometry().width() << "x"
                                                       << form.frameGeometry().height();
}

// Ending the program with the window still open keeps where it was: the placement is stored
// when the message loop ends, before any window is freed.
TEST(FormStorage, PlacementIsSavedWhenTheProgramEndsWithTheWindowOpen)
{
    TAppStorage store(QString::fromLatin1(kFormsRoot));
    auto form = std::make_unique<QWidget>();
    TFormStorage* storage = new TFormStorage(form.get(), QStringLiteral("AtEnd\\"));
    storage->AppStorage = &store;
    storage->Active = true;
    form->show();
    form->setGeometry(60, 70, 321, 234);
    // The timer fires inside the loop. Terminate ends it with the window still open.
    QTimer::singleShot(0, [] { Terminate(); });
    QApplication::exec();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(kFormsRoot) + QStringLiteral("AtEnd\\")));
    ASSERT_TRUE(reg.ValueExists(QStringLiteral("Geometry")));
    QWidget copy;
    // The stored value is the window's saveGeometry in base64. Restoring it into another widget
    // shows the size was saved.
    copy.restoreGeometry(QByteArray::fromBase64(reg.ReadString(QStringLiteral("Geometry")).toLatin1()));
    EXPECT_EQ(copy.size(), QSize(321, 234));
}

namespace {

// A form whose layout needs room: a row of a label and two fields of at least 150 pixels, above a list.
QWidget* NewLaidOutForm()
{
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("bis:")));
    // Two fields of at least 150 pixels plus the label make the row wider than 300, which the test
    // asserts.
    for (int i = 0; i < 2; ++i) {
        auto* field = new QLineEdit;
        field->setMinimumWidth(150);
        row->addWidget(field);
    }
    rows->addLayout(row);
    auto* list = new QListWidget;
    list->setMinimumHeight(120);
    rows->addWidget(list);
    return form;
}

} // namespace

// A placement stored smaller than the window's layout needs opens at what it needs: a window of
// its own, the frame of a window inside the main window, and a window whose storage sits on the
// form inside its frame.
TEST(FormStorage, PlacementBelowWhatTheLayoutNeedsOpensAtThatSize)
{
    enum Kind { OwnWindow, Frame, InsideFrame };
    const struct Case {
        Kind kind;
        const char* path;
    } cases[] = {{OwnWindow, "SmallOwn\\"}, {Frame, "SmallFrame\\"}, {InsideFrame, "SmallInside\\"}};
    TAppStorage store(QString::fromLatin1(kFormsRoot));
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // opens the window with its storage, as the program does, and gives the widget that keeps the placement;
        // unconstrained, a window of its own can be made smaller than its layout needs, as an older one was
        auto open = [&](bool constrained) -> QWidget* {
            QWidget* form = NewLaidOutForm();
            // Without the layout's constraint, setGeometry may make the window smaller than its
            // layout needs, so such a placement can be saved.
            if (!constrained)
                form->layout()->setSizeConstraint(QLayout::SetNoConstraint);
            QWidget* placed = form;
            QWidget* watched = form;
            // OwnWindow watches and places the form itself. Frame watches the sub-window.
            // InsideFrame places the sub-window but watches the form inside it.
            if (c.kind != OwnWindow) {
                placed = area.addSubWindow(form);
                if (c.kind == Frame)
                    watched = placed;
            }
            auto* storage = new TFormStorage(watched, path);
            // The form becomes the storage's parent, so the storage is freed with the form.
            storage->setParent(form);
            storage->AppStorage = &store;
            storage->Active = true;
            placed->show();
            QApplication::processEvents();
            return placed;
        };
        QWidget* placed = open(false);
        const QSize least = placed->minimumSizeHint();
        ASSERT_GT(least.width(), 300) << c.path;
        // Half of the minimum size hint, below what the layout needs. close() stores it.
        placed->setGeometry(QRect(placed->pos(), least / 2));
        placed->close();
        QApplication::processEvents();
        // For a sub-window the form and its storage are children, so this frees them too.
        delete placed;

        // With the constraint back in place, the small stored placement opens at no less than the
        // layout's minimum.
        placed = open(true);
        EXPECT_GE(placed->width(), least.width()) << c.path;
        EXPECT_GE(placed->height(), least.height()) << c.path;
        delete placed;
    }
}

// The panel that takes the rest has up to its width where the bar has the room and asks for none:
// the bar can be made as narrow as the fixed panels.
TEST(StatusBar, RestPanelSetsNoMinimum)
{
    TStatusBar bar;
    bar.SetPanelCount(3, 100);
    // A text of 200 characters that would make the panel ask for a wide minimum.
    bar.SetPanelText(0, QString(200, QLatin1Char('x'))); // a long hint
    bar.SetPanelWidth(1, 70);
    bar.SetPanelWidth(2, 90);
    // Panel 0 takes the remaining room up to 700 pixels.
    bar.SetRestPanelWidth(0, 700);
    bar.resize(900, 20);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(bar.PanelWidth(0), 700);
    // The bar's minimum stays below the fixed panels plus a default panel of 100, so panel 0 asks
    // for no width of its own.
    EXPECT_LT(bar.minimumSizeHint().width(), 70 + 90 + 100);
    bar.resize(400, 20);
    QApplication::processEvents();
    // At 400 pixels panel 0 shrinks and ends before panel 1 starts. The fixed panels keep their
    // widths.
    EXPECT_LE(bar.Panel(0)->geometry().right(), bar.Panel(1)->geometry().left());
    EXPECT_EQ(bar.PanelWidth(1), 70);
    EXPECT_EQ(bar.PanelWidth(2), 90);
}

TEST(StatusBar, PanelsHaveFixedWidths)
{
    TStatusBar bar;
    bar.SetPanelCount(3, 100);
    EXPECT_EQ(bar.PanelCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar.PanelWidth(i), 100);
    bar.SetPanelText(1, "Anna");
    bar.SetPanelWidth(1, 70);
    EXPECT_EQ(bar.PanelText(1), "Anna");
    EXPECT_EQ(bar.PanelWidth(1), 70);
    // Index 3 is past the three panels and throws ERangeError.
    EXPECT_THROW(bar.PanelText(3), ERangeError);
}

TEST(MessageEvent, PostAndSend)
{
    struct Receiver : QObject {
        QList<QPair<int, qintptr>> got;
        bool event(QEvent* e) override
        {
            // Every event from QEvent::User up is read as a TMessageEvent. Its Result is set to 7
            // for the sender.
            if (e->type() >= QEvent::User) {
                auto* m = static_cast<TMessageEvent*>(e);
                got.append({m->Msg(), m->WParam});
                m->Result = 7;
                return true;
            }
            return QObject::event(e);
        }
    } receiver;
    // PostMessage only queues the event. Nothing arrives until the posted events are sent.
    PostMessage(&receiver, WM_USER + 901, 1);
    EXPECT_TRUE(receiver.got.isEmpty());
    QCoreApplication::sendPostedEvents(&receiver);
    // SendMessage delivers at once and returns the Result the receiver set. The posted message
    // arrived first, so the order is checked.
    EXPECT_EQ(SendMessage(&receiver, WM_USER + 1, 2), 7);
    ASSERT_EQ(receiver.got.size(), 2);
    EXPECT_EQ(receiver.got[0], qMakePair(WM_USER + 901, qintptr(1)));
    EXPECT_EQ(receiver.got[1], qMakePair(WM_USER + 1, qintptr(2)));
}
