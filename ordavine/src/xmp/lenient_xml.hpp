#pragma once
// XML as some programs write it into XMP packets although no XML parser
// takes it: bytes in Latin-1, a bare "&", HTML entities, control characters.
#include <string>
#include <string_view>

namespace ordavine::xml {

// The document mended the way such writers meant it: bytes that are not UTF-8
// taken as Windows-1252 (a superset of Latin-1), characters XML forbids
// dropped (also as character references), HTML entities replaced by their
// characters, and any other "&" that starts no reference taken as a literal.
// Comments, CDATA sections and processing instructions keep their "&"s. What
// is well-formed comes out unchanged; other faults stay for the parser to find.
// The result is UTF-8 whatever the document's declaration says, so it is to
// be parsed as UTF-8 (xml::Encoding::kUtf8).
std::string mended(std::string_view document);

}  // namespace ordavine::xml
