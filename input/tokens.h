// Token scanners of the project file's token form and its two keyword
// tables. The older readers of every section use them; get_qstring also
// serves the current [[Structure]] and [[Mantel]] readers.
//
// Every scanner takes the project-file stream and answers through its
// result: false when it fails, leaving the stream where its last read
// stopped. A "good" stream here is one that is neither failed nor bad: the
// end-of-file state alone does not make it bad.
#pragma once

#include <istream>

#include "core/cstring.h"

// Keywords of the token form, lower case; a word is a keyword when it is
// exactly one of them.
constexpr int NUM_IDENTIFIERS = 40;
extern const my_string Identifiers[NUM_IDENTIFIERS];

// Subsection names of [Data]; get_next_subsection answers index + 1.
constexpr int NUM_SUBSECTIONS = 5;
extern const my_string SubSections[NUM_SUBSECTIONS];

// One integer that starts on the current line (a leading blank, sign or
// letter makes it fail).
bool get_int(std::istream& ifs, int& value);

// One character between quotes (either kind closes either kind) on the
// current line.
bool get_qchar(std::istream& ifs, char& c);

// Whether only blanks or a comment remain on the current line; the line end
// (or the comment) is consumed.
bool test_end_of_line(std::istream& ifs);

// Skips white space and comments up to the next token. A graphic character
// that cannot start a token is consumed and reported (ERROR 100).
bool skip_comments(std::istream& ifs);

// The next value: text between double quotes, a single-quoted character, or
// a bare word (cut at its first '}', which stays in the stream, then at its
// first '/').
bool get_qstring(std::istream& ifs, my_string& s);

// Passes over blanks, line ends and other characters that are not graphic,
// and '#' comments; the next graphic character, peeked and left in the
// stream, or EOF.
int skip_blanks_and_comments(std::istream& ifs);

// skip_comments for a block that an external file may end: blanks or
// comments that run to the end of the stream end it quietly (true).
bool skip_comments_to_end(std::istream& ifs);

// Reads up to and including the '}' that closes a block; false, the
// character left in the stream, when a letter, a digit, a '[' or the end of
// the stream comes first.
bool skip_to_closing_brace(std::istream& ifs);

// The next bare word of the current line, lower-cased.
bool get_word(std::istream& ifs, my_string& s);

// Whether the (lower-case) word is one of the Identifiers.
bool is_identifier(const my_string& word);

// The next keyword, lower-cased, with the stream left just after its '='.
// False (target untouched) before a '[' that opens a (sub)section, which
// stays in the stream; false with target "*" when scanning fails.
bool get_next_ident(std::istream& ifs, my_string& s);

// Positions the stream after a section header, then a subsection header,
// then a keyword's '='; an empty name asks for nothing at its level.
bool position_after(std::istream& ifs, const my_string& section, const my_string& subsection,
                    const my_string& keyword);
bool go_to_section(std::istream& ifs, const my_string& section);
bool go_to_sub_section(std::istream& ifs, const my_string& subsection);

// The next "[[name]]" header: 1..5 for the SubSections, 0 for none (end of
// the input, a failed read or an unknown name).
int get_next_subsection(std::istream& ifs, my_string& name);
