// A parameter of a query definition: a name declared in its PARAMETERS clause or a bracketed
// name that no table of the query has. Its value is bound to the statement, never written into
// it.
#pragma once

#include "platform/com/Variant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dao {

class QueryDef;

class Parameter {
public:
    Parameter(std::shared_ptr<QueryDef> query, std::size_t index);

    const std::string& Name() const;
    // The declared type; 0 for a parameter the statement only names.
    int16_t Type() const;
    com::Variant Value() const;
    // Converted to the declared type; a value that does not convert is refused.
    void SetValue(const VARIANT& value);

private:
    std::shared_ptr<QueryDef> m_query;
    std::size_t m_index;
};

} // namespace dao
