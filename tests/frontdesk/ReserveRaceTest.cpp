// Four workstations reserving the same two rooms for overlapping periods at once, as
// real processes: afterwards no two occupancies of a room overlap, every reservation
// reported is stored once, and every refusal met a reservation that overlaps it. Each
// post takes a few milliseconds before it writes, so that a test not joined to its post
// would let the others in.
#include "BenchBuchungContention.h"
#include "BuchungFixture.h"

TEST_F(BuchungFixture, RacingWorkstationsNeverBookARoomTwice)
{
    constexpr int kProcesses = 4;
    constexpr int kTries = 150;
    const int firstDay = static_cast<int>(At(1, 5));
    const bench::Contention run =
        bench::RunContention(RESERVE_WORKSTATION, dir, kProcesses, kTries, firstDay, 3, {101, 102});
    const QStringList faults = bench::CheckContention(run, kProcesses, kTries);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_GT(run.taken.size(), 0);      // the workstations really met
    EXPECT_GT(run.reserved.size(), 10);  // and each room was reserved many times
    EXPECT_EQ(count("BELEGUNG.DB"), run.reserved.size());
}
