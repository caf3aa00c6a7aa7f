// The login dialog on the offscreen platform.
#include "UserFileStore.h"
#include "SystemErrors.h"
#include "UserFixtures.h"
#include "UserPassword.h"
#include "UserVerw.h"
#include "UserVerwLogin.h"

#include "DateTime.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The one error text every refused login shows: wrong password, locked user, unknown user, empty
// input and the empty user list all expect exactly this wording.
const QString kWrongInput = QStringLiteral("Falsche Eingabe. Bitte überprüfen Sie Ihren Benutzernamen und Ihr Passwort.");

// Runs act on the login dialog once it is on the screen.
void WhenLoginShown(std::function<void(TUserVerwLoginDlg*)> act)
{
    // A zero-delay single shot runs from the event loop, and the modal login's own loop keeps
    // spinning while the blocking call that shows it waits, so the act runs inside that call. It
    // must therefore be armed before that call.
    QTimer::singleShot(0, [act] {
        // The dialog is found by its type among the top-level widgets; only a visible one counts,
        // so a dialog not yet on the screen is not driven.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<TUserVerwLoginDlg*>(w); dlg && dlg->isVisible()) {
                act(dlg);
                // Stops after the first match, so one arming drives exactly one dialog once.
                return;
            }
        // No visible login dialog yet: re-arm for the next turn of the event loop, polling until
        // one appears, with no limit.
        WhenLoginShown(act);
    });
}

// Looks a widget up by object name; findChild gives null when the name is missing, and most
// callers dereference the result at once.
QLineEdit* Edit(QWidget* dlg, const char* name) { return dlg->findChild<QLineEdit*>(QString::fromLatin1(name)); }
QPushButton* Button(QWidget* dlg, const char* name) { return dlg->findChild<QPushButton*>(QString::fromLatin1(name)); }

// Clears both fields first, so a second try in the same dialog replaces the first input instead of
// appending to it. keyClicks sends real key events, so the dialog's own input handling, such as
// the upper case seen in the tests, applies as if typed.
void Type(QWidget* dlg, const QString& user, const QString& password)
{
    Edit(dlg, "edUser")->clear();
    Edit(dlg, "edPassword")->clear();
    QTest::keyClicks(Edit(dlg, "edUser"), user);
    QTest::keyClicks(Edit(dlg, "edPassword"), password);
}

// One TUserVerw holding four users, and a plain widget that is passed to each dialog as its owner.
class LoginDialog : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // these tests drive modal dialogs
protected:
    void SetUp() override
    {
        // ADMIN and klein are unlocked, MAIER is locked though his password is right, so a refusal
        // for the lock is told apart from one for a wrong password. klein is stored in small
        // letters, which the tests expect typed input never to match.
        Add(QStringLiteral("ADMIN"), QStringLiteral("GEHEIM"), false);
        Add(QStringLiteral("MAIER"), QStringLiteral("MAIER1"), true);
        Add(QStringLiteral("klein"), QStringLiteral("KLEIN1"), false);
        auto none = std::make_unique<TUser>(); // no password at all
        none->User = QStringLiteral("OHNE");
        verw.Users.AddUser(none);
        // Set by hand, as these tests fill the users in memory and call no Load.
        verw.Loaded = true;
    }

    // Gives a user the login, password and lock state and puts it into the fixture's list.
    void Add(const QString& login, const QString& password, bool locked)
    {
        auto user = std::make_unique<TUser>();
        user->User = login;
        user->SetPassword(password);
        user->Locked = locked;
        verw.Users.AddUser(user);
    }

    TUserVerw verw;
    QWidget owner;
};

} // namespace

TEST_F(LoginDialog, LooksAsRequired)
{
    TUserVerwLoginDlg dlg(&owner, verw.Users);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Login"));
    for (const char* name : {"edUser", "edPassword"}) {
        ASSERT_NE(Edit(&dlg, name), nullptr) << name;
        EXPECT_EQ(Edit(&dlg, name)->maxLength(), 20) << name;
    }
    EXPECT_EQ(Edit(&dlg, "edPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit(&dlg, "edUser")->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(Button(&dlg, "pbOk")->isDefault());
    EXPECT_EQ(Button(&dlg, "pbOk")->text(), QStringLiteral("OK"));
    EXPECT_EQ(Button(&dlg, "pbCancel")->text(), QStringLiteral("Abbrechen"));

    // Typed, inserted and typed again: "mass" becomes MASS, the inserted "-maßkrug-äöü" becomes
    // "-MAßKRUG-ÄÖÜ" with ß kept as one letter, giving 16 characters, so only "-abc" of the last
    // 17 keys fits under the limit of 20.
    QTest::keyClicks(Edit(&dlg, "edUser"), QStringLiteral("mass"));
    Edit(&dlg, "edUser")->insert(QStringLiteral("-maßkrug-äöü"));
    QTest::keyClicks(Edit(&dlg, "edUser"), QStringLiteral("-abcdefghijklmnop"));
    EXPECT_EQ(Edit(&dlg, "edUser")->text(), QStringLiteral("MASS-MAßKRUG-ÄÖÜ-ABC")) << "capitals, one for one, 20 at most";
}

TEST_F(LoginDialog, AcceptsTypedInSmallLetters)
{
    // A fixed clock, so LoginTime can be compared exactly; the provider is reset right after the
    // login so other tests see the real time.
    const TDateTime now = EncodeDateTime(2012, 5, 1, 8, 30, 0, 0);
    SetNowProvider([now] { return now; });
    // No answers scripted: the test expects no message box at all.
    testing_support::ScriptedMessages messages;
    WhenLoginShown([](TUserVerwLoginDlg* dlg) {
        EXPECT_EQ(dlg->focusWidget(), Edit(dlg, "edUser")) << "focused first";
        Type(dlg, QStringLiteral("admin"), QStringLiteral("geheim"));
        EXPECT_EQ(Edit(dlg, "edUser")->text(), QStringLiteral("ADMIN"));
        QTest::mouseClick(Button(dlg, "pbOk"), Qt::LeftButton);
    });
    // Blocks in the modal dialog until the act above clicks OK.
    verw.Login(&owner);
    SetNowProvider({});
    ASSERT_NE(verw.CurrentUser, nullptr);
    EXPECT_EQ(verw.CurrentUser, verw.Users.FindUser(QStringLiteral("ADMIN")));
    EXPECT_TRUE(SameDateTime(verw.LoginTime, now));
    EXPECT_TRUE(messages.Shown().isEmpty());

    // Logout clears CurrentUser again.
    verw.Logout();
    EXPECT_EQ(verw.CurrentUser, nullptr);
}

TEST_F(LoginDialog, RefusesWithOneMessageAndStaysOpen)
{
    struct Case {
        const char* what;
        QString user;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("ADMIN"), QStringLiteral("GEHEIMX")},
        {"locked user", QStringLiteral("MAIER"), QStringLiteral("MAIER1")},
        {"unknown user", QStringLiteral("NIEMAND"), QStringLiteral("GEHEIM")},
        {"stored name with small letters", QStringLiteral("klein"), QStringLiteral("KLEIN1")},
        {"nothing typed", QString(), QString()},
        {"user without a password, nothing typed", QStringLiteral("OHNE"), QString()},
    };
    // Each case gets its own message script with one OK for the error box, and its own arming of
    // the dialog act.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScriptedMessages messages;
        messages.Answer(mrOk);
        bool stayedOpen = false;
        // Captures by reference; the lambda runs inside ShowLoginDialog of the same iteration,
        // while c and stayedOpen still live.
        WhenLoginShown([&](TUserVerwLoginDlg* dlg) {
            Type(dlg, c.user, c.password);
            QTest::mouseClick(Button(dlg, "pbOk"), Qt::LeftButton);
            // The click returns only after the error box was answered by the script; a refused
            // login must leave the dialog open.
            stayedOpen = dlg->isVisible();
            // A second try with the right data succeeds.
            Type(dlg, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM"));
            // Return in the password field triggers the default OK button, so the right data close
            // the dialog.
            QTest::keyClick(Edit(dlg, "edPassword"), Qt::Key_Return);
        });
        // ShowLoginDialog returns the user the dialog accepted.
        EXPECT_EQ(ShowLoginDialog(&owner, verw.Users), verw.Users.FindUser(QStringLiteral("ADMIN")));
        EXPECT_TRUE(stayedOpen);
        // One message in all: the second, right try must show none.
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(messages.Shown()[0].text, kWrongInput);
        EXPECT_EQ(messages.Shown()[0].type, mtError);
        EXPECT_EQ(messages.Shown()[0].buttons, mbOK);
    }
}

TEST_F(LoginDialog, CancelLogsNobodyIn)
{
    struct Case {
        const char* what;
        std::function<void(TUserVerwLoginDlg*)> cancel;
    };
    const Case cases[] = {
        {"Abbrechen", [](TUserVerwLoginDlg* dlg) { QTest::mouseClick(Button(dlg, "pbCancel"), Qt::LeftButton); }},
        {"Escape", [](TUserVerwLoginDlg* dlg) { QTest::keyClick(Edit(dlg, "edUser"), Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScriptedMessages messages;
        // A user is already logged in, to show that a cancelled login still leaves nobody logged
        // in.
        verw.CurrentUser = verw.Users.FindUser(QStringLiteral("ADMIN")); // the previous user
        WhenLoginShown([&](TUserVerwLoginDlg* dlg) {
            // The right data are typed first, so only the cancelling decides the outcome.
            Type(dlg, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM"));
            c.cancel(dlg);
        });
        verw.Login(&owner);
        EXPECT_EQ(verw.CurrentUser, nullptr);
        EXPECT_TRUE(messages.Shown().isEmpty());
    }
}

// With no users at all, OK with empty fields is refused with the usual message, and Cancel then
// closes the dialog.
TEST_F(LoginDialog, EmptyUserListLetsNobodyIn)
{
    // A separate empty list, not the fixture's four users.
    TUsers none;
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    WhenLoginShown([](TUserVerwLoginDlg* dlg) {
        QTest::mouseClick(Button(dlg, "pbOk"), Qt::LeftButton);
        QTest::mouseClick(Button(dlg, "pbCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(ShowLoginDialog(&owner, none), nullptr);
    EXPECT_EQ(messages.Texts(), QStringList{kWrongInput});
}

TEST_F(LoginDialog, ClearTextPasswordIsHashedRightAfterTheFirstLogin)
{
    using namespace userfixtures;
    // Two records: ADMIN with a password hash, ALT with its password in the clear.
    const QByteArray usr = UsrRecord("ADMIN", "", "", userpassword::HashPassword(QStringLiteral("GEHEIM")).toLatin1(), "", 0)
        + UsrRecord("ALT", "Alt", "", "ALT123", "", 0);
    struct Case {
        const char* what;
        int failWith; // errno of a failing write, 0 for none
    };
    // The same login with a write that succeeds and with one that fails with ENOSPC.
    for (const Case c : {Case{"the save goes through", 0}, Case{"the disk is full", ENOSPC}}) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case, so the failing case starts from the untouched file.
        const QString dir = testing_support::NewTempDir(QStringLiteral("login"));
        WriteBytes(dir + QStringLiteral("/usr.usv"), usr);
        WriteBytes(dir + QStringLiteral("/uri.usv"), QByteArray());
        TUserVerw onDisk;
        ASSERT_TRUE(onDisk.Load(dir));

        testing_support::ScriptedMessages messages;
        // An error box is expected, and answered, only when the write fails.
        if (c.failWith)
            messages.Answer(mrOk);
        // The hook fails only the "write" step, with the case's errno; it is reset after the login
        // so later tests write normally.
        userfiles::SetStepHook([&c](const char* step, const QString&) { return qstrcmp(step, "write") == 0 ? c.failWith : 0; });
        WhenLoginShown([](TUserVerwLoginDlg* dlg) {
            // Typed in small letters, which the dialog turns into ALT and ALT123.
            Type(dlg, QStringLiteral("alt"), QStringLiteral("alt123"));
            QTest::mouseClick(Button(dlg, "pbOk"), Qt::LeftButton);
        });
        onDisk.Login(&owner);
        userfiles::SetStepHook({});

        ASSERT_NE(onDisk.CurrentUser, nullptr) << "the login stands either way";
        EXPECT_EQ(onDisk.CurrentUser->User, QStringLiteral("ALT"));
        // The raw bytes are read before anything else touches the file.
        const QByteArray saved = ReadBytes(dir + QStringLiteral("/usr.usv"));
        TUserVerw reread;
        ASSERT_TRUE(reread.Load(dir));
        // Either way the reread user still accepts ALT123: hashed after a good save, still in the
        // clear after a failed one.
        EXPECT_TRUE(reread.Users.FindUser(QStringLiteral("ALT"))->CheckPassword(QStringLiteral("ALT123")));
        if (!c.failWith) {
            EXPECT_FALSE(saved.contains("ALT123")) << "no clear text left in the file";
            EXPECT_TRUE(userpassword::IsPasswordHash(reread.Users.FindUser(QStringLiteral("ALT"))->Password));
            EXPECT_TRUE(messages.Shown().isEmpty());
        } else {
            // After the failed write the file must be byte for byte the one written above.
            EXPECT_EQ(saved, usr) << "the old file stays whole";
            ASSERT_EQ(messages.Shown().size(), 1);
            EXPECT_EQ(messages.Shown()[0].type, mtError);
            // The error text must contain the system's own text for ENOSPC.
            EXPECT_TRUE(messages.Shown()[0].text.contains(SystemErrorText(ENOSPC))) << qPrintable(messages.Shown()[0].text);
        }
    }
}
