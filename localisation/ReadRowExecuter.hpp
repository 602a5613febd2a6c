#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glintway {

class GTXT;

// Fills one row from one data line: the row (a fresh copy of the template),
// the header's field names and the line's fields.
using ReadRowExecuter = std::function<void(GTXT& row, const std::vector<std::string>& fieldsName,
                                           const std::vector<std::string>& data)>;

} // namespace glintway
