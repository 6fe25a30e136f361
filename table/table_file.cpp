#include "table/table_file.h"
