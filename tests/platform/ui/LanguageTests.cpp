// Runs under LC_ALL=C (see CMakeLists.txt): the machine speaks English, the program German.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

TEST(GermanLanguage, CalendarAndStandardButtonsSpeakGermanOnAnEnglishMachine)
{
    // On a German system the German texts would prove nothing, so the test requires another
    // language.
    ASSERT_NE(QLocale::system().language(), QLocale::German);

    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 7));
    calendar.show();
    // These object names are the ones Qt gives the calendar's month button and day view.
    auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toStdString(), "Dezember");
    auto* view = calendar.findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    // The first column of the header row is Monday.
    const QString monday = view->model()->index(0, 1).data().toString();
    EXPECT_TRUE(monday.startsWith(QStringLiteral("Mo"))) << monday.toStdString();

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    // Removes the & that marks a button's shortcut letter, so only the visible caption is
    // compared.
    const auto caption = [&](QDialogButtonBox::StandardButton b) { return buttons.button(b)->text().remove('&').toStdString(); };
    EXPECT_EQ(caption(QDialogButtonBox::Cancel), "Abbrechen");
    EXPECT_EQ(caption(QDialogButtonBox::Yes), "Ja");
    EXPECT_EQ(caption(QDialogButtonBox::No), "Nein");

    // The program's default QLocale, not the system one, writes the weekday and month names in
    // German.
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 7), QStringLiteral("dddd, d. MMMM yyyy")).toStdString(),
              "Montag, 7. Dezember 2026");
}
