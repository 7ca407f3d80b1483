// Everything a host application of Tarvex needs: include this one header.
#pragma once

#include <tarvex/values.h>
