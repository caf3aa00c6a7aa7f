/*
 * Lists the data modules that each opening of the database creates, in this order; four come from
 * factory functions with the flag true, and the print manager, built from its owner by a lambda,
 * comes last with false.
 */
#include "ProgramModules.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "DMTelGeb.h"
#include "DruckManager.h"

QList<TDataModuleFactory> ProgramDataModules()
{
    return {{QStringLiteral("DMBuchung"), CreateDMBuchung, true},
            {QStringLiteral("DMRechnungDruck"), CreateDMRechnungDruck, true},
            {QStringLiteral("DMRech"), CreateDMRech, true},
            {QStringLiteral("DMTelGeb"), CreateDMTelGeb, true},
            {QStringLiteral("DMDruck"), [](QObject* owner) -> QObject* { return new TDMDruck(owner); }, false}};
}
