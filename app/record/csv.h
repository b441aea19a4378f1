// Comma-separated values as RFC 4180 writes them, for a report a spreadsheet reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qrt {

// `field` as it is, or in double quotes (with each double quote doubled) when it holds a comma,
// a double quote, a line end, or begins or ends with a space.
std::string CsvField(std::string_view field);
// The fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace qrt
