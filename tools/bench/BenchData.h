#pragma once
// Ten years of a busy hotel, made up in memory and written into a data
// directory that the setup routine made. The model stays in memory so that
// every measurement can be checked against what was written.
#include "DateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TDatabase;

namespace bench {

struct Sizes {
    int rooms = 200;
    int occupanciesPerRoom = 750;   // ten years of stays in every room
    int customers = 60000;
    int guests = 300000;            // two per occupancy on average
    int services = 1000000;         // booked standard services
    int Occupancies() const { return rooms * occupanciesPerRoom; }
    static Sizes Small();           // a hundredth of each count, the same ten years
};

struct Room {
    int nummer;
    QString typ;
};

struct Customer {
    QString name;      // unique: "<surname> <number>"
    QString vorname;
    int bookings = 0;
    int lastBookingDay = 0; // day number of the last reservation, 0 none
};

struct Booking {
    int kndNr = 0;
    int reservDay = 0;
    int firstOcc = 0;  // index of its first occupancy
    int rooms = 0;
};

struct Occupancy {
    int buchNr = 0;
    int kndNr = 0;
    int zimmerNr = 0;
    int arrivalDay = 0;  // day numbers; arrival at 14:00, departure at 11:00
    int departureDay = 0;
    int persons = 0;
    int firstPerson = 0; // "Person-Nr." of its first guest
    TDateTime Von() const { return arrivalDay + 14.0 / 24; }
    TDateTime Bis() const { return departureDay + 11.0 / 24; }
};

struct Service {
    int occ = 0;        // index of its occupancy
    int64_t atMs = 0;   // milliseconds since day 0; strictly increasing with the number
    int stdNr = 0;
    TDateTime At() const { return static_cast<double>(atMs) / 86400000.0; }
};

struct StdService {
    int nummer;
    QString bezeichnung;
    double preis;
};

struct HotelModel {
    Sizes sizes;
    int firstDay = 0;   // first arrival day
    int today = 0;      // stays before it are checked out and billed
    std::vector<Room> rooms;
    std::vector<StdService> stdServices;
    std::vector<Customer> customers;     // "Nummer" = index + 1
    std::vector<Booking> bookings;       // "Nummer" = index + 1
    std::vector<Occupancy> occupancies;  // ordered by arrival, then room
    std::vector<Service> services;       // "Nummer" = index + 1

    // Occupancies overlapping [from, to) over all rooms.
    int CountOverlapping(TDateTime from, TDateTime to) const;
    // Occupancies of one room arriving within [from, to].
    int CountArrivals(int zimmerNr, TDateTime from, TDateTime to) const;
};

// Makes up the data; the same seed gives the same hotel.
HotelModel MakeHotel(const Sizes& sizes, uint32_t seed);

// Writes the model into an open database in one transaction, with the values
// stored as the dataset layer stores them, and sets the number ranges to the
// last numbers used. Raises on failure (the transaction is rolled back).
void WriteHotel(TDatabase& db, const HotelModel& model);

// Checks the written directory: row counts against the model, every
// referential rule, required field, text size and primary key of the
// catalogue, and that no two stays in one room overlap. Returns the faults.
QStringList CheckHotel(TDatabase& db, const HotelModel& model);

} // namespace bench
