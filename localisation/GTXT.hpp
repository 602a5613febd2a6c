#pragma once

#include <memory>

namespace glintway {

// One row of a text table. The reader copies a template row for every data
// line, so a row type only has to say how it copies itself.
class GTXT {
public:
    GTXT() = default;
    GTXT(const GTXT&) = default;
    GTXT& operator=(const GTXT&) = default;
    virtual ~GTXT() = default;

    // A field-by-field copy of this row, of its own dynamic type.
    [[nodiscard]] virtual std::unique_ptr<GTXT> Clone() const { return std::make_unique<GTXT>(*this); }
};

} // namespace glintway
