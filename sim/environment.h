// The simulated device as the environment describes it, for the libraries that stand in for a
// driver (the drop-in libftd2xx.so and the USB-level libusb-1.0.so.0), which have no other way
// to be configured. Read once, by the library's first call:
//   QRT_SIM_PLAN             the fault plan (fault_plan.h)
//   QRT_SIM_LOADER_VERSION   the loader's version, e.g. "1.5" (default 1.5)
//   QRT_SIM_CURRENT_VERSION  the version the device's record holds at start (default 2.3)
//   QRT_SIM_GREETING         the three greeting bytes its loader expects, in hex, e.g.
//                            "51 52 54" (the default)
//   QRT_SIM_MARKER           the version record's marker its loader expects, in hex, e.g. "A5"
//                            (the default)
//   QRT_SIM_LOG              a file to which one line per frame the device receives is
//                            appended (the request's description and payload in hex), flushed
//                            line by line so it can be read while the program runs
//   QRT_SIM_DEVICES          several devices instead of one: space-separated SERIAL or
//                            SERIAL=PLAN, e.g. "QRT00001 QRT00002=noreply-block:10", the serial
//                            number in any bytes as ParseBusDevice reads it (sim_bus.h:
//                            "Q\x1b\x07", "" for an empty one); a device without a plan of its
//                            own takes QRT_SIM_PLAN's, every device the versions and loader
//                            bytes above, and each QRT_SIM_LOG line then starts with the
//                            device's serial number as the programs show it
// A setting that does not parse gets one line on standard error and leaves the device absent
// (every device, for QRT_SIM_DEVICES).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_device.h"

namespace qrt::sim {

// The value of the environment variable `name`, or null when it is unset: every setting of the
// simulated device's libraries is read through this.
const char* EnvironmentValue(const char* name);

// `who` opens every line on standard error, e.g. "libftd2xx (simulated)".
std::unique_ptr<SimDevice> DeviceFromEnvironment(const std::string& who);

// The bus the environment describes: the devices of QRT_SIM_DEVICES, or the one device of
// DeviceFromEnvironment.
std::unique_ptr<SimBus> BusFromEnvironment(const std::string& who);
// The same devices, for a bus of the caller's own (the USB-level model's).
std::vector<std::unique_ptr<SimDevice>> DevicesFromEnvironment(const std::string& who);

// A sink that appends each line given to it to the file the variable `name` names, flushed at
// once; empty when the variable is unset or empty, or the file cannot be opened (said once on
// standard error). The file stays open for the rest of the process.
std::function<void(std::string_view)> LineLogFromEnvironment(const char* name,
                                                             const std::string& who);

}  // namespace qrt::sim
