#pragma once
// The rights the front-desk commands test before they change anything.
#include <QString>

// Whether the logged-in user holds the right; otherwise says so and returns false.
bool PruefeRecht(const QString& id);
