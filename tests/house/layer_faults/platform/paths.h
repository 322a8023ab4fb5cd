// A platform header that reaches up into the series layer.
#include "series/series_names.h"
