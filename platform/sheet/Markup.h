// Text inside the markup of an HTML or XML document: the characters that markup gives a meaning
// (&, <, > and the quote that ends an attribute) as their entities.
#pragma once

#include <string>
#include <string_view>

namespace sheet {

std::string markupEscaped(std::string_view text);

} // namespace sheet
