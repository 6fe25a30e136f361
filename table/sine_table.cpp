#include "table/sine_table.h"
