// Services captured by room and moment on the offscreen platform: the moment against two
// back-to-back occupancies of a room, the three refusals, and the booking left current.
#include "FrontDeskDriver.h"
#include "LeistErfassung.h"
#include "ShotWindow.h"
#include "TelGebSpy.h"

#include "SysUtils.h"

#include <QPushButton>

using namespace frontdesk_driver;
using testing_support::ScriptedMessages;

namespace {

// Shown for a room number or moment that cannot be used.
const char* const kUngueltig = "Bitte gültige Zimmer-Nr. und Datum/Uhrzeit eingeben!";
// Shown when the room exists but no occupancy covers the moment.
const char* const kFrei = "Das Zimmer ist zu diesem Zeitpunkt nicht belegt!";

// Room 101 is occupied by booking 1 and then by booking 2, which arrives at 14:00 on the day
// booking 1 leaves at 10:00, so the moments around that day show which occupancy is found.
class LeistErfassungTest : public FrontDeskFixture {
public:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        if (HasFatalFailure())
            return;
        newBuchung(1);
        addBelegung(101, At(10, 5, 14), At(12, 5, 10));
        newBuchung(2);
        addBelegung(101, At(12, 5, 14), At(14, 5, 10));
        // Moves the booking cursor back to booking 1, so that finding booking 2 can be seen to
        // move it.
        B->tbBuchung->First();
    }
};

// Cases: before arrival the room is free; exactly at arrival and before departure it belongs to
// booking 1; between 10:00 and 14:00 it is free; after 14:00 it belongs to booking 2; an unknown
// room names "nicht vorhanden"; a text that is not a number, date or time gives the conversion
// message before the refusal.
TEST_F(LeistErfassungTest, MomentsAgainstBackToBackOccupancies)
{
    TelGebSpy telefon;
    const struct {
        const char *zimmer, *datum, *zeit;
        QStringList messages;
        // An empty text opens no overview; a null Bezeichnung means the room's name field is not
        // compared at all.
        const char* overview; // Nummer|Zimmer-Nr. current afterwards, or empty when none opened
        const char* bezeichnung; // null: not looked at
    } cases[] = {
        {"101", "10.05.2026", "12:00", {kFrei}, "", "Zimmer 101"},
        {"101", "10.05.2026", "14:00", {}, "1|101", "Zimmer 101"},
        {"101", "12.05.2026", "09:30", {}, "1|101", "Zimmer 101"},
        {"101", "12.05.2026", "12:00", {kFrei}, "", "Zimmer 101"},
        {"101", "12.05.2026", "15:00", {}, "2|101", "Zimmer 101"},
        {"0", "12.05.2026", "15:00", {kUngueltig}, "", "nicht vorhanden"},
        {"105", "12.05.2026", "15:00", {kUngueltig}, "", "nicht vorhanden"},
        {"abc", "12.05.2026", "15:00", {"'abc' ist kein gültiger Integerwert.", kUngueltig}, "", "vorher"},
        {"101", "32.05.2026", "15:00", {"'32.05.2026' ist kein gültiges Datum.", kUngueltig}, "", nullptr},
        {"101", "12.05.2026", "25:00", {"'25:00' ist keine gültige Zeit.", kUngueltig}, "", nullptr},
    };
    TdlgLeistErfassung dialog(nullptr);
    runModal<int>([&] { return dialog.exec(); },
                  [&](QDialog* dlg) {
                      EXPECT_EQ(dlg->windowTitle(), "Leistungen erfassen");
                      // The dialog opens with room 0 and today's date, as FormatDateTime("ddddd")
                      // writes it.
                      EXPECT_EQ(ctl<QLineEdit>(dlg, "edZimmNr")->text(), "0");
                      EXPECT_EQ(ctl<QLineEdit>(dlg, "edDatum")->text(), FormatDateTime("ddddd", Date()));
                      {
                          ScriptedMessages messages;
                          messages.Answer(mrOk);
                          // Booking with room 0 is refused before any dialog opens.
                          click(dlg, "pbBuchen");
                          EXPECT_EQ(messages.Texts(), QStringList{kUngueltig});
                      }
                      for (const auto& c : cases) {
                          SCOPED_TRACE(std::string(c.zimmer) + " " + c.datum + " " + c.zeit);
                          // A sentinel text: if it survives, the room was not looked up.
                          ctl<QLineEdit>(dlg, "edZimmbez")->setText("vorher");
                          ctl<QLineEdit>(dlg, "edZimmNr")->setText(c.zimmer);
                          ctl<QLineEdit>(dlg, "edDatum")->setText(c.datum);
                          ctl<QLineEdit>(dlg, "edZeit")->setText(c.zeit);
                          QString opened;
                          // The closer is queued only when an overview is expected; otherwise
                          // nothing modal would open to close it.
                          if (*c.overview)
                              QTimer::singleShot(0, [&] {
                                  QWidget* w = QApplication::activeModalWidget();
                                  // The widget found must be the overview, not the capture dialog
                                  // itself.
                                  ASSERT_NE(w, dlg);
                                  opened = w->metaObject()->className();
                                  click(w, "pbSchliessen");
                              });
                          ScriptedMessages messages;
                          for (int i = 0; i < c.messages.size(); ++i)
                              messages.Answer(mrOk);
                          click(dlg, "pbUebersicht");
                          EXPECT_EQ(messages.Texts(), c.messages);
                          if (c.bezeichnung) { // the room is not read after a moment that does not read
                              EXPECT_EQ(ctl<QLineEdit>(dlg, "edZimmbez")->text(), c.bezeichnung);
                          }
                          if (*c.overview) {
                              EXPECT_EQ(opened, "TdlgLstUebersicht");
                              // After an overview opens, the booking and the occupancy current in
                              // the booking module are those the moment fell in.
                              EXPECT_EQ(B->tbBuchung->FieldByName("Nummer")->AsString() + "|" +
                                            B->tbBelegung->FieldByName("Zimmer-Nr.")->AsString(),
                                        c.overview);
                          }
                          // The capture dialog stays open after each case, whatever the outcome.
                          EXPECT_TRUE(dlg->isVisible()); // ready for the next service
                      }
                      ShotWindow(dlg, "leistungen_erfassen.png");
                  },
                  "pbSchliessen");
}

// "Leistungen buchen..." opens the service booking on the occupancy found, at the moment typed.
TEST_F(LeistErfassungTest, BookingOpensTheServiceDialogOnTheOccupancy)
{
    TdlgLeistErfassung dialog(nullptr);
    QString opened;
    runModal<int>([&] { return dialog.exec(); },
                  [&](QDialog* dlg) {
                      ctl<QLineEdit>(dlg, "edZimmNr")->setText("101");
                      ctl<QLineEdit>(dlg, "edDatum")->setText("13.05.2026");
                      // This moment lies inside booking 2's occupancy of room 101.
                      ctl<QLineEdit>(dlg, "edZeit")->setText("08:15");
                      QTimer::singleShot(0, [&] {
                          QWidget* w = QApplication::activeModalWidget();
                          opened = w->metaObject()->className();
                          // Rejecting closes the booking dialog at once, so pbBuchen returns
                          // without booking anything.
                          qobject_cast<QDialog*>(w)->reject();
                      });
                      click(dlg, "pbBuchen");
                  },
                  "pbSchliessen");
    EXPECT_EQ(opened, "TdlgLeistBuchung");
    // The dialog keeps the moment it opened the booking dialog with.
    EXPECT_EQ(dialog.Zeitpunkt, At(13, 5, 8, 15));
    // Booking 2 is left current for the booking dialog to book against.
    EXPECT_EQ(B->tbBuchung->FieldByName("Nummer")->AsInteger(), 2);
}

} // namespace
