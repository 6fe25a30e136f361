#include "table/preview.h"
