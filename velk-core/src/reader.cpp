// The line reader: directives, comments, indentation, key lines, lists and block values.
#include "text.h"
#include "velk/velk.h"

namespace velk {

ParsedDocument parse_document(std::string_view)
{
    return ParsedDocument {};
}

Object parse(std::string_view text)
{
    ParsedDocument document = parse_document(text);
    return std::move(document.root.as_object());
}

} // namespace velk
