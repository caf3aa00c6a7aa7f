// The board's model read from the database: what a full build and a widening load.
#include "BuchungFixture.h"
#include "PlanModel.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

class PlanModelTest : public BuchungFixture {
protected:
    // The bars of the model as "room:booking" in row order.
    QStringList bars(const TPlanModel& m)
    {
        QStringList out;
        for (int i = 0; i < m.RowCount(); ++i)
            for (const auto& bar : m.Row(i)->Items)
                out << QString("%1:%2").arg(m.Row(i)->ZimmerNr).arg(bar->BuchNr);
        return out;
    }

    void setFlags(const char* field)
    {
        B->tbBelegung->Edit();
        B->tbBelegung->FieldByName(field)->SetAsBoolean(true);
        B->tbBelegung->Post();
    }
};

} // namespace

TEST_F(PlanModelTest, FullBuildLoadsThePeriodAndMovingOnTheStretchBeyond)
{
    newBuchung(1);
    addBelegung(101, At(1, 3), At(5, 3, 10)); // ends before the period
    const int touching = newBuchung(1);
    addBelegung(101, At(6, 3, 14), At(10, 3, 10)); // ends at the start
    const int later = newBuchung(2);
    addBelegung(102, At(1, 6), At(3, 6)); // starts after the period
    const int inside = newBuchung(2);
    addBelegung(104, At(12, 3), At(14, 3));
    setFlags("Checked_In");

    TPlanModel m;
    TPlanFarben farben;
    m.BuildPlan(true, At(10, 3, 10), At(20, 3), farben, false);
    ASSERT_EQ(m.RowCount(), 4);
    EXPECT_EQ(m.Caption(0), "101 (DZ) Zimmer 101");
    EXPECT_EQ(m.Caption(3), "104 (EZ) Zimmer 104");
    EXPECT_EQ(bars(m), (QStringList{QString("101:%1").arg(touching), QString("104:%1").arg(inside)}));
    const TZeitItem* bar = m.FindBar(touching, 101);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->HasCaption);
    m.FetchCaptions(0, 0); // the names of the rows shown
    EXPECT_FALSE(m.FindBar(inside, 104)->HasCaption); // not shown: not read
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption, "Albers");
    EXPECT_EQ(bar->Color, clYellow);
    EXPECT_DOUBLE_EQ(bar->BelegtVon, At(6, 3, 14));
    EXPECT_EQ(m.FindBar(inside, 104)->Color, clLime);
    EXPECT_EQ(m.FindBar(TBelegKey{inside, 2, 104}), m.FindBar(inside, 104));
    EXPECT_EQ(m.FindBar(TBelegKey{inside, 1, 104}), nullptr);

    // moving on within the loaded stretch reads nothing; beyond it, up to half a period more
    m.BuildPlan(false, At(10, 3, 10), At(18, 3), farben, false);
    EXPECT_EQ(m.BarCount(), 2);
    m.BuildPlan(false, At(20, 5), At(30, 5), farben, false); // 1.6 lies beyond the period
    EXPECT_DOUBLE_EQ(m.LoadedTo(), At(30, 5) + 5);
    ASSERT_NE(m.FindBar(later, 102), nullptr);
    m.FetchCaptions(0, m.RowCount() - 1);
    EXPECT_EQ(m.FindBar(later, 102)->Caption, "Brandt");
    EXPECT_EQ(m.FindBar(inside, 104)->Caption, "Brandt");
    EXPECT_EQ(m.BarCount(), 3);
}

TEST_F(PlanModelTest, StateColoursAndOption)
{
    struct {
        bool in, out, qv, quorvel;
        TColor colour;
    } cases[] = {{false, false, false, true, 11}, {true, false, false, true, 22}, {true, true, false, true, 33},
                 {false, true, false, true, 11},  {false, false, true, true, 44}, {false, false, true, false, 11},
                 {true, false, true, true, 22}};
    TPlanFarben farben;
    farben.Reserviert = 11;
    farben.CheckedIn = 22;
    farben.CheckedOut = 33;
    farben.QuorvelOption = 44;
    farben.Font = 55;
    for (const auto& c : cases) {
        const int nr = newBuchung(1);
        addBelegung(101, At(1, 3), At(2, 3));
        B->tbBelegung->Edit();
        B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(c.in);
        B->tbBelegung->FieldByName("Checked_Out")->SetAsBoolean(c.out);
        B->tbBelegung->FieldByName("QVOption")->SetAsBoolean(c.qv);
        B->tbBelegung->Post();
        TPlanModel m;
        m.BuildPlan(true, At(1, 3), At(10, 3), farben, c.quorvel);
        const TZeitItem* bar = m.FindBar(nr, 101);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Color, c.colour) << c.in << c.out << c.qv << c.quorvel;
        EXPECT_EQ(bar->FontColor, 55);
        B->tbBelegung->Delete();
    }
}

// Without a text colour in "Hotel.ini" a guest's name is black on light bars and white on
// dark ones; a colour given there stays as given.
TEST_F(PlanModelTest, NameColourByTheBarsBrightnessUnlessGiven)
{
    struct {
        TColor bar;
        std::optional<TColor> given;
        TColor expected;
    } cases[] = {{clYellow, {}, clBlack},          {clLime, {}, clBlack},
                 {clSilver, {}, clBlack},          {0x800000 /* navy */, {}, clWhite},
                 {0x000080 /* maroon */, {}, clWhite}, {0x404040, {}, clWhite},
                 {clYellow, 0x0000FF, 0x0000FF},   {0x800000, clBlack, clBlack}};
    const int nr = newBuchung(1);
    addBelegung(101, At(1, 3), At(2, 3));
    for (const auto& c : cases) {
        TPlanFarben farben;
        farben.Reserviert = c.bar;
        farben.Font = c.given;
        TPlanModel m;
        m.BuildPlan(true, At(1, 3), At(10, 3), farben, false);
        const TZeitItem* bar = m.FindBar(nr, 101);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->FontColor, c.expected) << std::hex << c.bar;
    }
}

TEST_F(PlanModelTest, WideningLoadsHalfAPeriodBeyondOnceWithoutDuplicates)
{
    // periods of 10 days: a step out of the loaded stretch loads up to 5 days beyond the period
    struct {
        TDateTime von, bis;
        int zimmer;
    } stays[] = {
        {At(1, 3), At(2, 3), 101},       // 0: in the first period
        {At(17, 3), At(18, 3), 102},     // 1: starts before the forward edge 18.3
        {At(18, 3), At(19, 3), 101},     // 2: starts at the forward edge
        {At(22, 2), At(23, 2), 102},     // 3: ends at the backward edge 23.2
        {At(21, 2), At(22, 2, 12), 101}, // 4: ends before it
        {At(28, 2), At(1, 3), 102},      // 5: ends at the first period's start: read by the full build only
        {At(11, 3), At(12, 3), 101},     // 6: starts at its end: read by the first step forward only
    };
    constexpr int kStays = static_cast<int>(std::size(stays));
    int nr[kStays];
    for (int i = 0; i < kStays; ++i) {
        nr[i] = newBuchung(1);
        addBelegung(stays[i].zimmer, stays[i].von, stays[i].bis);
    }
    const auto loaded = [&](const TPlanModel& m) {
        QList<int> out;
        for (int i = 0; i < kStays; ++i)
            if (m.FindBar(nr[i], stays[i].zimmer))
                out << i;
        return out;
    };
    TPlanModel m;
    TPlanFarben farben;
    struct {
        const char* step;
        bool full;
        TDateTime from, to;
        TDateTime loadedFrom, loadedTo;
        QList<int> bars;
    } steps[] = {
        {"full build", true, At(1, 3), At(11, 3), At(1, 3), At(11, 3), {0, 5}},
        {"forward out of the loaded stretch", false, At(3, 3), At(13, 3), At(1, 3), At(18, 3), {0, 1, 5, 6}},
        {"back out of it", false, At(28, 2), At(10, 3), At(23, 2), At(18, 3), {0, 1, 3, 5, 6}},
        {"back inside: nothing read", false, At(24, 2), At(6, 3), At(23, 2), At(18, 3), {0, 1, 3, 5, 6}},
        {"back beyond again", false, At(20, 2), At(2, 3), At(15, 2), At(18, 3), {0, 1, 3, 4, 5, 6}},
        {"forward beyond again", false, At(10, 3), At(20, 3), At(15, 2), At(25, 3), {0, 1, 2, 3, 4, 5, 6}},
        {"forward inside: nothing read", false, At(12, 3), At(22, 3), At(15, 2), At(25, 3), {0, 1, 2, 3, 4, 5, 6}},
        {"full build again", true, At(1, 3), At(11, 3), At(1, 3), At(11, 3), {0, 5}},
    };
    for (const auto& s : steps) {
        m.BuildPlan(s.full, s.from, s.to, farben, false);
        EXPECT_DOUBLE_EQ(m.LoadedFrom(), s.loadedFrom) << s.step;
        EXPECT_DOUBLE_EQ(m.LoadedTo(), s.loadedTo) << s.step;
        EXPECT_EQ(loaded(m), s.bars) << s.step;
        // every occupancy once: a bar read twice would be counted twice
        EXPECT_EQ(m.BarCount(), s.bars.size()) << s.step;
        QStringList all = bars(m);
        all.removeDuplicates();
        EXPECT_EQ(all.size(), s.bars.size()) << s.step;
    }
}

TEST_F(PlanModelTest, NewRoomJoinsAtTheEndOnWidening)
{
    TPlanModel m;
    TPlanFarben farben;
    m.BuildPlan(true, At(1, 3), At(11, 3), farben, false);
    DM->DB->ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (100, 'EZ', 'Neu')");
    EXPECT_FALSE(m.Widens(At(1, 3), At(11, 3)));
    m.BuildPlan(false, At(1, 3), At(11, 3), farben, false);
    EXPECT_EQ(m.RowCount(), 4); // not widened: nothing read
    EXPECT_TRUE(m.Widens(At(20, 2), At(1, 3)));
    m.BuildPlan(false, At(20, 2), At(1, 3), farben, false);
    ASSERT_EQ(m.RowCount(), 5);
    EXPECT_EQ(m.Row(4)->ZimmerNr, 100);
    m.BuildPlan(true, At(1, 3), At(11, 3), farben, false);
    EXPECT_EQ(m.Row(0)->ZimmerNr, 100);
}

TEST_F(PlanModelTest, IconsFromSalutationOrBilledMark)
{
    const int billed = newBuchung(1);
    addBelegung(101, At(1, 3), At(3, 3));
    setFlags("Abgerechnet");
    const int frau = newBuchung(1);
    addBelegung(102, At(1, 3), At(3, 3));
    const auto anrede = [this](const char* a) {
        B->tbWohnt->Edit();
        B->tbWohnt->FieldByName("Anrede")->SetAsString(a);
        B->tbWohnt->Post();
    };
    addGast("Erste");
    anrede("FR");
    addGast("Zweite");
    anrede("HR");
    const int herr = newBuchung(1);
    addBelegung(104, At(1, 3), At(3, 3));
    addGast("Dritter");
    anrede("HR");

    TPlanModel m;
    TPlanFarben farben;
    m.BuildPlan(true, At(1, 3), At(11, 3), farben, false);
    EXPECT_EQ(m.FindBar(billed, 101)->ImageIndex, 0);
    EXPECT_EQ(m.FindBar(frau, 102)->ImageIndex, -1);
    farben.Frau = "FR";
    m.BuildPlan(true, At(1, 3), At(11, 3), farben, false); // HERR missing: still the billed mark
    EXPECT_EQ(m.FindBar(billed, 101)->ImageIndex, 0);
    farben.Herr = "HR";
    m.BuildPlan(true, At(1, 3), At(11, 3), farben, false);
    EXPECT_EQ(m.FindBar(billed, 101)->ImageIndex, -1); // no guest
    EXPECT_EQ(m.FindBar(frau, 102)->ImageIndex, 1);    // the first guest counts
    EXPECT_EQ(m.FindBar(herr, 104)->ImageIndex, 2);
    farben.Herr = "hr"; // exact comparison
    m.BuildPlan(true, At(1, 3), At(11, 3), farben, false);
    EXPECT_EQ(m.FindBar(herr, 104)->ImageIndex, -1);
}

TEST_F(PlanModelTest, MovedBarLeavesItsRow)
{
    const int nr = newBuchung(1);
    addBelegung(101, At(1, 3), At(3, 3));
    TPlanModel m;
    m.BuildPlan(true, At(1, 3), At(11, 3), TPlanFarben{}, false);
    TZeitItem* bar = m.FindBar(nr, 101);
    ASSERT_TRUE(m.MoveBar(bar, m.RowOfZimmer(104)));
    bar->ZimmerNr = 104;
    EXPECT_EQ(bars(m), QStringList{QString("104:%1").arg(nr)});
    EXPECT_EQ(m.FindBar(nr, 104), bar);
    EXPECT_FALSE(m.MoveBar(bar, 9));
}
