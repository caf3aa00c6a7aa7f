#pragma once
// Which occupancies are due for check-in or check-out on a day, for one customer.
#include "DateTime.h"

class TDataSet;

// Whether the current occupancy row of belegung is listed: for check-in neither checked in
// nor out, for check-out checked in and not out (an empty flag counts as not set); its day
// of arrival (departure) equals tag, unless tag is 0 (a tag with a time of day matches no
// row); its customer is kndNr, unless kndNr is 0.
bool IstFaellig(bool checkOut, const TDataSet* belegung, TDateTime tag, int kndNr);
