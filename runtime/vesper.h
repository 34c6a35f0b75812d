// The runtime in one include: strings, arrays, the collector, objects, the debug stack and errors.
#pragma once

#include "runtime/array.h"
#include "runtime/debugstack.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/string.h"
