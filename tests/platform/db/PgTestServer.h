#pragma once
// The throwaway database server of a test run: HOTEL_TEST_PG names its maintenance
// database (a libpq connection string). A test binary runs on the server when
// HOTEL_TEST_ENGINE is "pg"; each data directory then gets a fresh database.
#include <QString>

namespace dbtest {

bool OnServer();                  // this run tests the server engine
bool ServerAvailable();           // HOTEL_TEST_PG is set
// Makes an empty database on the test server and writes dir's "hotel-server.ini" naming it.
// Returns the database's name; raises std::runtime_error when the server refuses.
QString PrepareServerDirectory(const QString& dir);
// Drops the database (connections to it are ended).
void DropServerDatabase(const QString& name);

} // namespace dbtest
