// Access keys: Alt and a letter reaches one control only. A window inside the main window
// shares its letters with the main menu; a dialog and a pop-up menu have their own.
#include "BuchungDruck.h"
#include "BuchungForm.h"
#include "ConfigStatus.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "DMTelGeb.h"
#include "DataDirFixture.h"
#include "Datenbank.h"
#include "DruckManager.h"
#include "ProgramModules.h"
#include "MainForm.h"
#include "QuarnelWrapper.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QXmlStreamReader>

using testing_support::ScriptedMessages;

namespace {

// The letter a caption marks with "&" ("Buchung ände&rn": R); null without one.
QChar AccessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

// Letters and the captions that mark them.
using Keys = QMap<QChar, QStringList>;

void Add(Keys& keys, const QString& caption)
{
    const QChar key = AccessKey(caption);
    if (!key.isNull())
        keys[key] << caption;
}

// What Alt and a letter reaches in root as it stands: its shown controls, not those of
// hidden pages or of other windows.
void Collect(QWidget* root, Keys& keys)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || (w->isWindow() && w != root))
            continue;
        if (w->window() != root->window())
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            Add(keys, b->text());
        else if (auto* l = qobject_cast<QLabel*>(w))
            Add(keys, l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            Add(keys, g->title());
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                Add(keys, t->tabText(i));
    }
}

QStringList Clashes(const Keys& keys, const QString& where)
{
    QStringList out;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (it.value().size() > 1)
            out << QStringLiteral("%1: %2 on %3").arg(where, it.key(), it.value().join(QStringLiteral(" | ")));
    return out;
}

// Each page of each tab widget in turn, with the letters that reach in from outside.
QStringList ReachClashes(QWidget* root, const Keys& outside, const QString& where)
{
    Keys keys = outside;
    Collect(root, keys);
    QStringList out = Clashes(keys, where);
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(root))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            Keys page = outside;
            Collect(root, page);
            out << Clashes(page, where + QStringLiteral(" / ") + tabs->tabText(i));
        }
        tabs->setCurrentIndex(current);
    }
    out.removeDuplicates();
    return out;
}

QStringList MenuClashes(QMenu* menu, const QString& where)
{
    Keys keys;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
            Add(keys, a->text());
    QStringList out = Clashes(keys, where + QStringLiteral(" menu ") + menu->objectName());
    for (QAction* a : menu->actions())
        if (a->menu())
            out << MenuClashes(a->menu(), where);
    return out;
}

QStringList PopupClashes(QWidget* window, const QString& where)
{
    QStringList out;
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (!qobject_cast<QMenu*>(menu->parent()))
            out << MenuClashes(menu, where);
    return out;
}

// Read-only fields that Tab stops at.
QStringList ReadOnlyTabStops(QWidget* root, const QString& where)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->window() != root->window() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue; // a spin box's text: its arrows still work from the keyboard

        auto* line = qobject_cast<QLineEdit*>(w);
        auto* plain = qobject_cast<QPlainTextEdit*>(w);
        auto* rich = qobject_cast<QTextEdit*>(w);
        if ((line && line->isReadOnly()) || (plain && plain->isReadOnly()) || (rich && rich->isReadOnly()))
            out << where + QStringLiteral(": ") + w->objectName();
    }
    return out;
}

class AccessKeysTest : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // every dialog of the menu opens here
protected:
    void SetUp() override
    {
        InitConfigStatusModule();
        SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
        m_saved = TDM::DataModuleFactories();
        TDM::DataModuleFactories() = ProgramDataModules();
        CfgStatus->DatabaseDir = testing_support::NewDataDir();
        form = new TfrmMain();
        ASSERT_EQ(DM->OpenError, 0);
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(QStringLiteral("ADMIN"));
        // every entry the windows can show: online reservations and the telephone/internet link
        DM->QuorvelEnabled = true;
        VantrioMode = true;
        form->show();
    }
    void TearDown() override
    {
        VantrioMode = false;
        delete form;
        DoneConfigStatusModule();
        SetQuarnelLibraryPath(QString());
        TDM::DataModuleFactories() = m_saved;
    }
    Keys menuBarKeys() const
    {
        Keys keys;
        for (QAction* a : form->findChild<QMenuBar*>()->actions())
            if (a->isVisible())
                Add(keys, a->text());
        return keys;
    }

    TfrmMain* form = nullptr;
    QList<TDataModuleFactory> m_saved;
};

} // namespace

// Every entry of the main menu: the window it opens together with the menu's own letters, the
// dialog it opens on its own, each with its pop-up menus; and the main menu's lists. Tab passes
// over the read-only fields of each, and each shows the program's icon.
TEST_F(AccessKeysTest, WindowsOfTheMenu)
{
    QStringList clashes;
    for (QMenu* menu : form->findChild<QMenuBar*>()->findChildren<QMenu*>())
        if (qobject_cast<QMenuBar*>(menu->parent()))
            clashes << MenuClashes(menu, QStringLiteral("Hauptmenü"));
    clashes << Clashes(menuBarKeys(), QStringLiteral("Hauptmenü"));

    QStringList tabStops;
    QStringList wrongIcons;
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(form->windowIcon().cacheKey(), icon.cacheKey());
    // Dialogs are looked at and closed as they open; a dialog opened by one is closed first.
    QStringList dialogs;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        const QString name = QString::fromLatin1(dlg->metaObject()->className());
        if (!dialogs.contains(name)) {
            dialogs << name;
            clashes << ReachClashes(dlg, {}, name) << PopupClashes(dlg, name);
            tabStops << ReadOnlyTabStops(dlg, name);
            if (dlg->windowIcon().cacheKey() != icon.cacheKey())
                wrongIcons << name;
        }
        dlg->reject();
    });
    watch.start(5);

    // not windows: they end the program, change the user or the database, or leave the program
    const QList<int> skipped = {1001, 1002, 1003, 60051, 60052, 8001, 8002, 8003, 8004, 8005, 70001, 70002, 70003};
    QStringList windows;
    for (QAction* action : form->findChildren<QAction*>()) {
        const int tag = action->property("Tag").toInt();
        if (tag == 0 || skipped.contains(tag))
            continue;
        ScriptedMessages messages;
        for (int i = 0; i < 5; ++i)
            messages.Answer(mrCancel);
        form->ActionList1Execute(action);
        QApplication::processEvents();
        for (QMdiSubWindow* sub : form->MDIClient()->subWindowList()) {
            QWidget* child = sub->widget();
            const QString name = QString::fromLatin1(child->metaObject()->className());
            windows << name;
            // With the window in front, the main window's controls, its menu and the window's own.
            clashes << ReachClashes(form, menuBarKeys(), name) << PopupClashes(child, name);
            tabStops << ReadOnlyTabStops(child, name);
            if (sub->windowIcon().cacheKey() != icon.cacheKey())
                wrongIcons << name;
            if (auto* board = qobject_cast<TfrmBuchung*>(child)) {
                board->SetGroupMode(true);
                clashes << PopupClashes(child, name + QStringLiteral(" (Sammelauswahl)"));
                board->SetGroupMode(false);
            }
            sub->close();
            QApplication::processEvents();
        }
    }
    // the windows this looked at
    for (const char* name : {"TfrmBuchung", "TfrmCheckIn", "TfrmRechUebersicht", "TfrmKunden", "TfrmZimmer",
                             "TfrmBelegListe", "TfrmLeistungsListe"})
        EXPECT_TRUE(windows.contains(QString::fromLatin1(name))) << name << " " << windows.join(' ').toStdString();
    EXPECT_GE(dialogs.size(), 10) << dialogs.join(' ').toStdString();
    EXPECT_EQ(clashes.join('\n').toStdString(), "");
    EXPECT_EQ(tabStops.join('\n').toStdString(), "");
    EXPECT_EQ(wrongIcons.join(' ').toStdString(), "");
}

// Every form of the program, each page of its tabs on its own: the dialogs opened from
// windows and the windows' own forms, as they ship.
TEST_F(AccessKeysTest, NoFormMarksALetterTwice)
{
    QStringList clashes;
    int forms = 0;
    QDirIterator it(QStringLiteral(HOTEL_SOURCE_DIR "/src"), {QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++forms;
        // Keys per page: the form's own, and those of each tab page or menu by its name.
        QMap<QString, Keys> pages;
        QStringList page{QString()};       // the page each open widget element lies on
        QStringList classes;
        QString property;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QString tag = xml.name().toString();
                if (tag == QLatin1String("action")) {
                    // an action of a menu: the menus' letters are looked at on the running window
                    classes << tag;
                    page << QStringLiteral("action");
                } else if (tag == QLatin1String("widget")) {
                    const QString cls = xml.attributes().value(QLatin1String("class")).toString();
                    QString here = page.last();
                    if (!classes.isEmpty() &&
                        (classes.last() == QLatin1String("QTabWidget") || classes.last() == QLatin1String("QStackedWidget")))
                        here = xml.attributes().value(QLatin1String("name")).toString();
                    if (cls == QLatin1String("QMenu"))
                        here = QStringLiteral("menu ") + xml.attributes().value(QLatin1String("name")).toString();
                    classes << cls;
                    page << here;
                } else if (tag == QLatin1String("property") || tag == QLatin1String("attribute")) {
                    property = xml.attributes().value(QLatin1String("name")).toString();
                } else if (tag == QLatin1String("string") &&
                           (property == QLatin1String("text") || property == QLatin1String("title"))) {
                    // a tab's title belongs to the page holding the tab widget
                    const QString on = property == QLatin1String("title") && classes.size() >= 2 &&
                                               classes.at(classes.size() - 2) == QLatin1String("QTabWidget")
                                           ? page.at(page.size() - 2)
                                           : page.last();
                    Add(pages[on], xml.readElementText());
                }
            } else if (xml.isEndElement() && (xml.name() == QLatin1String("widget") || xml.name() == QLatin1String("action"))) {
                classes.removeLast();
                page.removeLast();
            }
        }
        ASSERT_FALSE(xml.hasError()) << path.toStdString();
        const QString form = QDir(QStringLiteral(HOTEL_SOURCE_DIR)).relativeFilePath(path);
        for (auto p = pages.begin(); p != pages.end(); ++p) {
            Keys keys = p.value();
            if (p.key() == QLatin1String("action"))
                continue;
            if (!p.key().isEmpty() && !p.key().startsWith(QLatin1String("menu ")))
                for (auto outer = pages[QString()].begin(); outer != pages[QString()].end(); ++outer)
                    keys[outer.key()] << outer.value();
            clashes << Clashes(keys, form + QStringLiteral(" ") + p.key());
        }
    }
    EXPECT_GT(forms, 50);
    clashes.removeDuplicates();
    EXPECT_EQ(clashes.join('\n').toStdString(), "");
}
