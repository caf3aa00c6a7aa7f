// The user administration, the user editor and the user chooser on the offscreen platform.
#include "WhenShown.h"
#include "UserFixtures.h"
#include "UserPassword.h"
#include "UserVerw.h"
#include "UserVerwEdit.h"
#include "UserVerwLogin.h"
#include "UserVerwEditUser.h"
#include "UserVerwUserList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QSet>
#include <QTimer>

#include <functional>

namespace {

// Only ADMIN is ever shown in red and never gets the Delete or Lock button.
const QString kAdmin = QStringLiteral("ADMIN");
// The information shown when a password breaks the rules: at least 4 characters, repeated in the
// confirmation field.
const QString kPasswordRule =
    QStringLiteral("Das Passwort muß mindestens 4 Zeichen lang sein und nochmals im Feld \"Bestätigung\" eingetragen werden.");

using testing_support::WhenShown;

// Looks a child up by object name and records a non-fatal failure naming it when missing, then
// returns the result all the same.
template <class T>
T* Child(QWidget* parent, const char* name)
{
    auto* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QPushButton* Button(QWidget* dlg, const char* name) { return Child<QPushButton>(dlg, name); }
QLineEdit* Edit(QWidget* dlg, const char* name) { return Child<QLineEdit>(dlg, name); }
QString LabelText(QWidget* dlg, const char* name) { return Child<QLabel>(dlg, name)->text(); }
// A label's text as the dialog shows it, without its access-key marker.
QString Caption(QWidget* dlg, const char* name) { return LabelText(dlg, name).remove(QLatin1Char('&')); }

// A disabled button is reported instead of clicked, since a click on it would do nothing.
// ASSERT_TRUE returns from Click only; the calling test goes on.
void Click(QWidget* dlg, const char* button)
{
    QPushButton* b = Button(dlg, button);
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// The first line whose text equals text exactly; a failure is recorded and null returned when none
// does.
QListWidgetItem* Line(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return list->item(i);
    ADD_FAILURE() << "no line " << text.toStdString();
    return nullptr;
}

// Scrolls first so the item's rectangle lies inside the viewport; the click goes to the viewport,
// which receives an item view's mouse events, at the item's centre.
void ClickLine(QListWidget* list, const QString& text)
{
    QListWidgetItem* item = Line(list, text);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void DoubleClickLine(QListWidget* list, const QString& text)
{
    // As the window system delivers it: press, release, double click, release.
    const QPoint at = list->visualItemRect(Line(list, text)).center();
    // The first click selects the line, so the double click that follows acts on a selected line.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Selecting a line by clicking it, as a user would, runs the same signals as a real selection.
void SelectUserLine(QWidget* dlg, const QString& login) { ClickLine(Child<QListWidget>(dlg, "lbUsers"), login); }

// The texts of all lines, top to bottom.
QStringList Lines(QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The check states of the rights list as "description=1/0".
QStringList Checks(QWidget* editor)
{
    // Each line gives, for example, "Buchungen=1" for a checked right.
    auto* list = Child<QListWidget>(editor, "lbRights");
    QStringList checks;
    for (int i = 0; i < list->count(); ++i)
        checks << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? QStringLiteral("=1") : QStringLiteral("=0"));
    return checks;
}

// Flips one right's check box with the space key.
void ToggleRight(QWidget* editor, const QString& description)
{
    auto* list = Child<QListWidget>(editor, "lbRights");
    // The click makes the line current, and Space then toggles the check box of that current item.
    ClickLine(list, description);
    QTest::keyClick(list, Qt::Key_Space);
}

// Types text key by key; letters outside ASCII, which have no key code of their own, are inserted.
void TypeKeys(QLineEdit* edit, const QString& text)
{
    // ASCII letters go in as key clicks, each letter its own key; e.g. "Jörg" gives three clicks
    // and one insert of "ö".
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            edit->insert(QString(c));
    }
}

void TypeInto(QLineEdit* edit, const QString& text)
{
    // Cleared first, so the text replaces what the field held.
    edit->clear();
    TypeKeys(edit, text);
}

// Fills the password field and its confirmation.
void TypePasswords(QWidget* editor, const QString& first, const QString& second)
{
    TypeInto(Edit(editor, "edPassword1"), first);
    TypeInto(Edit(editor, "edPassword2"), second);
}

// Answers the input box of "Anlegen"; accept false cancels it.
void AnswerInputBox(QInputDialog* box, const QString& text, bool accept)
{
    // The box must show its title and prompt and open empty; then it is filled and closed with OK
    // or Cancel.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Neuer Benutzer"));
    EXPECT_EQ(box->labelText(), QStringLiteral("Benutzername"));
    auto* edit = box->findChild<QLineEdit*>();
    EXPECT_TRUE(edit->text().isEmpty());
    TypeKeys(edit, text);
    auto* buttons = box->findChild<QDialogButtonBox*>();
    QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
}

// The user's stored right records as "ID=1/0" in stored order, e.g. "101=1"; compare Checks, which
// gives descriptions in list order.
QStringList RightStates(const TUserRights& rights)
{
    QStringList states;
    for (const auto& r : rights)
        states << r->ID + (r->Allowed ? QStringLiteral("=1") : QStringLiteral("=0"));
    return states;
}

// Each test gets a temp directory with the saved users, three master rights 101 to 103, and four
// users: ADMIN, MAIER with data and scrambled rights, GESPERRT locked, and NEULING without right
// records.
class UserAdmin : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // these tests drive modal dialogs
protected:
    void SetUp() override
    {
        dir = testing_support::NewTempDir(QStringLiteral("users"));
        // The directory with a trailing separator.
        verw.Dir = dir + QLatin1Char('/');
        verw.Loaded = true;
        AddRight(verw.Users.Rights, QStringLiteral("101"), QStringLiteral("Buchungen"), true);
        AddRight(verw.Users.Rights, QStringLiteral("102"), QStringLiteral("Rechnungen"), true);
        AddRight(verw.Users.Rights, QStringLiteral("103"), QStringLiteral("Statistik"), true);

        TUser* admin = Add(kAdmin, QStringLiteral("GEHEIM"));
        // A record with the right switched off, which the editor test expects to be ignored for
        // ADMIN and kept as it is.
        AddRight(admin->Rights, QStringLiteral("102"), QString(), false); // ADMIN has it all the same
        TUser* maier = Add(QStringLiteral("MAIER"), QStringLiteral("MAIER1"));
        maier->Name = QStringLiteral("Maier");
        maier->Vorname = QStringLiteral("Hans");
        maier->Bemerkung = QStringLiteral("Rezeption");
        // Another order than the master list, and a right the master list no longer has.
        AddRight(maier->Rights, QStringLiteral("999"), QStringLiteral("alt"), false);
        AddRight(maier->Rights, QStringLiteral("103"), QString(), false);
        AddRight(maier->Rights, QStringLiteral("101"), QString(), true);
        AddRight(maier->Rights, QStringLiteral("102"), QString(), false);
        TUser* gesperrt = Add(QStringLiteral("GESPERRT"), QStringLiteral("ZU1234"));
        gesperrt->Locked = true;
        Add(QStringLiteral("NEULING"), QStringLiteral("NEU123")); // never edited: no rights records
        // Saved once, so tests that reload from the directory start from these same users.
        ASSERT_TRUE(verw.Save(dir));
    }

    TUser* Add(const QString& login, const QString& password)
    {
        auto user = std::make_unique<TUser>();
        user->User = login;
        user->SetPassword(password);
        // The pointer is taken before the unique_ptr is handed to the list.
        TUser* raw = user.get();
        verw.Users.AddUser(user);
        return raw;
    }

    TUser* Find(const QString& login) const { return verw.Users.FindUser(login); }

    // Runs the user administration; act drives it and must close it.
    void RunAdmin(std::function<void(TUserVerwEditUsers*)> act)
    {
        // Armed before the blocking call; if act leaves the dialog open, the call never returns.
        WhenShown<TUserVerwEditUsers>(act);
        ShowUserAdmin(&owner, verw.Users);
    }

    // Runs the editor on a user; act drives it and must close it.
    bool RunEditor(TUser& user, std::function<void(TUserVerwEditUserDlg*)> act)
    {
        WhenShown<TUserVerwEditUserDlg>(act);
        // True only when the editor was closed with OK and its data stored; Cancel and a failed
        // store give false.
        return EditUserDialog(&owner, verw.Users, user, verw.Users.Rights);
    }

    QString dir;
    TUserVerw verw;
    QWidget owner;
};

} // namespace

TEST_F(UserAdmin, ListShowsUsersAndEnablesButtonsBySelection)
{
    testing_support::ScriptedMessages messages;
    RunAdmin([&](TUserVerwEditUsers* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Benutzerverwaltung"));
        EXPECT_EQ(Caption(dlg, "lblUsers"), QStringLiteral("Liste der Benutzer"));
        const std::pair<const char*, const char*> captions[] = {
            {"pbNew", "A&nlegen"}, {"pbEdit", "&Bearbeiten"}, {"pbDelete", "&Löschen"}, {"pbLock", "S&perren"}, {"pbClose", "&Schließen"}};
        for (const auto& [name, caption] : captions)
            EXPECT_EQ(Button(dlg, name)->text(), QString::fromUtf8(caption)) << name;

        auto* list = Child<QListWidget>(dlg, "lbUsers");
        // The list keeps the order in which the users were added.
        EXPECT_EQ(Lines(list), (QStringList{kAdmin, QStringLiteral("MAIER"), QStringLiteral("GESPERRT"), QStringLiteral("NEULING")}));
        // Only the locked user carries a pixmap; only ADMIN is drawn in red, the others have no
        // role data at all.
        EXPECT_TRUE(Line(list, QStringLiteral("GESPERRT"))->data(Qt::DecorationRole).canConvert<QPixmap>()) << "lock image";
        EXPECT_FALSE(Line(list, QStringLiteral("MAIER"))->data(Qt::DecorationRole).isValid());
        EXPECT_EQ(Line(list, kAdmin)->data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        EXPECT_FALSE(Line(list, QStringLiteral("MAIER"))->data(Qt::ForegroundRole).isValid());

        struct Case {
            QString select; // empty: no selection
            bool edit, remove;
            QString lockCaption, name, vorname, bemerkung;
        };
        // ADMIN can be edited but neither deleted nor locked. Without a selection the lock caption
        // keeps its access key; with one it reads Sperren or Entsperren without it.
        const Case cases[] = {
            {QString(), false, false, QStringLiteral("S&perren"), {}, {}, {}},
            {kAdmin, true, false, QStringLiteral("Sperren"), {}, {}, {}},
            {QStringLiteral("MAIER"), true, true, QStringLiteral("Sperren"), QStringLiteral("Maier"), QStringLiteral("Hans"), QStringLiteral("Rezeption")},
            {QStringLiteral("GESPERRT"), true, true, QStringLiteral("Entsperren"), {}, {}, {}},
        };
        // All cases run on one dialog in this order; a selection carries on and no case clears it,
        // so the case without a selection must come first.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.select.toStdString());
            if (!c.select.isEmpty())
                SelectUserLine(dlg, c.select);
            EXPECT_EQ(Button(dlg, "pbEdit")->isEnabled(), c.edit);
            EXPECT_EQ(Button(dlg, "pbDelete")->isEnabled(), c.remove);
            EXPECT_EQ(Button(dlg, "pbLock")->isEnabled(), c.remove);
            EXPECT_EQ(Button(dlg, "pbLock")->text(), c.lockCaption);
            EXPECT_EQ(LabelText(dlg, "txtName"), c.name);
            EXPECT_EQ(LabelText(dlg, "txtVorname"), c.vorname);
            EXPECT_EQ(LabelText(dlg, "txtBemerkung"), c.bemerkung);
        }
        Click(dlg, "pbClose");
    });
    EXPECT_TRUE(messages.Shown().isEmpty());
}

TEST_F(UserAdmin, ChangesReachTheFilesThroughEditUsers)
{
    // NEULING is logged in, so deleting him must log him out.
    verw.CurrentUser = Find(QStringLiteral("NEULING"));
    testing_support::ScriptedMessages messages;
    // One Yes, for the confirmation of the delete.
    messages.Answer(mrYes); // "Eintrag löschen ?"
    // Armed before EditUsers at the end; every inner dialog is armed inside the outer act before
    // the action that opens it, as each such action blocks.
    WhenShown<TUserVerwEditUsers>([&](TUserVerwEditUsers* dlg) {
        // Create "Neu" typed in small letters; the editor gets password, data and rights.
        WhenShown<QInputDialog>([&](QInputDialog* box) {
            // Armed inside the input box act before it is answered, because accepting the box
            // opens the editor while the click on pbNew is still running.
            WhenShown<TUserVerwEditUserDlg>([&](TUserVerwEditUserDlg* ed) {
                // The login typed as "neu" arrives in capitals and cannot be changed in the
                // editor.
                EXPECT_EQ(Edit(ed, "edUser")->text(), QStringLiteral("NEU"));
                EXPECT_TRUE(Edit(ed, "edUser")->isReadOnly());
                // A new user starts with every master right checked.
                EXPECT_EQ(Checks(ed), (QStringList{QStringLiteral("Buchungen=1"), QStringLiteral("Rechnungen=1"), QStringLiteral("Statistik=1")}));
                TypePasswords(ed, QStringLiteral("abcd"), QStringLiteral("abcd"));
                // The password fields also turn small letters into capitals.
                EXPECT_EQ(Edit(ed, "edPassword1")->text(), QStringLiteral("ABCD"));
                TypeInto(Edit(ed, "edName"), QStringLiteral("Neumann"));
                TypeInto(Edit(ed, "edVorname"), QStringLiteral("Jörg"));
                TypeInto(Edit(ed, "edBemerkung"), QStringLiteral("Nachtportier"));
                // Switches 102 off, which the reread file must show as "102=0".
                ToggleRight(ed, QStringLiteral("Rechnungen"));
                Click(ed, "pbOk");
            });
            AnswerInputBox(box, QStringLiteral("neu"), true);
        });
        Click(dlg, "pbNew");
        auto* list = Child<QListWidget>(dlg, "lbUsers");
        // The new user is appended at the end and stays selected, so its data show at once.
        EXPECT_EQ(Lines(list).last(), QStringLiteral("NEU"));
        EXPECT_EQ(LabelText(dlg, "txtName"), QStringLiteral("Neumann")) << "the new user stays selected";

        // Lock MAIER.
        SelectUserLine(dlg, QStringLiteral("MAIER"));
        // Lock and unlock act on the selected line: the caption and the lock image follow the
        // state.
        Click(dlg, "pbLock");
        EXPECT_EQ(Button(dlg, "pbLock")->text(), QStringLiteral("Entsperren"));
        EXPECT_TRUE(Line(list, QStringLiteral("MAIER"))->data(Qt::DecorationRole).canConvert<QPixmap>());
        // Unlock GESPERRT.
        SelectUserLine(dlg, QStringLiteral("GESPERRT"));
        Click(dlg, "pbLock");
        EXPECT_EQ(Button(dlg, "pbLock")->text(), QStringLiteral("Sperren"));
        EXPECT_FALSE(Line(list, QStringLiteral("GESPERRT"))->data(Qt::DecorationRole).isValid());

        // New password for MAIER by a double click; the other fields stay.
        WhenShown<TUserVerwEditUserDlg>([&](TUserVerwEditUserDlg* ed) {
            EXPECT_EQ(Edit(ed, "edUser")->text(), QStringLiteral("MAIER"));
            EXPECT_TRUE(Edit(ed, "edPassword1")->text().isEmpty()) << "the stored password is never shown";
            EXPECT_TRUE(Edit(ed, "edPassword2")->text().isEmpty());
            EXPECT_EQ(Edit(ed, "edName")->text(), QStringLiteral("Maier"));
            // The two entries differ only in case; both become NEUES1 and count as equal.
            TypePasswords(ed, QStringLiteral("Neues1"), QStringLiteral("neues1"));
            Click(ed, "pbOk");
        });
        // A double click on a line opens the editor like Bearbeiten.
        DoubleClickLine(list, QStringLiteral("MAIER"));

        // Delete NEULING, the logged-in user.
        SelectUserLine(dlg, QStringLiteral("NEULING"));
        // The confirmation is answered Yes by the script.
        Click(dlg, "pbDelete");
        EXPECT_EQ(Lines(list), (QStringList{kAdmin, QStringLiteral("MAIER"), QStringLiteral("GESPERRT"), QStringLiteral("NEU")}));
        // After the delete no line is selected, so Bearbeiten is off.
        EXPECT_FALSE(Button(dlg, "pbEdit")->isEnabled());
        Click(dlg, "pbClose");
    });
    verw.EditUsers(&owner, true);

    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Eintrag löschen ?")});
    EXPECT_EQ(messages.Shown()[0].type, mtConfirmation);
    EXPECT_EQ(messages.Shown()[0].buttons, mbYesNo);
    EXPECT_EQ(verw.CurrentUser, nullptr) << "the deleted user is logged out";

    // Reading the directory back proves that every change of the session reached the files.
    TUserVerw reread;
    ASSERT_TRUE(reread.Load(dir));
    QStringList logins;
    for (const auto& u : reread.Users)
        logins << u->User;
    EXPECT_EQ(logins, (QStringList{kAdmin, QStringLiteral("MAIER"), QStringLiteral("GESPERRT"), QStringLiteral("NEU")}));

    const TUser* neu = reread.Users.FindUser(QStringLiteral("NEU"));
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ(neu->Name, QStringLiteral("Neumann"));
    EXPECT_EQ(neu->Vorname, QStringLiteral("Jörg"));
    EXPECT_EQ(neu->Bemerkung, QStringLiteral("Nachtportier"));
    EXPECT_TRUE(neu->CheckPassword(QStringLiteral("ABCD")));
    EXPECT_FALSE(neu->Locked);
    // The new user's records in master order, with 102 switched off in the editor.
    EXPECT_EQ(RightStates(neu->Rights), (QStringList{QStringLiteral("101=1"), QStringLiteral("102=0"), QStringLiteral("103=1")}));
    EXPECT_FALSE(neu->HasRight(QStringLiteral("102")));

    const TUser* maier = reread.Users.FindUser(QStringLiteral("MAIER"));
    ASSERT_NE(maier, nullptr);
    EXPECT_TRUE(maier->Locked);
    EXPECT_TRUE(maier->CheckPassword(QStringLiteral("NEUES1")));
    EXPECT_FALSE(maier->CheckPassword(QStringLiteral("MAIER1")));
    EXPECT_EQ(maier->Name, QStringLiteral("Maier"));
    EXPECT_EQ(RightStates(maier->Rights),
              (QStringList{QStringLiteral("999=0"), QStringLiteral("101=1"), QStringLiteral("102=0"), QStringLiteral("103=0")}))
        << "kept non-master right first, then the master rights in master order";
    // The unlock made in the list is in the file too.
    EXPECT_FALSE(reread.Users.FindUser(QStringLiteral("GESPERRT"))->Locked);
    EXPECT_TRUE(reread.Users.FindUser(kAdmin)->CheckPassword(QStringLiteral("GEHEIM")));

    // The new user logs in through the login dialog, typed in small letters.
    WhenShown<QDialog>([](QDialog* login) {
        QTest::keyClicks(Edit(login, "edUser"), QStringLiteral("neu"));
        QTest::keyClicks(Edit(login, "edPassword"), QStringLiteral("abcd"));
        Click(login, "pbOk");
    });
    EXPECT_EQ(ShowLoginDialog(&owner, reread.Users), neu);
}

TEST_F(UserAdmin, CreatingAUser)
{
    struct Case {
        const char* what;
        QString typed;
        bool confirm;          // the input box
        bool editorOpens;
        bool editorOk;
        QStringList messages;  // shown
        QString added;         // login of the user afterwards in the list, or empty
    };
    // 25 letters, of which the input takes the first 20, in capitals.
    const QString twentyFive = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    // An existing name typed in small letters is refused before the editor opens; a cancelled box
    // or an empty name add nothing; a cancelled editor drops the user again.
    const Case cases[] = {
        {"editor OK", QStringLiteral("Müller"), true, true, true, {}, QStringLiteral("MÜLLER")},
        {"25 characters, OK", twentyFive, true, true, true, {}, QStringLiteral("ABCDEFGHIJKLMNOPQRST")},
        {"25 characters, editor cancelled", twentyFive, true, true, false, {}, {}},
        {"editor cancelled", QStringLiteral("x"), true, true, false, {}, {}},
        {"existing name in small letters", QStringLiteral("maier"), true, false, false, {QStringLiteral("Benutzer existiert bereits!")}, {}},
        {"input box cancelled", QStringLiteral("y"), false, false, false, {}, {}},
        {"nothing typed", QString(), true, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count before, so each case checks that at most one user was added.
        const int before = verw.Users.Count();
        testing_support::ScriptedMessages messages;
        // One OK for each message the case expects.
        for (int i = 0; i < c.messages.size(); ++i)
            messages.Answer(mrOk);
        bool editorShown = false;
        RunAdmin([&](TUserVerwEditUsers* dlg) {
            WhenShown<QInputDialog>([&](QInputDialog* box) {
                // The editor is armed only where it must open, and editorShown records that it
                // did.
                if (c.editorOpens)
                    WhenShown<TUserVerwEditUserDlg>([&](TUserVerwEditUserDlg* ed) {
                        editorShown = true;
                        if (c.editorOk)
                            TypePasswords(ed, QStringLiteral("pass"), QStringLiteral("pass"));
                        Click(ed, c.editorOk ? "pbOk" : "pbCancel");
                    });
                AnswerInputBox(box, c.typed, c.confirm);
            });
            Click(dlg, "pbNew");
            EXPECT_EQ(Lines(Child<QListWidget>(dlg, "lbUsers")).size(), before + (c.added.isEmpty() ? 0 : 1));
            Click(dlg, "pbClose");
        });
        EXPECT_EQ(editorShown, c.editorOpens);
        EXPECT_EQ(messages.Texts(), c.messages);
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(messages.Shown()[0].type, mtError);
        }
        EXPECT_EQ(verw.Users.Count(), before + (c.added.isEmpty() ? 0 : 1));
        if (!c.added.isEmpty()) {
            ASSERT_NE(Find(c.added), nullptr);
            EXPECT_TRUE(Find(c.added)->CheckPassword(QStringLiteral("PASS")));
            // The added user is removed, so each case starts from the same four users.
            verw.Users.DeleteUser(c.added);
        }
        // A name that clashes must not touch the user who already has it.
        EXPECT_EQ(Find(QStringLiteral("MAIER"))->Name, QStringLiteral("Maier")) << "the existing user is untouched";
    }
}

TEST_F(UserAdmin, EditorPasswordRules)
{
    struct Case {
        const char* what;
        QString user;            // edited user
        QString first, second;   // typed
        bool accepted;
        QString passwordAfter;   // checked when accepted
    };
    // An empty pair keeps the stored password, 4 to 20 characters are taken, and the confirmation
    // is compared after upper case, so "wxyz" and "WXYZ" match. A user without a password must
    // type one.
    const Case cases[] = {
        {"both empty keep the stored password", QStringLiteral("MAIER"), {}, {}, true, QStringLiteral("MAIER1")},
        {"exactly 4 characters twice", QStringLiteral("MAIER"), QStringLiteral("wxyz"), QStringLiteral("WXYZ"), true, QStringLiteral("WXYZ")},
        {"20 characters", QStringLiteral("MAIER"), QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("abcdefghijklmnopqrst"), true,
         QStringLiteral("ABCDEFGHIJKLMNOPQRST")},
        {"3 characters", QStringLiteral("MAIER"), QStringLiteral("abc"), QStringLiteral("abc"), false, {}},
        {"confirmation differs", QStringLiteral("MAIER"), QStringLiteral("abcd"), QStringLiteral("abce"), false, {}},
        {"confirmation missing", QStringLiteral("MAIER"), QStringLiteral("abcd"), {}, false, {}},
        {"only the confirmation", QStringLiteral("MAIER"), {}, QStringLiteral("abcd"), false, {}},
        {"user without password must get one", QStringLiteral("OHNE"), {}, {}, false, {}},
    };
    // A user without any password, added after the fixture saved the files.
    auto ohne = std::make_unique<TUser>();
    ohne->User = QStringLiteral("OHNE");
    verw.Users.AddUser(ohne);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TUser* user = Find(c.user);
        // Kept to show that a refused entry leaves the stored password as it was.
        const QString storedBefore = user->Password;
        testing_support::ScriptedMessages messages;
        // One OK for the information box of a refusal.
        if (!c.accepted)
            messages.Answer(mrOk);
        bool stayedOpen = false;
        bool focusOnFirst = false;
        const bool result = RunEditor(*user, [&](TUserVerwEditUserDlg* ed) {
            EXPECT_EQ(ed->windowTitle(), QStringLiteral("Benutzer bearbeiten"));
            EXPECT_TRUE(Edit(ed, "edPassword1")->text().isEmpty());
            EXPECT_TRUE(Edit(ed, "edPassword2")->text().isEmpty());
            TypePasswords(ed, c.first, c.second);
            // Tab from the name field, so focus on the first password field afterwards must come
            // from the dialog itself.
            QTest::keyClick(Edit(ed, "edName"), Qt::Key_Tab); // focus away from the password
            Click(ed, "pbOk");
            // After the click a refused editor is still open, the information box already
            // answered.
            stayedOpen = ed->isVisible();
            focusOnFirst = ed->focusWidget() == Edit(ed, "edPassword1");
            // A refused editor is cancelled, so RunEditor returns false.
            if (stayedOpen)
                Click(ed, "pbCancel");
        });
        EXPECT_EQ(result, c.accepted);
        EXPECT_EQ(stayedOpen, !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(messages.Shown().isEmpty());
            EXPECT_TRUE(user->CheckPassword(c.passwordAfter));
            // An accepted password is stored as a hash, never in the clear.
            EXPECT_TRUE(userpassword::IsPasswordHash(user->Password)) << "never kept in the clear";
        } else {
            EXPECT_TRUE(focusOnFirst);
            EXPECT_EQ(messages.Texts(), QStringList{kPasswordRule});
            EXPECT_EQ(messages.Shown()[0].type, mtInformation);
            EXPECT_EQ(messages.Shown()[0].buttons, mbOK);
            EXPECT_EQ(user->Password, storedBefore);
        }
    }
}

TEST_F(UserAdmin, EditorCancelOrFailureLeavesTheUserUnchanged)
{
    TUser* maier = Find(QStringLiteral("MAIER"));
    // Password and rights before, to compare after the editor.
    const QString password = maier->Password;
    const QStringList rights = RightStates(maier->Rights);
    struct Case {
        const char* what;
        std::function<void(TUserVerwEditUserDlg*)> close;
    };
    const Case cases[] = {
        {"Abbrechen", [](TUserVerwEditUserDlg* ed) { Click(ed, "pbCancel"); }},
        // A right registered while the editor is open has no check box: storing fails.
        {"failure", [this](TUserVerwEditUserDlg* ed) {
             // Right 104 enters the master list after the check boxes were built, so OK finds no
             // box for it.
             AddRight(verw.Users.Rights, QStringLiteral("104"), QStringLiteral("Neu registriert"), true);
             Click(ed, "pbOk");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScriptedMessages messages;
        // Every field is changed before closing, so any of them leaking through would show below.
        const bool result = RunEditor(*maier, [&](TUserVerwEditUserDlg* ed) {
            TypePasswords(ed, QStringLiteral("anders"), QStringLiteral("anders"));
            TypeInto(Edit(ed, "edName"), QStringLiteral("Anders"));
            Click(ed, "pbAllOff");
            c.close(ed);
        });
        // Cancel and failure alike return false, change nothing and show no message.
        EXPECT_FALSE(result);
        EXPECT_EQ(maier->Name, QStringLiteral("Maier"));
        EXPECT_EQ(maier->Password, password);
        EXPECT_EQ(RightStates(maier->Rights), rights);
        EXPECT_TRUE(messages.Shown().isEmpty());
    }

    // A user being created is removed again when its editor fails.
    testing_support::ScriptedMessages messages;
    RunAdmin([&](TUserVerwEditUsers* dlg) {
        WhenShown<QInputDialog>([&](QInputDialog* box) {
            WhenShown<TUserVerwEditUserDlg>([&](TUserVerwEditUserDlg* ed) {
                // Right 105 joins the master list while the new user's editor is open, so its OK
                // fails like the one above.
                AddRight(verw.Users.Rights, QStringLiteral("105"), QStringLiteral("Noch einer"), true);
                TypePasswords(ed, QStringLiteral("pass"), QStringLiteral("pass"));
                Click(ed, "pbOk");
            });
            // Typed "kaputt" becomes the login KAPUTT, which must not remain in the list.
            AnswerInputBox(box, QStringLiteral("kaputt"), true);
        });
        Click(dlg, "pbNew");
        Click(dlg, "pbClose");
    });
    EXPECT_EQ(Find(QStringLiteral("KAPUTT")), nullptr);
}

TEST_F(UserAdmin, EditorRightsPage)
{
    // ADMIN: every right checked, the page disabled, his own records untouched.
    TUser* admin = Find(kAdmin);
    // ADMIN shows all rights checked despite his "102=0" record, with the rights list and its
    // buttons off.
    const bool adminResult = RunEditor(*admin, [](TUserVerwEditUserDlg* ed) {
        EXPECT_EQ(Checks(ed), (QStringList{QStringLiteral("Buchungen=1"), QStringLiteral("Rechnungen=1"), QStringLiteral("Statistik=1")}));
        EXPECT_FALSE(Child<QListWidget>(ed, "lbRights")->isEnabled());
        for (const char* name : {"pbAllOn", "pbAllOff", "pbCopyRights"})
            EXPECT_FALSE(Button(ed, name)->isEnabled()) << name;
        EXPECT_EQ(Child<QGroupBox>(ed, "gbUser")->title(), QStringLiteral("Benutzerdaten"));
        EXPECT_EQ(Caption(ed, "lblPassword2"), QStringLiteral("Bestätigung"));
        EXPECT_EQ(Edit(ed, "edName")->maxLength(), 40);
        EXPECT_EQ(Edit(ed, "edBemerkung")->maxLength(), 255);
        EXPECT_EQ(Edit(ed, "edPassword1")->echoMode(), QLineEdit::Password);
        // The read-only login field is left out of the tab order.
        EXPECT_EQ(Edit(ed, "edUser")->focusPolicy() & Qt::TabFocus, 0) << "not in the tab order";
        Click(ed, "pbOk");
    });
    EXPECT_TRUE(adminResult);
    // OK on ADMIN leaves his one record as it was.
    EXPECT_EQ(RightStates(admin->Rights), QStringList{QStringLiteral("102=0")});

    // "Alle einschalten" / "Alle ausschalten" and the starting states of MAIER (other order, master order shown).
    TUser* maier = Find(QStringLiteral("MAIER"));
    EXPECT_TRUE(RunEditor(*maier, [](TUserVerwEditUserDlg* ed) {
        // MAIER's records are shown in master order by description, matched by ID; the right 999,
        // not in the master list, gets no line.
        EXPECT_EQ(Checks(ed), (QStringList{QStringLiteral("Buchungen=1"), QStringLiteral("Rechnungen=0"), QStringLiteral("Statistik=0")}));
        Click(ed, "pbAllOn");
        EXPECT_EQ(Checks(ed), (QStringList{QStringLiteral("Buchungen=1"), QStringLiteral("Rechnungen=1"), QStringLiteral("Statistik=1")}));
        Click(ed, "pbAllOff");
        EXPECT_EQ(Checks(ed), (QStringList{QStringLiteral("Buchungen=0"), QStringLiteral("Rechnungen=0"), QStringLiteral("Statistik=0")}));
        Click(ed, "pbOk");
    }));
    // Stored after OK: the unknown right 999 first, then 101 to 103 in master order, all off.
    EXPECT_EQ(RightStates(maier->Rights), (QStringList{QStringLiteral("999=0"), QStringLiteral("101=0"), QStringLiteral("102=0"), QStringLiteral("103=0")}));
    // The master rights are stored without descriptions; only 999 keeps its own.
    for (const auto& r : maier->Rights)
        if (r->ID != QStringLiteral("999")) {
            EXPECT_TRUE(r->Description.isEmpty());
        }
}

TEST_F(UserAdmin, CopyingRights)
{
    // MAIER's own records are in another order than the master list.
    TUser* maier = Find(QStringLiteral("MAIER"));
    struct Case {
        const char* what;
        QString source;      // chosen in the chooser; empty: chooser cancelled
        bool doubleClick;
        int answer;          // to the question
        QStringList checks;  // afterwards, starting from all off
    };
    // Each case switches every right off before copying, so this is also what an undone copy
    // leaves.
    const QStringList allOff{QStringLiteral("Buchungen=0"), QStringLiteral("Rechnungen=0"), QStringLiteral("Statistik=0")};
    // NEULING has no records and copies as all on; MAIER is copied by ID despite his order; No and
    // a cancelled chooser leave all off.
    const Case cases[] = {
        {"never edited user: all on", QStringLiteral("NEULING"), false, mrYes, {QStringLiteral("Buchungen=1"), QStringLiteral("Rechnungen=1"), QStringLiteral("Statistik=1")}},
        {"other order, by right ID", QStringLiteral("MAIER"), true, mrYes, {QStringLiteral("Buchungen=1"), QStringLiteral("Rechnungen=0"), QStringLiteral("Statistik=0")}},
        {"question answered No", QStringLiteral("NEULING"), false, mrNo, allOff},
        {"chooser cancelled", QString(), false, 0, allOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScriptedMessages messages;
        // A question is scripted only for cases where a source is chosen.
        if (c.answer)
            messages.Answer(c.answer);
        // GESPERRT is the target in every case; its editor is cancelled at the end, so nothing is
        // stored.
        TUser* target = Find(QStringLiteral("GESPERRT"));
        EXPECT_FALSE(RunEditor(*target, [&](TUserVerwEditUserDlg* ed) {
            Click(ed, "pbAllOff");
            // Armed before the click on pbCopyRights that opens the chooser.
            WhenShown<TUserVerwListDlg>([&](TUserVerwListDlg* chooser) {
                EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Benutzer auswählen"));
                EXPECT_EQ(Caption(chooser, "lblUsers"), QStringLiteral("Liste der Benutzer"));
                EXPECT_EQ(Button(chooser, "pbOk")->text(), QStringLiteral("Übernehmen"));
                EXPECT_EQ(Button(chooser, "pbCancel")->text(), QStringLiteral("Abbrechen"));
                auto* list = Child<QListWidget>(chooser, "lbUsers");
                EXPECT_EQ(Lines(list), (QStringList{kAdmin, QStringLiteral("MAIER"), QStringLiteral("GESPERRT"), QStringLiteral("NEULING")}));
                // OK stays off until a line is selected.
                EXPECT_FALSE(Button(chooser, "pbOk")->isEnabled());
                if (c.source.isEmpty()) {
                    Click(chooser, "pbCancel");
                    return;
                }
                if (c.doubleClick) {
                    // A double click takes the line without OK.
                    DoubleClickLine(list, c.source);
                    return;
                }
                ClickLine(list, c.source);
                EXPECT_TRUE(Button(chooser, "pbOk")->isEnabled());
                // The name label shows the selected user's name; only MAIER has one.
                EXPECT_EQ(LabelText(chooser, "txtName"), c.source == QStringLiteral("MAIER") ? QStringLiteral("Maier") : QString());
                Click(chooser, "pbOk");
            });
            Click(ed, "pbCopyRights");
            EXPECT_EQ(Checks(ed), c.checks);
            Click(ed, "pbCancel");
        }));
        if (c.answer) {
            // The question names the source user, e.g. "Alle Rechte von Benutzer MAIER übernehmen
            // ?".
            EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Alle Rechte von Benutzer %1 übernehmen ?").arg(c.source)});
            EXPECT_EQ(messages.Shown()[0].type, mtConfirmation);
            EXPECT_EQ(messages.Shown()[0].buttons, mbYesNo);
        } else {
            EXPECT_TRUE(messages.Shown().isEmpty());
        }
    }
    // The source's own four records are untouched by copying from it.
    EXPECT_EQ(RightStates(maier->Rights).size(), 4);
}

// Without the fixture, so the modal dialogs are announced here; the dialog is driven twice, once
// cancelled and once taken.
TEST(UserChooser, ReturnsNullWhenCancelledAndTheTakenUser)
{
    testing_support::ExpectModalWindows expected;
    TUsers users;
    for (const char* login : {"ADMIN", "EINS"}) {
        auto u = std::make_unique<TUser>();
        u->User = QString::fromLatin1(login);
        users.AddUser(u);
    }
    WhenShown<TUserVerwListDlg>([](TUserVerwListDlg* chooser) {
        ClickLine(Child<QListWidget>(chooser, "lbUsers"), QStringLiteral("EINS"));
        Click(chooser, "pbCancel");
    });
    // Cancel returns null even with a line selected.
    EXPECT_EQ(SelectUser(users), nullptr);
    WhenShown<TUserVerwListDlg>([](TUserVerwListDlg* chooser) {
        ClickLine(Child<QListWidget>(chooser, "lbUsers"), QStringLiteral("EINS"));
        Click(chooser, "pbOk");
    });
    EXPECT_EQ(SelectUser(users), users.FindUser(QStringLiteral("EINS")));
}

TEST_F(UserAdmin, EditUsersTakesInWhatAnotherWorkstationChanged)
{
    // Another workstation adds a user after the files were read here.
    ASSERT_EQ(userfixtures::RunSecond({QStringLiteral("add"), dir, QStringLiteral("ANNA"), QStringLiteral("1")}), 0);
    testing_support::ScriptedMessages messages;
    // Two OKs: one for the notice that the files are reloaded, one for the notice that they were
    // merged and saved.
    messages.Answer(mrOk).Answer(mrOk);
    WhenShown<TUserVerwEditUsers>([&](TUserVerwEditUsers* dlg) {
        // The change on disk is in the list as soon as it opens.
        EXPECT_TRUE(Lines(Child<QListWidget>(dlg, "lbUsers")).contains(QStringLiteral("ANNA1"))) << "reloaded before the list opens";
        // It adds another one while the list is open here, where MAIER is locked.
        EXPECT_EQ(userfixtures::RunSecond({QStringLiteral("add"), dir, QStringLiteral("BERT"), QStringLiteral("1")}), 0);
        SelectUserLine(dlg, QStringLiteral("MAIER"));
        // A local change while another change waits on disk, so closing must merge both.
        Click(dlg, "pbLock");
        Click(dlg, "pbClose");
    });
    verw.EditUsers(&owner, true);
    // The first box tells of the reload, the second of the merge and the save.
    ASSERT_EQ(messages.Shown().size(), 2);
    EXPECT_EQ(messages.Shown()[0].type, mtInformation);
    EXPECT_TRUE(messages.Shown()[0].text.contains(QStringLiteral("an einem anderen Arbeitsplatz geändert und werden neu geladen")));
    EXPECT_TRUE(messages.Shown()[1].text.contains(QStringLiteral("zusammengeführt und gespeichert")));

    TUserVerw reader;
    ASSERT_TRUE(reader.Load(dir));
    // Both additions and the lock are in the files afterwards, and BERT1 is in memory here too.
    EXPECT_NE(reader.Users.FindUser(QStringLiteral("ANNA1")), nullptr);
    EXPECT_NE(reader.Users.FindUser(QStringLiteral("BERT1")), nullptr) << "the change made meanwhile is kept";
    EXPECT_TRUE(reader.Users.GetLocked(QStringLiteral("MAIER")));
    EXPECT_NE(verw.Users.FindUser(QStringLiteral("BERT1")), nullptr);
}

TEST_F(UserAdmin, EnterAndEscapeDoOnlyWhatTheDialogsName)
{
    // The dialogs are built directly and shown without exec, so key clicks return at once.
    TUserVerwLoginDlg login(&owner, verw.Users);
    TUserVerwEditUsers list(&owner, verw.Users);
    TUserVerwEditUserDlg editor(&owner, verw.Users, *Find(QStringLiteral("MAIER")), verw.Users.Rights);
    TUserVerwListDlg chooser(&owner, verw.Users);
    // A selected line gives Enter something to take in the chooser.
    SelectUserLine(&chooser, QStringLiteral("MAIER"));
    struct Case {
        QDialog* dlg;
        const char* defaultButton; // null: none
        bool escapeCloses;
    };
    // Only the login has a default button and closes on Escape; the other dialogs ignore both
    // keys.
    const Case cases[] = {{&login, "pbOk", true}, {&list, nullptr, false}, {&editor, nullptr, false}, {&chooser, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dlg->windowTitle().toStdString());
        // A button is default only if named; every other one must have autoDefault off, since in a
        // dialog an autoDefault button becomes the default while it has focus.
        for (QPushButton* b : c.dlg->findChildren<QPushButton*>()) {
            const bool named = c.defaultButton && b->objectName() == QLatin1String(c.defaultButton);
            EXPECT_EQ(b->isDefault(), named) << qPrintable(b->objectName());
            if (!named) {
                EXPECT_FALSE(b->autoDefault()) << qPrintable(b->objectName()) << " would become the default when focused";
            }
        }
        testing_support::ScriptedMessages messages;
        // The login's OK with empty fields refuses, so one OK is scripted.
        if (c.defaultButton)
            messages.Answer(mrOk); // the login's OK with nothing typed refuses
        c.dlg->show();
        QTest::keyClick(c.dlg, Qt::Key_Return);
        EXPECT_TRUE(c.dlg->isVisible()) << "Enter closed it";
        // 0 is QDialog::Rejected: Enter accepted none of the dialogs.
        EXPECT_EQ(c.dlg->result(), 0);
        EXPECT_EQ(messages.Shown().size(), c.defaultButton ? 1 : 0) << "Enter runs the default button and nothing else";
        QTest::keyClick(c.dlg, Qt::Key_Escape);
        EXPECT_EQ(c.dlg->isVisible(), !c.escapeCloses);
        // Hidden again, whatever Escape did.
        c.dlg->hide();
    }
}

TEST_F(UserAdmin, TabFollowsTheReadingOrderAndLabelsHaveAccessKeys)
{
    TUserVerwLoginDlg login(&owner, verw.Users);
    TUserVerwEditUsers list(&owner, verw.Users);
    TUserVerwEditUserDlg editor(&owner, verw.Users, *Find(QStringLiteral("MAIER")), verw.Users.Rights);
    TUserVerwListDlg chooser(&owner, verw.Users);
    // A selection enables the buttons, which the focus walk below counts only when they are
    // enabled.
    for (QDialog* dlg : std::initializer_list<QDialog*>{&list, &chooser})
        SelectUserLine(dlg, QStringLiteral("MAIER"));
    struct Case {
        QDialog* dlg;
        QStringList chain;                               // Tab from the first to the last
        std::vector<std::pair<const char*, const char*>> buddies; // label, its field
    };
    // For each dialog, the widgets Tab visits in order, and the label that each field belongs to.
    const Case cases[] = {
        {&login, {"edUser", "edPassword", "pbOk", "pbCancel"}, {{"lbUser", "edUser"}, {"lbPassword", "edPassword"}}},
        {&list, {"lbUsers", "pbNew", "pbEdit", "pbDelete", "pbLock", "pbClose"}, {{"lblUsers", "lbUsers"}}},
        {&editor,
         {"edPassword1", "edPassword2", "edName", "edVorname", "edBemerkung", "lbRights", "pbAllOn", "pbAllOff", "pbCopyRights",
          "pbOk", "pbCancel"},
         {{"lblPassword1", "edPassword1"},
          {"lblPassword2", "edPassword2"},
          {"lblName", "edName"},
          {"lblVorname", "edVorname"},
          {"lblBemerkung", "edBemerkung"},
          {"lblRights", "lbRights"}}},
        {&chooser, {"lbUsers", "pbOk", "pbCancel"}, {{"lblUsers", "lbUsers"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dlg->windowTitle().toStdString());
        // The widgets Tab visits, in the order it visits them.
        QWidget* first = Child<QWidget>(c.dlg, qPrintable(c.chain.first()));
        QStringList visited{first->objectName()};
        // Walks the focus chain from the first widget and keeps only the stops of Tab: tab focus,
        // enabled, visible in the dialog and without a focus proxy. The bound of chain size plus
        // two makes an extra stop show as a mismatch and stops a chain that never returns.
        for (QWidget* w = first->nextInFocusChain(); w != first && visited.size() < c.chain.size() + 2; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(c.dlg) && !w->focusProxy())
                visited << w->objectName();
        EXPECT_EQ(visited, c.chain);

        QSet<QChar> keys;
        // The letter after the first '&', in small letters, e.g. "A&nlegen" gives 'n'; null when
        // there is no '&' or it comes last.
        const auto accessKey = [](const QString& text) {
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
        };
        // Each label points at its field and brings an access key not used before in the dialog.
        for (const auto& [label, field] : c.buddies) {
            auto* l = Child<QLabel>(c.dlg, label);
            EXPECT_EQ(l->buddy(), Child<QWidget>(c.dlg, field)) << label;
            const QChar key = accessKey(l->text());
            EXPECT_FALSE(key.isNull()) << label << " has no access key";
            EXPECT_FALSE(keys.contains(key)) << label << " repeats an access key";
            keys.insert(key);
        }
        // Buttons without an access key are skipped; the others must not repeat a key of the
        // labels or of earlier buttons.
        for (QPushButton* b : c.dlg->findChildren<QPushButton*>()) {
            const QChar key = accessKey(b->text());
            if (key.isNull())
                continue;
            EXPECT_FALSE(keys.contains(key)) << qPrintable(b->objectName()) << " repeats an access key";
            keys.insert(key);
        }
    }
}

TEST_F(UserAdmin, ListsKeepTheirWidthWhateverTheSelectedUser)
{
    TUser* maier = Find(QStringLiteral("MAIER"));
    // A very long name and a remark cut to the longest allowed, to strain the layout.
    maier->Name = QStringLiteral("Maximiliane-Friederike von Hohenzollern");
    maier->Bemerkung = QStringLiteral("Empfang und Kasse, vertritt die Buchhaltung im Urlaub, "
                                      "zuständig für Gruppenreisen, Tagungen und Firmenkunden, "
                                      "arbeitet dienstags und donnerstags nur vormittags, "
                                      "Schlüssel für das Archiv im Keller und den Tresor im Büro")
                             .left(kMaxUserBemerkung);
    TUserVerwEditUsers list(&owner, verw.Users);
    TUserVerwListDlg chooser(&owner, verw.Users);
    for (QDialog* dlg : std::initializer_list<QDialog*>{&list, &chooser}) {
        SCOPED_TRACE(dlg->windowTitle().toStdString());
        // Shown and laid out before the width is taken.
        dlg->show();
        QCoreApplication::processEvents();
        const int width = dlg->width();
        // Long, short, empty and long again: the width must not follow the selected user.
        for (const QString& login : {QStringLiteral("MAIER"), kAdmin, QStringLiteral("NEULING"), QStringLiteral("MAIER")}) {
            SelectUserLine(dlg, login);
            QCoreApplication::processEvents();
            EXPECT_EQ(dlg->width(), width) << qPrintable(login);
        }
        // The label holds the whole remark, not a shortened one.
        EXPECT_EQ(LabelText(dlg, "txtBemerkung"), maier->Bemerkung) << "the whole remark, wrapped";
        dlg->hide();
    }
}

TEST_F(UserAdmin, EditorSaysThatEmptyPasswordFieldsKeepThePassword)
{
    // Not in the list; a user being created, with no password stored.
    TUser fresh; // a user being created has no password to keep
    fresh.User = QStringLiteral("NEU");
    struct Case {
        TUser* user;
        bool hint;
    };
    for (const Case& c : {Case{Find(QStringLiteral("MAIER")), true}, Case{&fresh, false}}) {
        TUserVerwEditUserDlg editor(&owner, verw.Users, *c.user, verw.Users.Rights);
        auto* hint = Child<QLabel>(&editor, "lbPasswordHint");
        // isVisibleTo, as the editor is not shown: the hint is visible only for a user with a
        // stored password, its text the same either way.
        EXPECT_EQ(hint->isVisibleTo(&editor), c.hint) << qPrintable(c.user->User);
        EXPECT_EQ(hint->text(), QStringLiteral("Bleiben beide Passwortfelder leer, gilt das bisherige Passwort weiter."));
    }
}

TEST_F(UserAdmin, CharactersOutsideTheCodePageAreRefusedWhereTyped)
{
    const QString refusal = QStringLiteral("Das Zeichen \u201E\u0416\u201C kann nicht gespeichert werden. Erlaubt sind nur "
                                           "Zeichen des westeuropäischen Zeichensatzes (Windows-1252).");
    TUserVerwLoginDlg login(&owner, verw.Users);
    TUserVerwEditUserDlg editor(&owner, verw.Users, *Find(QStringLiteral("MAIER")), verw.Users.Rights);
    struct Case {
        QDialog* dlg;
        const char* edit;
        QString typedAfter; // what the edit keeps of "müµÿß" typed after the refusal
    };
    // The login fields and the password fields turn the letters into capitals; the name and remark
    // fields keep them as typed.
    const Case cases[] = {
        {&login, "edUser", QStringLiteral("MÜµŸß")},          {&login, "edPassword", QStringLiteral("MÜµŸß")},
        {&editor, "edPassword1", QStringLiteral("MÜµŸß")},    {&editor, "edPassword2", QStringLiteral("MÜµŸß")},
        {&editor, "edName", QStringLiteral("müµÿß")},          {&editor, "edVorname", QStringLiteral("müµÿß")},
        {&editor, "edBemerkung", QStringLiteral("müµÿß")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        testing_support::ScriptedMessages messages;
        messages.Answer(mrOk);
        QLineEdit* edit = Edit(c.dlg, c.edit);
        edit->clear();
        // The whole insert is refused, not only the one character outside the code page.
        edit->insert(QStringLiteral("\u0416ORA")); // "ЖORA"
        EXPECT_EQ(edit->text(), QString()) << "refused, not turned into \"?ORA\"";
        // The refusal message is read only after the pending events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.Texts(), QStringList{refusal});
        // After a refusal the field still takes allowed letters as usual.
        TypeKeys(edit, QStringLiteral("müµÿß"));
        EXPECT_EQ(edit->text(), c.typedAfter);
    }

    // The name prompt of "Anlegen".
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    // The name prompt of Anlegen refuses the character too; the box is then cancelled, so the
    // count stays at 4.
    RunAdmin([&](TUserVerwEditUsers* dlg) {
        WhenShown<QInputDialog>([&](QInputDialog* box) {
            auto* edit = box->findChild<QLineEdit*>();
            edit->insert(QStringLiteral("\u0416ORA"));
            QCoreApplication::processEvents();
            EXPECT_EQ(edit->text(), QString());
            AnswerInputBox(box, QStringLiteral("dora"), false);
        });
        Click(dlg, "pbNew");
        Click(dlg, "pbClose");
    });
    EXPECT_EQ(messages.Texts(), QStringList{refusal});
    EXPECT_EQ(verw.Users.Count(), 4);
}
