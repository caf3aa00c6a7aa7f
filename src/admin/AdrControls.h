#pragma once
// What the customer and invoice-address editors share: their data-aware
// controls bound by the field each names in the form, and the country's name.
#include <QString>

class QWidget;
class TDataSet;
class TDataSource;

// Binds every control of form that names a "DataField" to source; the choices
// of "Anrede", "Land" and "Kreditkarten-Firma" list code and text of the
// central data module's tables.
void BindAdrControls(QWidget* form, TDataSource* source);

// The name of the row's country ("Land"), or "" when the code is empty or unknown.
QString LandName(const TDataSet* row);
