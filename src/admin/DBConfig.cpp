#include "DBConfig.h"

bool ShowDBConfig(QWidget*, bool)
{
    return false;
}
