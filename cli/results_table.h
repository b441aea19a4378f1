// The human tables of the several-device commands: upload --all's table of every device at the
// end, the station's line for each unit as it ends, and the columns they share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/upload_pool.h"

namespace qrt::cli {

// `text` padded with spaces to `width` characters (not bytes: status texts are Cyrillic), or
// with one space after it when it is as long or longer.
std::string Padded(const std::string& text, std::size_t width);

// serial number, location, versions before and after, result, exit code and time, one row per
// upload in the order given, under a heading.
std::string ResultsTable(const std::vector<std::unique_ptr<UnitResult>>& results);

// "QRT00041        1-2.1     2.3 -> 2.10   ok  3.221 s": one unit's end at the station.
std::string StationLine(const UnitResult& result);

}  // namespace qrt::cli
