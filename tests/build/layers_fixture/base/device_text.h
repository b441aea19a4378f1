// A file of base/ that breaks its layer, so the layer check is seen to fail.
#pragma once

#include "link/usb_thread.h"
