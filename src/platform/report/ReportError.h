#pragma once
// Failures of the report engine: a German message that names the report file and,
// where there is one, the object or line at fault.
#include "Exceptions.h"

HOTEL_EXCEPTION_CLASS(EReportError, Exception)
