// Whether a path can name a file to be created, and why not: its text is checked component by
// component against the rules for portable file names, then the name is proved by creating the
// file and deleting it again (missing folders on the way are made and stay).
#pragma once

#include <string>
#include <string_view>
#include <vector>

using StringVector = std::vector<std::string>;

// True when a file of that name exists or can be created; else false with the reason in message,
// which stays empty when only the creation failed. message is cleared first. Never throws.
bool IsValidFileName(const std::string& fileName, std::string& message);

// The tokens of text between runs of the delimiter characters; a text that ends in a delimiter
// gives that delimiter alone as its last token.
StringVector SplitAtDelimiters(std::string_view text, std::string_view delimiters);

// The checks of one token: no reserved or control character, not dots only, no device name.
bool IsValidPathToken(const std::string& token, std::string& message);
