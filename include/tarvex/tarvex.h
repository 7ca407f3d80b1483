// Everything a host application of Tarvex needs: include this one header.
#pragma once

#include <tarvex/values.h>
#include <tarvex/types.h>
#include <tarvex/version.h>
#include <tarvex/errors.h>
#include <tarvex/common.h>
