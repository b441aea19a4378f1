// A file of loader/ that breaks its layer, so the layer check is seen to fail.
#pragma once

#include "app/loader_session.h"
#include "link/usb_thread.h"
