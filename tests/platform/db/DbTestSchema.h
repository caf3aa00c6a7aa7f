#pragma once
// A small table set for the dataset tests: customers, bookings, occupancies,
// salutations and number ranges, with keys, indexes and referential rules.
#include "DBTables.h"
#include "PgTestServer.h"

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QLatin1Char('|')).toStdString(); }

namespace dbtest {

QList<TableDef> Schema();

// A new data directory with the schema; the database "dbHotel" is opened on it.
struct Fixture {
    QString dir;
    std::unique_ptr<TDatabase> db;
    QString serverDb; // the test server's database when the run tests the server engine
    Fixture();
    ~Fixture();
    std::unique_ptr<TTable> Table(const QString& name, bool open = true);
};

} // namespace dbtest
