#include "table/integer_conversion.h"
